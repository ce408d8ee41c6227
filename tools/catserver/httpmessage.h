#pragma once
// HTTP/1.1 requests as the catalogue server reads them: the head (request
// line and header fields), how the body is framed, multipart form bodies,
// and the head of an answer. Plain functions on bytes, so that they are
// tested and fuzzed without a socket.
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

namespace catserver {

struct HeaderField {
    std::string name;
    std::string value;
};

struct RequestHead {
    std::string method;
    std::string target; // as sent, in origin form: path and query
    std::string path;   // percent-decoded path, without the query
    std::string query;  // raw query string, without the "?"
    int minorVersion = 1; // HTTP/1.<minorVersion>
    std::vector<HeaderField> headers;

    // The first field of that name (any case), or empty.
    std::string Header(const std::string &name) const;
    bool HasHeader(const std::string &name) const;
    bool IsMultipartForm() const;
    // Whether the client lets the connection stay open after the answer.
    bool WantsKeepAlive() const;
};

enum class HeadStatus {
    Ok,
    BadRequest,       // 400: not a request line and header fields
    UriTooLong,       // 414
};

struct HeadLimits {
    std::size_t maxUriBytes = 0;  // the whole target
    std::size_t maxPathBytes = 0; // the path part alone
};

// Reads a request head: the request line and the header lines, each ended
// by LF or CR LF, up to the blank line that ends the head. Leading blank
// lines are skipped. A decoded path that holds a NUL or another control byte
// is a bad request on every route.
HeadStatus ParseRequestHead(const std::string &text, const HeadLimits &limits, RequestHead &head);

// How a request's body is framed.
struct BodyFraming {
    enum Kind { Length, Chunked, Invalid } kind = Length;
    std::size_t length = 0; // for Length; 0 when the request has no body
};
BodyFraming BodyFramingOf(const RequestHead &head);

struct FormPart {
    std::string name;
    std::string fileName;
    std::string contentType;
    std::string content;
};

// The boundary of a multipart Content-Type, or empty.
std::string MultipartBoundary(const std::string &contentType);

// The parts of a multipart/form-data body, in order; nullopt when the body
// does not follow the format or maxParts is exceeded.
std::optional<std::vector<FormPart>> ParseMultipartForm(const std::string &body, const std::string &boundary,
                                                        std::size_t maxParts = 200000);

const char *StatusText(int status);

// Status line and header fields of an answer, up to and with the blank line;
// extra fields (set by the server itself, never from a request) go after
// the content type.
std::string ResponseHead(int status, const std::string &contentType, std::size_t contentLength, bool keepAlive,
                         const std::vector<HeaderField> &extra = {});

} // namespace catserver
