/*
 * Reads and checks IndexNow-style submissions. ParseIndexNowBody runs a small strict JSON reader
 * over the request body and requires a host, a key and a non-empty address list.
 * CheckIndexNowSubmission then applies the key rules, requires every address to split as http or
 * https on the submitted host, and works out where the key file is to be read from.
 * SplitWebAddress splits both the listed addresses and the key location. KeyFileHolds compares a
 * fetched key file's text with the key, and IndexNowAnswerJson shapes the JSON reply body. Schemes
 * and hosts are compared lowercased; paths keep their case.
 */
#include "indexnow.h"

#include "formdata.h"

#include <algorithm>
#include <cctype>
#include <cstdint>

namespace catserver {

namespace {

// Works on a copy, one byte at a time, passing each through unsigned char so bytes above 0x7F
// never reach tolower as negative values.
std::string Lower(std::string text)
{
    for (char &c : text)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

// A JSON reader just large enough for the body: it checks the whole text
// and keeps the members the endpoint reads.
class JsonReader {
public:
    explicit JsonReader(const std::string &text) : m_text(text) {}

    // Reads one object from m_pos to the end of the text. Known members fill out and set their
    // flag; keyLocation sets none, since it may be absent. A repeated host or key keeps the last
    // value, while a repeated urlList appends to the addresses already read. Members with any
    // other name are checked with SkipValue and dropped. Anything but blanks after the closing
    // brace fails the whole body.
    bool ReadBody(IndexNowSubmission &out, bool &hasHost, bool &hasKey, bool &hasList, std::string &error)
    {
        SkipBlanks();
        if (!Take('{'))
            return Fail("the body is not a JSON object", error);
        SkipBlanks();
        if (!Take('}')) {
            for (;;) {
                std::string name;
                SkipBlanks();
                // The comma expression skips blanks between the name and the colon before testing
                // for the colon.
                if (!ReadString(name) || (SkipBlanks(), !Take(':')))
                    return Fail("the body is not valid JSON", error);
                SkipBlanks();
                bool ok = true;
                if (name == "host" || name == "key" || name == "keyLocation") {
                    std::string value;
                    if (!ReadString(value))
                        return Fail("\"" + name + "\" is not a string", error);
                    if (name == "host") {
                        out.host = value;
                        hasHost = true;
                    } else if (name == "key") {
                        out.key = value;
                        hasKey = true;
                    } else {
                        out.keyLocation = value;
                    }
                } else if (name == "urlList") {
                    if (!ReadStringArray(out.urls))
                        return Fail("\"urlList\" is not an array of strings", error);
                    hasList = true;
                } else {
                    ok = SkipValue(0);
                }
                if (!ok)
                    return Fail("the body is not valid JSON", error);
                SkipBlanks();
                if (Take(','))
                    continue;
                if (Take('}'))
                    break;
                return Fail("the body is not valid JSON", error);
            }
        }
        SkipBlanks();
        if (m_pos != m_text.size())
            return Fail("the body is not valid JSON", error);
        return true;
    }

private:
    static bool Fail(const std::string &why, std::string &error)
    {
        error = why;
        return false;
    }
    void SkipBlanks()
    {
        while (m_pos < m_text.size()
               && (m_text[m_pos] == ' ' || m_text[m_pos] == '\t' || m_text[m_pos] == '\r' || m_text[m_pos] == '\n'))
            ++m_pos;
    }
    bool Take(char c)
    {
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Encodes one code point as one to four UTF-8 bytes; for example 0xE9 gives 0xC3 0xA9.
    // ReadString's surrogate arithmetic tops out at 0x10000 + (0x3FF << 10) + 0x3FF = 0x10FFFF, so
    // four bytes always suffice.
    static void AppendUtf8(std::string &out, std::uint32_t code)
    {
        if (code < 0x80) {
            out += static_cast<char>(code);
        } else if (code < 0x800) {
            out += static_cast<char>(0xC0 | (code >> 6));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else if (code < 0x10000) {
            out += static_cast<char>(0xE0 | (code >> 12));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (code >> 18));
            out += static_cast<char>(0x80 | ((code >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((code >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (code & 0x3F));
        }
    }
    // Takes exactly four hex digits of either case into code, advancing m_pos as it goes. With
    // fewer than four characters left it fails without moving.
    bool ReadHex4(std::uint32_t &code)
    {
        if (m_text.size() - m_pos < 4)
            return false;
        code = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = m_text[m_pos++];
            code <<= 4;
            if (c >= '0' && c <= '9')
                code |= static_cast<std::uint32_t>(c - '0');
            else if (c >= 'a' && c <= 'f')
                code |= static_cast<std::uint32_t>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F')
                code |= static_cast<std::uint32_t>(c - 'A' + 10);
            else
                return false;
        }
        return true;
    }
    // Reads a quoted string at m_pos and leaves m_pos after the closing quote. Raw bytes below
    // 0x20 and unknown escapes fail; other bytes, including UTF-8 sequences, are copied as they
    // are. Reaching the end of the text without a closing quote fails.
    bool ReadString(std::string &out)
    {
        out.clear();
        if (!Take('"'))
            return false;
        while (m_pos < m_text.size()) {
            const char c = m_text[m_pos++];
            if (c == '"')
                return true;
            if (static_cast<unsigned char>(c) < 0x20)
                return false;
            if (c != '\\') {
                out += c;
                continue;
            }
            if (m_pos >= m_text.size())
                return false;
            const char e = m_text[m_pos++];
            switch (e) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                std::uint32_t code = 0;
                if (!ReadHex4(code))
                    return false;
                if (code >= 0xD800 && code <= 0xDBFF) {
                    std::uint32_t low = 0;
                    if (!Take('\\') || !Take('u') || !ReadHex4(low) || low < 0xDC00 || low > 0xDFFF)
                        return false;
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                } else if (code >= 0xDC00 && code <= 0xDFFF) {
                    return false;
                }
                AppendUtf8(out, code);
                break;
            }
            default: return false;
            }
        }
        return false;
    }
    // Appends each element to out rather than replacing it. Only strings are allowed, and []
    // succeeds while adding nothing.
    bool ReadStringArray(std::vector<std::string> &out)
    {
        if (!Take('['))
            return false;
        SkipBlanks();
        if (Take(']'))
            return true;
        for (;;) {
            std::string value;
            SkipBlanks();
            if (!ReadString(value))
                return false;
            out.push_back(std::move(value));
            SkipBlanks();
            if (Take(','))
                continue;
            return Take(']');
        }
    }
    // Checks and skips one value of any JSON kind. Nesting deeper than 64 levels fails, which
    // bounds the recursion on deeply nested bodies.
    bool SkipValue(int depth)
    {
        if (depth > 64 || m_pos >= m_text.size())
            return false;
        const char c = m_text[m_pos];
        if (c == '"') {
            std::string ignored;
            return ReadString(ignored);
        }
        if (c == '{' || c == '[') {
            const char close = c == '{' ? '}' : ']';
            ++m_pos;
            SkipBlanks();
            if (Take(close))
                return true;
            for (;;) {
                SkipBlanks();
                if (c == '{') {
                    std::string ignored;
                    if (!ReadString(ignored) || (SkipBlanks(), !Take(':')))
                        return false;
                    SkipBlanks();
                }
                if (!SkipValue(depth + 1))
                    return false;
                SkipBlanks();
                if (Take(','))
                    continue;
                return Take(close);
            }
        }
        for (const char *word : {"true", "false", "null"}) {
            const std::string w(word);
            if (m_text.compare(m_pos, w.size(), w) == 0) {
                m_pos += w.size();
                return true;
            }
        }
        // A number: sign, digits, fraction, exponent.
        const std::size_t start = m_pos;
        if (m_text[m_pos] == '-')
            ++m_pos;
        while (m_pos < m_text.size()
               && (std::isdigit(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '.'
                   || m_text[m_pos] == 'e' || m_text[m_pos] == 'E' || m_text[m_pos] == '+' || m_text[m_pos] == '-'))
            ++m_pos;
        // The run of number characters must be non-empty and end in a digit, so "-" and "1e" fail.
        return m_pos > start && std::isdigit(static_cast<unsigned char>(m_text[m_pos - 1]));
    }

    const std::string &m_text;
    std::size_t m_pos = 0;
};

// Key characters are ASCII letters, digits and the hyphen.
bool IsKeyCharacter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
}

// Keeps the path up to and including its last slash: "/keys/k.txt" gives "/keys/", and "/k.txt"
// gives "/".
std::string FolderOf(const std::string &path) { return path.substr(0, path.rfind('/') + 1); }

} // namespace

// Presence checks come after the syntax check, so a malformed body reports its JSON error first.
// An empty host or an empty urlList counts as missing; an empty key string passes here and is left
// to the length rule in CheckIndexNowSubmission.
std::optional<IndexNowSubmission> ParseIndexNowBody(const std::string &body, std::string &error)
{
    IndexNowSubmission submission;
    bool hasHost = false, hasKey = false, hasList = false;
    JsonReader reader(body);
    if (!reader.ReadBody(submission, hasHost, hasKey, hasList, error))
        return std::nullopt;
    if (!hasHost || submission.host.empty()) {
        error = "the body names no host";
        return std::nullopt;
    }
    if (!hasKey) {
        error = "the body holds no key";
        return std::nullopt;
    }
    if (!hasList || submission.urls.empty()) {
        error = "the body lists no addresses";
        return std::nullopt;
    }
    return submission;
}

std::optional<WebAddress> SplitWebAddress(const std::string &address)
{
    const std::size_t colon = address.find("://");
    if (colon == std::string::npos)
        return std::nullopt;
    WebAddress out;
    out.scheme = Lower(address.substr(0, colon));
    if (out.scheme != "http" && out.scheme != "https")
        return std::nullopt;
    const std::size_t start = colon + 3;
    const std::size_t end = address.find_first_of("/?#", start);
    out.authority = Lower(address.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (out.authority.empty() || out.authority.find('@') != std::string::npos)
        return std::nullopt;
    for (const char c : address)
        if (static_cast<unsigned char>(c) <= 0x20 || c == 0x7F)
            return std::nullopt;
    // A bracketed IPv6 host keeps its brackets and ends at ']', so colons inside it are not taken
    // for a port.
    if (out.authority.front() == '[') {
        const std::size_t close = out.authority.find(']');
        if (close == std::string::npos)
            return std::nullopt;
        out.host = out.authority.substr(0, close + 1);
    } else {
        out.host = out.authority.substr(0, out.authority.find(':'));
    }
    if (out.host.empty())
        return std::nullopt;
    if (end != std::string::npos && address[end] == '/') {
        const std::size_t pathEnd = address.find_first_of("?#", end);
        out.path = address.substr(end, pathEnd == std::string::npos ? std::string::npos : pathEnd - end);
    } else {
        out.path = "/";
    }
    return out;
}

// Checks run in order, and the first failure sets status 422 with its message. The key must be 8
// to 128 IsKeyCharacter characters, and each address must split and have the submitted host,
// compared lowercased. On success keyFile names where the key is to be read.
IndexNowVerdict CheckIndexNowSubmission(const IndexNowSubmission &submission)
{
    IndexNowVerdict verdict;
    auto refuse = [&](int status, std::string message) {
        verdict.status = status;
        verdict.message = std::move(message);
        return verdict;
    };
    if (submission.key.size() < 8)
        return refuse(422, "Key must be at least 8 characters");
    if (submission.key.size() > 128)
        return refuse(422, "Key must be no longer than 128 characters");
    if (!std::all_of(submission.key.begin(), submission.key.end(), IsKeyCharacter))
        return refuse(422, "Key may hold only a-z, A-Z, 0-9 and -");
    if (submission.urls.size() > kMaxIndexNowUrls)
        return refuse(422, "At most 10000 addresses may be sent at once");
    const std::string host = Lower(submission.host);
    std::optional<WebAddress> first;
    for (const std::string &url : submission.urls) {
        const auto address = SplitWebAddress(url);
        if (!address)
            return refuse(422, "Invalid url: " + url);
        if (address->host != host)
            return refuse(422, "Url not on the host " + submission.host + ": " + url);
        if (!first)
            first = address;
    }
    if (submission.keyLocation.empty()) {
        verdict.keyFile = first->scheme + "://" + first->authority + "/" + submission.key + ".txt";
        return verdict;
    }
    const auto location = SplitWebAddress(submission.keyLocation);
    if (!location || location->host != host)
        return refuse(422, "Invalid key location: " + submission.keyLocation);
    // A key file at the root covers the whole host. One deeper covers only addresses with the same
    // scheme and authority whose path starts with its folder, compared case-sensitively: location
    // /keys/k.txt allows /keys/a but not /other/a.
    const std::string folder = FolderOf(location->path);
    if (folder != "/") {
        for (const std::string &url : submission.urls) {
            // Every address already passed SplitWebAddress in the first loop, so address holds a
            // value here.
            const auto address = SplitWebAddress(url);
            if (address->scheme != location->scheme || address->authority != location->authority
                || address->path.rfind(folder, 0) != 0)
                return refuse(422, "Url not under the key location's folder: " + url);
        }
    }
    // The key file is the location as sent, with its query and fragment removed.
    verdict.keyFile = submission.keyLocation.substr(0, submission.keyLocation.find_first_of("?#"));
    return verdict;
}

// A leading UTF-8 byte order mark and surrounding blanks are ignored, and what remains must equal
// the key exactly. An empty key never matches, even against an empty file.
bool KeyFileHolds(const std::string &text, const std::string &key)
{
    std::string content = text;
    if (content.rfind("\xEF\xBB\xBF", 0) == 0)
        content.erase(0, 3);
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
    while (!content.empty() && blank(content.back()))
        content.pop_back();
    std::size_t start = 0;
    while (start < content.size() && blank(content[start]))
        ++start;
    return !key.empty() && content.compare(start, std::string::npos, key) == 0;
}

// Builds {"code":...,"message":...}, with both values passed through JsonString.
std::string IndexNowAnswerJson(const std::string &code, const std::string &message)
{
    return "{\"code\":" + JsonString(code) + ",\"message\":" + JsonString(message) + "}";
}

} // namespace catserver
