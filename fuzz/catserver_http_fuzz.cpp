// The catalogue server's request reading: any bytes as a request head parse
// or are refused without a control byte reaching a path; a head built from
// fields parses back to them; any body as multipart gives parts taken from
// the body; parts written with a boundary they do not hold read back whole.
#include "httpmessage.h"
#include "fuzzcheck.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace catserver;

namespace {

// These limits are handed to every head parse here, and the checks read maxUriBytes from them.
const HeadLimits kLimits{2048, 1024};

// True for any byte below 0x20 or equal to 0x7F. Because of the unsigned cast, bytes of 0x80 and
// above do not count.
bool HasControl(const std::string &text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 || u == 0x7f;
    });
}

// Only heads that the parser accepts are checked. Refused heads need only return without failing.
void AnyHeadIsReadSafely(const std::string &text)
{
    RequestHead head;
    if (ParseRequestHead(text, kLimits, head) != HeadStatus::Ok)
        return;
    FUZZ_CHECK(!head.method.empty());
    FUZZ_CHECK(head.target.size() <= kLimits.maxUriBytes);
    FUZZ_CHECK(!HasControl(head.path));
    for (const HeaderField &h : head.headers)
        FUZZ_CHECK(!h.name.empty() && h.name.find(':') == std::string::npos);
    const BodyFraming framing = BodyFramingOf(head);
    // Length framing with a length other than zero needs a Content-Length header. A zero length
    // may come without one.
    FUZZ_CHECK(framing.kind != BodyFraming::Length || head.HasHeader("Content-Length") || framing.length == 0);
}

// Letters, digits and a few marks: what a token or a plain target holds.
std::string Plain(FuzzedDataProvider &provider, size_t most, const char *extra)
{
    std::string out;
    // The extra marks are added to the letters and digits, so each caller picks its own alphabet.
    const std::string allowed = std::string("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789") + extra;
    const size_t length = provider.ConsumeIntegralInRange<size_t>(1, most);
    for (size_t i = 0; i < length && provider.remaining_bytes() > 0; ++i)
        out += allowed[provider.ConsumeIntegralInRange<size_t>(0, allowed.size() - 1)];
    // The loop stops when the bytes run out, so the text can be shorter than the length drawn, or
    // empty. An empty text becomes "a", so no token is ever empty.
    return out.empty() ? std::string("a") : out;
}

// Builds a request line and headers from plain tokens, ending lines with either CRLF or LF. The
// parser must give back the method, path, query and headers unchanged.
void BuiltHeadReadsBack(FuzzedDataProvider &provider)
{
    const std::string method = Plain(provider, 8, "");
    const std::string path = "/" + Plain(provider, 64, "/-._~");
    // A query is written only when the drawn bool is true. With no query no '?' is written, and
    // the parser must report an empty query.
    const std::string query = provider.ConsumeBool() ? Plain(provider, 64, "=&-._~") : std::string();
    std::vector<HeaderField> headers;
    const size_t count = provider.ConsumeIntegralInRange<size_t>(0, 6);
    for (size_t i = 0; i < count; ++i)
        headers.push_back({Plain(provider, 16, "-"), Plain(provider, 32, " -;=/,.")});
    const bool crlf = provider.ConsumeBool();
    const std::string eol = crlf ? "\r\n" : "\n";
    // For example, method "GET", path "/a" and query "x=1" give "GET /a?x=1 HTTP/1.1" and the line
    // end.
    std::string text = method + " " + path + (query.empty() ? "" : "?" + query) + " HTTP/1.1" + eol;
    for (const HeaderField &h : headers)
        text += h.name + ": " + h.value + eol;
    // The blank line after the headers ends the head.
    text += eol;

    RequestHead head;
    FUZZ_CHECK(ParseRequestHead(text, kLimits, head) == HeadStatus::Ok);
    FUZZ_CHECK(head.method == method && head.path == path && head.query == query);
    FUZZ_CHECK(head.headers.size() == headers.size());
    for (size_t i = 0; i < headers.size(); ++i) {
        FUZZ_CHECK(head.headers[i].name == headers[i].name);
        // Blanks around a value are not part of it.
        std::string value = headers[i].value;
        // When a value is all blanks, find_first_not_of gives npos and the value is cleared. On
        // the next line find_last_not_of then gives npos, npos + 1 wraps to 0, and nothing more is
        // erased.
        value.erase(0, value.find_first_not_of(' '));
        value.erase(value.find_last_not_of(' ') + 1);
        FUZZ_CHECK(head.headers[i].value == value);
    }
}

void AnyMultipartBodyGivesItsOwnBytes(const std::string &body)
{
    // With boundary "XyZ" and a limit of 64, an accepted body may have at most 64 parts, and their
    // contents together may be no longer than the body.
    const auto parts = ParseMultipartForm(body, "XyZ", 64);
    if (!parts)
        return;
    FUZZ_CHECK(parts->size() <= 64);
    size_t total = 0;
    for (const FormPart &p : *parts)
        total += p.content.size();
    FUZZ_CHECK(total <= body.size());
}

void WrittenPartsReadBack(FuzzedDataProvider &provider)
{
    // The boundary is "----kp" and 1 to 20 letters or digits, so it is never empty.
    const std::string boundary = "----kp" + Plain(provider, 20, "");
    std::vector<FormPart> written;
    std::string body;
    const size_t count = provider.ConsumeIntegralInRange<size_t>(0, 8);
    for (size_t i = 0; i < count; ++i) {
        FormPart part;
        part.name = Plain(provider, 16, "-_");
        part.content = provider.ConsumeRandomLengthString(256);
        // The check returns here before any parsing, so an input that hits this case checks
        // nothing.
        if (part.content.find("--" + boundary) != std::string::npos)
            return; // a body never holds its own boundary
        body += "--" + boundary + "\r\nContent-Disposition: form-data; name=\"" + part.name + "\"\r\n\r\n"
            + part.content + "\r\n";
        written.push_back(part);
    }
    // The closing delimiter is the boundary with "--" before and after it.
    body += "--" + boundary + "--\r\n";
    const auto parts = ParseMultipartForm(body, boundary);
    // Every written part must come back, with its name and content byte for byte, in the order
    // written.
    FUZZ_CHECK(parts.has_value() && parts->size() == written.size());
    for (size_t i = 0; i < written.size(); ++i)
        FUZZ_CHECK((*parts)[i].name == written[i].name && (*parts)[i].content == written[i].content);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string text(reinterpret_cast<const char *>(data), size);
    AnyHeadIsReadSafely(text);
    AnyMultipartBodyGivesItsOwnBytes(text);
    // Each built-input property gets its own provider over the same bytes, so neither one's
    // reading shifts the other's.
    FuzzedDataProvider heads(data, size);
    BuiltHeadReadsBack(heads);
    FuzzedDataProvider parts(data, size);
    WrittenPartsReadBack(parts);
    return 0;
}
