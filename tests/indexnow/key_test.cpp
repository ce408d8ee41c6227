// The key's rules, where its file is looked for and what it covers, and
// what the key file check tells the user.
#include "gtest_qt.h"
#include "indexnow/indexnowkey.h"
#include "indexnow/keyfilecheck.h"

#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// Two unseeded keys are compared only to catch a generator that repeats itself. Whatever
// NewIndexNowKey makes must pass IsValidIndexNowKey and be kNewIndexNowKeyLength long, so the
// rules of the two functions have to change together.
TEST(IndexNowKey, NewKeysAreValidAndDiffer)
{
    const QString a = NewIndexNowKey();
    const QString b = NewIndexNowKey();
    EXPECT_EQ(a.size(), kNewIndexNowKeyLength);
    EXPECT_TRUE(IsValidIndexNowKey(a));
    EXPECT_NE(a, b);
    // A seeded source gives the same key again: the source is the only input.
    QRandomGenerator one(7), two(7);
    EXPECT_EQ(NewIndexNowKey(&one), NewIndexNowKey(&two));
}

// The rows set the bounds of a valid key. From 8 to 128 characters are accepted, both ends
// included, as are letters of either case, digits and hyphens. A dot, an underscore, a blank, a
// slash, a non-ASCII letter and the empty string are each refused.
TEST(IndexNowKey, ValidKeys)
{
    struct Case {
        QString key;
        bool valid;
    };
    const Case cases[] = {
        {"abcdefgh", true},
        {"abcdefg", false}, // 7 characters
        {QString(128, QLatin1Char('a')), true},
        {QString(129, QLatin1Char('a')), false},
        {"ABC-def-0123", true},
        {"abc_defgh", false},    // underscore
        {"abcd efgh", false},    // blank
        {"abcdefgh.txt", false}, // a dot would make another file name
        {"../../etc/x", false},
        {QString::fromUtf8("abcdefgé"), false}, // not ASCII
        {"", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsValidIndexNowKey(c.key), c.valid) << c.key.toStdString();
}

// IndexNowKeyFileAddress drops the site address's path and query and puts the key plus ".txt" at
// the root, keeping an explicit port such as 8765. A scheme other than http or https, or no scheme
// at all, gives an empty URL.
TEST(IndexNowKey, KeyFileAddressKeepsSchemeHostAndPort)
{
    EXPECT_EQ(IndexNowKeyFileAddress(QUrl("https://www.example.com/shop/index.html?x=1"), "abcdefgh").toString(),
              "https://www.example.com/abcdefgh.txt");
    EXPECT_EQ(IndexNowKeyFileAddress(QUrl("http://127.0.0.1:8765/"), "abcdefgh").toString(),
              "http://127.0.0.1:8765/abcdefgh.txt");
    EXPECT_TRUE(IndexNowKeyFileAddress(QUrl("ftp://example.com/"), "abcdefgh").isEmpty());
    EXPECT_TRUE(IndexNowKeyFileAddress(QUrl("example.com"), "abcdefgh").isEmpty());
}

// Below the root, KeyLocationCovers needs the same scheme, host and port and whole folder
// segments, so "catalog" does not cover "catalogue" and an encoded slash is not a folder boundary.
// A key file at the root covers its whole host, even across http and https and a change of letter
// case in the host.
TEST(IndexNowKey, KeyLocationCoversItsFolderOnly)
{
    struct Case {
        const char *location;
        const char *address;
        bool covered;
    };
    const Case cases[] = {
        {"https://example.com/abcdefgh.txt", "https://example.com/any/page.html", true},
        {"https://example.com/abcdefgh.txt", "http://EXAMPLE.com/mixed-scheme", true}, // the top covers the host
        {"https://example.com/abcdefgh.txt", "https://other.example/", false},
        {"https://example.com/catalog/k.txt", "https://example.com/catalog/item1", true},
        {"https://example.com/catalog/k.txt", "https://example.com/catalog/deep/item", true},
        {"https://example.com/catalog/k.txt", "https://example.com/catalogue/item", false}, // a longer folder name
        {"https://example.com/catalog/k.txt", "https://example.com/item", false},
        {"https://example.com/catalog/k.txt", "http://example.com/catalog/item", false}, // another scheme
        {"https://example.com/catalog/k.txt", "https://example.com:8443/catalog/item", false},
        {"https://example.com/catalog/k.txt", "https://example.com/catalog%2Fitem", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(KeyLocationCovers(QUrl(c.location), QUrl(c.address)), c.covered) << c.location << " " << c.address;
}

// The result is true only for a file directly at the site's root, on the site's host, named after
// the given key plus ".txt". A subfolder, another name or another host each makes it false.
TEST(IndexNowKey, RootKeyLocation)
{
    const QUrl site("https://example.com/");
    EXPECT_TRUE(IsRootKeyLocation(QUrl("https://example.com/abcdefgh.txt"), site, "abcdefgh"));
    EXPECT_FALSE(IsRootKeyLocation(QUrl("https://example.com/keys/abcdefgh.txt"), site, "abcdefgh"));
    EXPECT_FALSE(IsRootKeyLocation(QUrl("https://example.com/other.txt"), site, "abcdefgh"));
    EXPECT_FALSE(IsRootKeyLocation(QUrl("https://elsewhere.example/abcdefgh.txt"), site, "abcdefgh"));
}

namespace {

// Builds what a fetcher would hand to JudgeKeyFile. Status 0 with an error stands for no answer at
// all, and status 200 with an error and no bytes stands for a body over the size limit.
WebDocument Answer(int status, const QByteArray &bytes, const QString &error = {})
{
    WebDocument d;
    d.status = status;
    d.bytes = bytes;
    d.error = error;
    return d;
}

} // namespace

// JudgeKeyFile ignores a leading byte-order mark, blanks and line ends, but otherwise needs the
// exact key; the key inside an HTML page is Wrong. A 404 or a network error is Missing, while a
// 200 whose text differs, is empty, is not UTF-8 or was too large is Wrong.
TEST(KeyFileCheck, JudgesWhatTheSiteServes)
{
    const QUrl address("https://example.com/abcdefgh.txt");
    struct Case {
        const char *what;
        WebDocument fetched;
        KeyFileState state;
        const char *problemPart;
    };
    const Case cases[] = {
        {"the key", Answer(200, "abcdefgh"), KeyFileState::Matches, ""},
        {"the key with a line end and a byte-order mark", Answer(200, "\xEF\xBB\xBF abcdefgh\r\n"),
         KeyFileState::Matches, ""},
        {"missing", Answer(404, "<html>Not found</html>"), KeyFileState::Missing, "the site answered 404"},
        {"no answer", Answer(0, {}, "Connection refused"), KeyFileState::Missing, "Connection refused"},
        {"another key", Answer(200, "abcdefgx"), KeyFileState::Wrong, "something other than the key"},
        {"the key inside a page", Answer(200, "<html>abcdefgh</html>"), KeyFileState::Wrong, "something other"},
        {"empty", Answer(200, ""), KeyFileState::Wrong, "is empty"},
        {"not UTF-8", Answer(200, "abcdefgh\xff"), KeyFileState::Wrong, "not UTF-8"},
        {"too large", Answer(200, {}, "the document is larger than 4096 bytes"), KeyFileState::Wrong, "4096"},
    };
    for (const Case &c : cases) {
        const KeyFileCheck check = JudgeKeyFile(address, "abcdefgh", c.fetched);
        EXPECT_EQ(check.state, c.state) << c.what;
        EXPECT_TRUE(check.problem.contains(QString::fromUtf8(c.problemPart)))
            << c.what << ": " << check.problem.toStdString();
        // problem is empty exactly when matches() holds, so a caller may test either one.
        EXPECT_EQ(check.matches(), check.problem.isEmpty()) << c.what;
        // What to put where, whatever went wrong.
        EXPECT_EQ(check.fileName, "abcdefgh.txt");
        EXPECT_EQ(check.content, "abcdefgh");
        // The instruction names both the file name and the full address where the file must be
        // served, even when the check passed.
        EXPECT_TRUE(check.instruction.contains("abcdefgh.txt") && check.instruction.contains(address.toString()))
            << check.instruction.toStdString();
    }
}

// CheckKeyFile hands the address to the fetcher unchanged and caps the download at
// kMaxKeyFileBytes. The fake records both values, and its trailing newline still counts as a
// match.
TEST(KeyFileCheck, FetchesTheKeyFileAtMostFourKilobytes)
{
    QUrl asked;
    qint64 most = 0;
    const KeyFileCheck check =
        CheckKeyFile(QUrl("http://example.com/abcdefgh.txt"), "abcdefgh", [&](const QUrl &address, qint64 maxBytes) {
            asked = address;
            most = maxBytes;
            return Answer(200, "abcdefgh\n");
        });
    EXPECT_TRUE(check.matches());
    EXPECT_EQ(asked.toString(), "http://example.com/abcdefgh.txt");
    EXPECT_EQ(most, kMaxKeyFileBytes);
}

// WriteKeyFileLocally returns the full path of the file it wrote, named after the key plus ".txt"
// and holding the bare key with no line end. On failure it returns an empty string and fills the
// error.
TEST(KeyFileCheck, WritesTheFileForTheUser)
{
    QTemporaryDir dir;
    QString error;
    const QString path = WriteKeyFileLocally(dir.path(), "abcdefgh", &error);
    ASSERT_EQ(path, QDir(dir.path()).filePath("abcdefgh.txt")) << error.toStdString();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "abcdefgh");
    // A key that is not one never names a file.
    EXPECT_TRUE(WriteKeyFileLocally(dir.path(), "../escape", &error).isEmpty());
    EXPECT_FALSE(error.isEmpty());
    // Looking one folder up shows that the refused key left no file outside the given folder.
    EXPECT_FALSE(QFile::exists(QDir(dir.path()).filePath("../escape.txt")));
    // A folder that is not there: an error, no file.
    EXPECT_TRUE(WriteKeyFileLocally(dir.filePath("missing/folder"), "abcdefgh", &error).isEmpty());
}
