/*
 * Parses HTTP/1.x request heads, body framing and multipart/form-data bodies from plain byte
 * strings, and builds the head of an answer. ParseRequestHead splits the text into lines with
 * HeadLines and checks the first non-empty one as the request line. It then separates the query
 * from the percent-decoded path and reads header lines up to the first blank one. BodyFramingOf
 * and ParseMultipartForm work on the resulting RequestHead and body, and each part's headers go
 * through the same ParseHeaderLine and HeaderParameter. Header names are matched without regard to
 * ASCII case through SameWord, and no state is kept between calls.
 */
#include "httpmessage.h"

#include "formdata.h"

#include <algorithm>
#include <string_view>

namespace catserver {

namespace {

char Lower(char c)
{
    // Only A–Z are folded, so UTF-8 and other high bytes compare exactly, whatever the locale.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool SameWord(const std::string &a, const std::string &b)
{
    // The size test comes first because three-iterator std::equal would read past the end of a
    // shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return Lower(x) == Lower(y);
           });
}

std::string LowerCase(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(), Lower);
    return text;
}

// Token characters of RFC 9110 (methods, header names).
bool IsTokenChar(char c)
{
    if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    // The string_view stops before the literal's terminating NUL, so a NUL byte is not a token
    // character.
    return std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool IsToken(const std::string &text)
{
    // An empty text is not a token, so an empty method or a header line that starts with ":" is
    // refused.
    return !text.empty() && std::all_of(text.begin(), text.end(), IsTokenChar);
}

bool IsControl(unsigned char c)
{
    // Tab counts as a control here; callers that allow tab in a value exclude it themselves.
    return c < 0x20 || c == 0x7F;
}

std::string Trimmed(const std::string &text)
{
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    std::size_t start = 0, end = text.size();
    while (start < end && blank(text[start]))
        ++start;
    while (end > start && blank(text[end - 1]))
        --end;
    return text.substr(start, end - start);
}

// The lines of a head, without their line ends.
std::vector<std::string> HeadLines(const std::string &text)
{
    std::vector<std::string> lines;
    std::size_t start = 0;
    // A last line without LF is still returned. For example, "GET /\r\nA: b\r\n\r\n" gives "GET
    // /", "A: b" and "", so callers see the blank line that ends a head.
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos)
            end = text.size();
        std::size_t stop = end;
        // Only one CR directly before the LF is removed, which means a lone LF also ends a line.
        if (stop > start && text[stop - 1] == '\r')
            --stop;
        lines.push_back(text.substr(start, stop - start));
        start = end + 1;
    }
    return lines;
}

// "http://host:port/path?q" as a proxy would send it: the server takes the
// path and query.
std::string OriginForm(const std::string &target)
{
    const std::size_t scheme = target.find("://");
    if (scheme == std::string::npos || target[0] == '/')
        return target;
    const std::size_t slash = target.find('/', scheme + 3);
    return slash == std::string::npos ? std::string("/") : target.substr(slash);
}

bool ParseRequestLine(const std::string &line, RequestHead &head)
{
    const std::size_t sp1 = line.find(' ');
    const std::size_t sp2 = sp1 == std::string::npos ? sp1 : line.find(' ', sp1 + 1);
    // The line must hold exactly two spaces: "GET / HTTP/1.1" passes, while a missing field or a
    // doubled space fails.
    if (sp2 == std::string::npos || line.find(' ', sp2 + 1) != std::string::npos)
        return false;
    head.method = line.substr(0, sp1);
    head.target = OriginForm(line.substr(sp1 + 1, sp2 - sp1 - 1));
    const std::string version = line.substr(sp2 + 1);
    // Asterisk and authority forms are refused because the target must start with "/" after
    // OriginForm.
    if (!IsToken(head.method) || head.method.size() > 32 || head.target.empty() || head.target[0] != '/')
        return false;
    // Only "HTTP/1.0" through "HTTP/1.9" pass; "HTTP/2.0" and "HTTP/1.10" do not.
    if (version.size() != 8 || version.compare(0, 7, "HTTP/1.") != 0 || version[7] < '0' || version[7] > '9')
        return false;
    head.minorVersion = version[7] - '0';
    // This checks the raw target. ParseRequestHead checks the decoded path again, since "%00" only
    // becomes a NUL after decoding.
    return std::none_of(head.target.begin(), head.target.end(),
                        [](char c) { return IsControl(static_cast<unsigned char>(c)); });
}

bool ParseHeaderLine(const std::string &line, std::vector<HeaderField> &headers)
{
    const std::size_t colon = line.find(':');
    if (colon == std::string::npos)
        return false;
    // Only the value is trimmed. In "Host : x" the name is "Host ", which fails IsToken below.
    HeaderField field{line.substr(0, colon), Trimmed(line.substr(colon + 1))};
    // A folded line (starting with a blank) has no token before its colon.
    if (!IsToken(field.name))
        return false;
    // Tab is allowed inside a value; any other control byte, including a stray CR, refuses the
    // line.
    if (std::any_of(field.value.begin(), field.value.end(), [](char c) {
            return c != '\t' && IsControl(static_cast<unsigned char>(c));
        }))
        return false;
    headers.push_back(std::move(field));
    return true;
}

// The value of a parameter such as boundary=... or name="..." in a header
// value; quoted strings may escape a character with a backslash.
std::optional<std::string> HeaderParameter(const std::string &value, const std::string &parameter)
{
    // Parameters are read only after the first ';', so the media type before it is skipped.
    std::size_t i = value.find(';');
    while (i != std::string::npos && i < value.size()) {
        ++i;
        while (i < value.size() && (value[i] == ' ' || value[i] == '\t'))
            ++i;
        const std::size_t eq = value.find('=', i);
        // A parameter with no "=" ends the search, even if the wanted one comes later.
        if (eq == std::string::npos)
            return std::nullopt;
        const std::string key = Trimmed(value.substr(i, eq - i));
        std::string result;
        i = eq + 1;
        // In a quoted value a backslash takes the next byte literally, so name="a\"b" gives a"b.
        // An unclosed quote takes the rest of the value.
        if (i < value.size() && value[i] == '"') {
            for (++i; i < value.size() && value[i] != '"'; ++i) {
                if (value[i] == '\\' && i + 1 < value.size())
                    ++i;
                result += value[i];
            }
            i = value.find(';', i);
        } else {
            const std::size_t end = value.find(';', i);
            result = Trimmed(value.substr(i, end == std::string::npos ? std::string::npos : end - i));
            i = end;
        }
        // The value is read before the key is compared, so i is already past a parameter that does
        // not match. The first parameter with that name wins.
        if (SameWord(key, parameter))
            return result;
    }
    return std::nullopt;
}

std::optional<std::size_t> ParseLength(const std::string &text)
{
    // At most 18 digits keeps the number below 10^18, so std::stoull cannot overflow. Signs and
    // blanks are refused by the digit test.
    if (text.empty() || text.size() > 18
        || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    return static_cast<std::size_t>(std::stoull(text));
}

// Reads one part's header block (ended by a blank line) from pos.
bool ReadPartHeaders(const std::string &body, std::size_t &pos, FormPart &part)
{
    std::vector<HeaderField> headers;
    // A CRLF right after the delimiter's own line end means the part has no header fields.
    if (body.compare(pos, 2, "\r\n") == 0) {
        pos += 2;
    } else {
        const std::size_t end = body.find("\r\n\r\n", pos);
        if (end == std::string::npos)
            return false;
        for (const auto &line : HeadLines(body.substr(pos, end - pos)))
            if (!ParseHeaderLine(line, headers))
                return false;
        pos = end + 4;
    }
    for (const auto &h : headers) {
        // If there are several Content-Disposition fields, the last one sets the name. With none
        // at all, the name stays empty and the part is still accepted.
        if (SameWord(h.name, "Content-Disposition")) {
            if (!SameWord(Trimmed(h.value.substr(0, h.value.find(';'))), "form-data"))
                return false;
            const auto name = HeaderParameter(h.value, "name");
            if (!name)
                return false;
            part.name = *name;
            // A part without filename gets an empty fileName.
            part.fileName = HeaderParameter(h.value, "filename").value_or(std::string());
        } else if (SameWord(h.name, "Content-Type")) {
            part.contentType = h.value;
        }
    }
    return true;
}

// Where a part's content ends: at a line end and delimiter that is followed
// by "--" or a line end. Text that merely begins like a delimiter is content.
std::size_t FindClosingDelimiter(const std::string &body, const std::string &delimiter, std::size_t from)
{
    const std::string marker = "\r\n" + delimiter;
    for (std::size_t at = body.find(marker, from); at != std::string::npos; at = body.find(marker, at + 1)) {
        const std::size_t after = at + marker.size();
        // With delimiter "--xyz", "\r\n--xyzabc" is content, while "\r\n--xyz\r\n" and
        // "\r\n--xyz--" close the part. The next search starts one byte after a false hit.
        if (body.compare(after, 2, "--") == 0 || body.compare(after, 2, "\r\n") == 0)
            return at;
    }
    return std::string::npos;
}

} // namespace

std::string RequestHead::Header(const std::string &name) const
{
    // Later fields with the same name are never returned.
    for (const auto &h : headers)
        if (SameWord(h.name, name))
            return h.value;
    return {};
}

bool RequestHead::HasHeader(const std::string &name) const
{
    return std::any_of(headers.begin(), headers.end(), [&](const HeaderField &h) { return SameWord(h.name, name); });
}

bool RequestHead::IsMultipartForm() const
{
    // rfind at position 0 is a starts-with test, so "Multipart/Form-Data; boundary=x" matches.
    return LowerCase(Header("Content-Type")).rfind("multipart/form-data", 0) == 0;
}

bool RequestHead::WantsKeepAlive() const
{
    const std::string connection = LowerCase(Header("Connection"));
    // "close" is checked first, so "keep-alive, close" ends the connection.
    if (connection.find("close") != std::string::npos)
        return false;
    // HTTP/1.1 and later stay open by default; HTTP/1.0 stays open only when it asks for
    // keep-alive.
    return minorVersion >= 1 || connection.find("keep-alive") != std::string::npos;
}

HeadStatus ParseRequestHead(const std::string &text, const HeadLimits &limits, RequestHead &head)
{
    // The reset keeps a failed parse from leaving fields of an earlier request in head.
    head = RequestHead();
    std::vector<std::string> lines = HeadLines(text);
    const auto first = std::find_if(lines.begin(), lines.end(), [](const std::string &l) { return !l.empty(); });
    if (first == lines.end())
        return HeadStatus::BadRequest;
    // The extra 64 bytes beyond maxUriBytes cover the method, spaces and version around the
    // target.
    if (first->size() > limits.maxUriBytes + 64)
        return HeadStatus::UriTooLong;
    if (!ParseRequestLine(*first, head))
        return HeadStatus::BadRequest;
    // This is measured after OriginForm, so an absolute-form target counts only by its path and
    // query.
    if (head.target.size() > limits.maxUriBytes)
        return HeadStatus::UriTooLong;
    const std::size_t question = head.target.find('?');
    const std::string rawPath = head.target.substr(0, question);
    // The path limit applies to the path before decoding.
    if (rawPath.size() > limits.maxPathBytes)
        return HeadStatus::UriTooLong;
    head.query = question == std::string::npos ? std::string() : head.target.substr(question + 1);
    // Only the path is decoded: "/a%20b?x=%41" gives path "/a b" and query "x=%41".
    head.path = DecodePath(rawPath);
    if (std::any_of(head.path.begin(), head.path.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); }))
        return HeadStatus::BadRequest;
    // The blank line that ends the head may be part of text.
    for (auto line = first + 1; line != lines.end() && !line->empty(); ++line)
        if (!ParseHeaderLine(*line, head.headers))
            return HeadStatus::BadRequest;
    return HeadStatus::Ok;
}

BodyFraming BodyFramingOf(const RequestHead &head)
{
    // Transfer-Encoding with any value makes the body Chunked, whatever Content-Length says.
    if (head.HasHeader("Transfer-Encoding"))
        return {BodyFraming::Chunked, 0};
    std::optional<std::size_t> length;
    for (const auto &h : head.headers) {
        if (!SameWord(h.name, "Content-Length"))
            continue;
        const auto value = ParseLength(h.value);
        // Repeated Content-Length fields must agree: "5" and "5" pass, "5" and "6" are Invalid.
        // With none, the length is 0.
        if (!value || (length && *length != *value))
            return {BodyFraming::Invalid, 0};
        length = value;
    }
    return {BodyFraming::Length, length.value_or(0)};
}

std::string MultipartBoundary(const std::string &contentType)
{
    const std::string boundary = HeaderParameter(contentType, "boundary").value_or(std::string());
    // A boundary longer than 70 characters counts as absent, and ParseMultipartForm then refuses
    // the body.
    return boundary.size() <= 70 ? boundary : std::string();
}

std::optional<std::vector<FormPart>> ParseMultipartForm(const std::string &body, const std::string &boundary,
                                                        std::size_t maxParts)
{
    if (boundary.empty())
        return std::nullopt;
    const std::string delimiter = "--" + boundary;
    // The first delimiter opens the body or follows a preamble's line end.
    std::size_t pos = body.compare(0, delimiter.size(), delimiter) == 0 ? 0 : body.find("\r\n" + delimiter);
    if (pos == std::string::npos)
        return std::nullopt;
    // With boundary "b" and a body that starts "--b\r\n", pos becomes 3. After a preamble, the
    // CRLF before the delimiter is skipped too.
    pos += pos == 0 ? delimiter.size() : delimiter.size() + 2;
    std::vector<FormPart> parts;
    while (true) {
        // "--" right after a delimiter closes the body, and any epilogue is ignored.
        if (body.compare(pos, 2, "--") == 0)
            return parts;
        // The limit is tested before another part is read, so maxParts parts are accepted and one
        // more fails.
        if (body.compare(pos, 2, "\r\n") != 0 || parts.size() >= maxParts)
            return std::nullopt;
        pos += 2;
        FormPart part;
        if (!ReadPartHeaders(body, pos, part))
            return std::nullopt;
        const std::size_t end = FindClosingDelimiter(body, delimiter, pos);
        if (end == std::string::npos)
            return std::nullopt;
        part.content = body.substr(pos, end - pos);
        parts.push_back(std::move(part));
        // This skips the CRLF and delimiter and lands on the "--" or CRLF that
        // FindClosingDelimiter found after it.
        pos = end + 2 + delimiter.size();
    }
}

const char *StatusText(int status)
{
    switch (status) {
    case 100: return "Continue";
    case 200: return "OK";
    case 202: return "Accepted";
    case 204: return "No Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 304: return "Not Modified";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Payload Too Large";
    case 414: return "URI Too Long";
    case 418: return "I'm a teapot";
    case 422: return "Unprocessable Content";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 501: return "Not Implemented";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    case 507: return "Insufficient Storage";
    // Codes without their own text get the name of their class, so 299 gives "Success" and 450
    // gives "Client Error".
    default: return status < 200 ? "Informational" : status < 300 ? "Success" : status < 400 ? "Redirection"
                    : status < 500 ? "Client Error" : "Server Error";
    }
}

std::string ResponseHead(int status, const std::string &contentType, std::size_t contentLength, bool keepAlive,
                         const std::vector<HeaderField> &extra)
{
    std::string head = "HTTP/1.1 " + std::to_string(status) + " " + StatusText(status) + "\r\n";
    if (!contentType.empty())
        head += "Content-Type: " + contentType + "\r\n";
    for (const HeaderField &field : extra)
        head += field.name + ": " + field.value + "\r\n";
    // Content-Length is always written, even when it is 0, after Content-Type and the extra fields
    // and before Connection.
    head += "Content-Length: " + std::to_string(contentLength) + "\r\n";
    head += keepAlive ? "Connection: keep-alive\r\n" : "Connection: close\r\n";
    return head + "\r\n";
}

} // namespace catserver
