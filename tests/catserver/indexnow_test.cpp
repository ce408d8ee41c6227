// The catalogue server's IndexNow endpoint, its pure part: reading the body,
// the checks a real endpoint makes, and the key file's text.
#include "indexnow.h"

#include <gtest/gtest.h>

#include <string>

using namespace catserver;

TEST(CatServerIndexNow, ReadsTheBody)
{
    std::string error;
    const auto s =
        ParseIndexNowBody(" {\"host\":\"www.example.com\",\"key\":\"abcdefgh\",\"extra\":[1,{\"a\":null},true],"
                          "\"keyLocation\":\"https://www.example.com/k/abcdefgh.txt\","
                          "\"urlList\":[\"https://www.example.com/caf\\u00e9\",\"https:\\/\\/www.example.com\\/\"]} ",
                          error);
    ASSERT_TRUE(s) << error;
    EXPECT_EQ(s->host, "www.example.com");
    EXPECT_EQ(s->key, "abcdefgh");
    EXPECT_EQ(s->keyLocation, "https://www.example.com/k/abcdefgh.txt");
    ASSERT_EQ(s->urls.size(), 2u);
    EXPECT_EQ(s->urls[0], "https://www.example.com/caf\xC3\xA9");
    EXPECT_EQ(s->urls[1], "https://www.example.com/");
}

TEST(CatServerIndexNow, RefusesBodiesThatAreNotTheProtocols)
{
    struct Case {
        const char *body;
        const char *errorPart;
    };
    // Each body is paired with a fragment its error message must contain. They cover bad syntax,
    // trailing text, wrong member types, an empty list, missing host or key, and a lone surrogate
    // escape, which makes the string invalid.
    const Case cases[] = {
        {"", "not a JSON object"},
        {"[]", "not a JSON object"},
        {"{\"host\":\"h\",\"key\":\"abcdefgh\",\"urlList\":[\"u\"]", "not valid JSON"},
        {"{\"host\":\"h\",\"key\":\"abcdefgh\",\"urlList\":[\"u\"]} x", "not valid JSON"},
        {"{\"host\":5,\"key\":\"abcdefgh\",\"urlList\":[\"u\"]}", "\"host\" is not a string"},
        {"{\"host\":\"h\",\"key\":\"abcdefgh\",\"urlList\":\"u\"}", "not an array of strings"},
        {"{\"host\":\"h\",\"key\":\"abcdefgh\",\"urlList\":[1]}", "not an array of strings"},
        {"{\"host\":\"h\",\"key\":\"abcdefgh\",\"urlList\":[]}", "lists no addresses"},
        {"{\"key\":\"abcdefgh\",\"urlList\":[\"u\"]}", "names no host"},
        {"{\"host\":\"h\",\"urlList\":[\"u\"]}", "holds no key"},
        {"{\"host\":\"h\\ud800\",\"key\":\"abcdefgh\",\"urlList\":[\"u\"]}", "not a string"},
    };
    for (const Case &c : cases) {
        std::string error;
        EXPECT_FALSE(ParseIndexNowBody(c.body, error)) << c.body;
        EXPECT_NE(error.find(c.errorPart), std::string::npos) << c.body << " -> " << error;
    }
    // Members the endpoint does not read are checked too, to a depth.
    auto nested = [](int depth) {
        return "{\"host\":\"h\",\"key\":\"abcdefgh\",\"urlList\":[\"u\"],\"deep\":" + std::string(depth, '[')
            + std::string(depth, ']') + "}";
    };
    std::string error;
    EXPECT_TRUE(ParseIndexNowBody(nested(10), error)) << error;
    EXPECT_FALSE(ParseIndexNowBody(nested(100000), error));
}

TEST(CatServerIndexNow, ChecksKeyAddressesAndKeyLocation)
{
    struct Case {
        IndexNowSubmission submission;
        int status;
        const char *part; // of the message, or of the key file's address when 200
    };
    const std::vector<std::string> pages{"http://127.0.0.1:8765/a.html", "http://127.0.0.1:8765/news/b.html"};
    // With no key location, the key file defaults to the host root plus the key and ".txt". A
    // location in a subfolder allows only addresses under that folder. A key must be 8 to 128
    // characters from a limited set. Addresses must be http on the host, without user info, and
    // number at most 10000.
    const Case cases[] = {
        {{"127.0.0.1", "abcdefgh", "", pages}, 200, "http://127.0.0.1:8765/abcdefgh.txt"},
        {{"127.0.0.1", "abcdefgh", "http://127.0.0.1:8765/abcdefgh.txt", pages},
         200,
         "http://127.0.0.1:8765/abcdefgh.txt"},
        {{"127.0.0.1", "abcdefgh", "http://127.0.0.1:8765/news/k.txt", {pages[1]}}, 200, "/news/k.txt"},
        {{"127.0.0.1", "abcdefgh", "http://127.0.0.1:8765/news/k.txt", pages},
         422,
         "not under the key location's folder"},
        {{"127.0.0.1", "abcdefgh", "http://elsewhere.example/k.txt", pages}, 422, "Invalid key location"},
        {{"127.0.0.1", "abcdefg", "", pages}, 422, "at least 8"},
        {{"127.0.0.1", std::string(129, 'a'), "", pages}, 422, "no longer than 128"},
        {{"127.0.0.1", "abcd/efgh", "", pages}, 422, "only a-z"},
        {{"127.0.0.1", "abcdefgh", "", {"http://elsewhere.example/x"}}, 422, "not on the host"},
        {{"127.0.0.1", "abcdefgh", "", {"ftp://127.0.0.1/x"}}, 422, "Invalid url"},
        {{"127.0.0.1", "abcdefgh", "", {"http://user@127.0.0.1/x"}}, 422, "Invalid url"},
        {{"127.0.0.1", "abcdefgh", "", std::vector<std::string>(10001, pages[0])}, 422, "At most 10000"},
    };
    for (const Case &c : cases) {
        const IndexNowVerdict v = CheckIndexNowSubmission(c.submission);
        EXPECT_EQ(v.status, c.status) << c.part << ": " << v.message;
        // On 200 the fragment is looked for in the key file's address, otherwise in the error
        // message.
        const std::string &text = v.status == 200 ? v.keyFile : v.message;
        EXPECT_NE(text.find(c.part), std::string::npos) << text;
    }
}

TEST(CatServerIndexNow, KeyFileText)
{
    // A leading byte order mark, whitespace and a trailing CRLF are tolerated around the key. Any
    // other text, a shorter key or an empty key does not match.
    EXPECT_TRUE(KeyFileHolds("abcdefgh", "abcdefgh"));
    EXPECT_TRUE(KeyFileHolds("\xEF\xBB\xBF abcdefgh\r\n", "abcdefgh"));
    EXPECT_FALSE(KeyFileHolds("abcdefgh extra", "abcdefgh"));
    EXPECT_FALSE(KeyFileHolds("abcdefg", "abcdefgh"));
    EXPECT_FALSE(KeyFileHolds("", ""));
}
