#pragma once
// The catalogue server's IndexNow endpoint, its pure part: reading the JSON
// body of "POST /indexnow", checking it as a real endpoint does, and
// judging the key file. Plain functions on text, so that they are tested
// and fuzzed without a socket.
#include <optional>
#include <string>
#include <vector>

namespace catserver {

inline constexpr std::size_t kMaxIndexNowUrls = 10000;

struct IndexNowSubmission {
    std::string host;
    std::string key;
    std::string keyLocation; // empty when the body has none
    std::vector<std::string> urls;
};

// Reads the body; nullopt with error set when it is not a JSON object with
// the string members "host" and "key", an optional string "keyLocation" and
// an array of strings "urlList". Other members are passed over.
std::optional<IndexNowSubmission> ParseIndexNowBody(const std::string &body, std::string &error);

// An http or https address taken apart.
struct WebAddress {
    std::string scheme;    // lower case
    std::string host;      // lower case
    std::string authority; // host[:port] as given, lower case
    std::string path;      // "/" when the address has none; no query
};
std::optional<WebAddress> SplitWebAddress(const std::string &address);

struct IndexNowVerdict {
    int status = 200;    // 200 when the submission may go on to the key file
    std::string message; // why not
    std::string keyFile; // the key file's address when it may
};
// The checks of the body's content: the key's form, every address on the
// host (422), and the key file's place, which must lie on the host and, away
// from the top folder, above every address.
IndexNowVerdict CheckIndexNowSubmission(const IndexNowSubmission &submission);

// Whether a key file's text (blanks, line ends and a UTF-8 byte-order mark
// around it dropped) is the key.
bool KeyFileHolds(const std::string &text, const std::string &key);

// The JSON text an answer carries: {"code":..,"message":..}.
std::string IndexNowAnswerJson(const std::string &code, const std::string &message);

} // namespace catserver
