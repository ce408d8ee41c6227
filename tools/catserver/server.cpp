#include "server.h"

#include "indexnow.h"
#include "sha256.h"
#include "sitefetch.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>

namespace fs = std::filesystem;

namespace catserver {

namespace {

const char *const HtmlType = "text/html; charset=utf-8";
const char *const TextType = "text/plain; charset=utf-8";

double NowSeconds()
{
    using namespace std::chrono;
    // Wall-clock seconds since the epoch, with a microsecond fraction, for the "time" member of
    // records.
    return duration_cast<microseconds>(system_clock::now().time_since_epoch()).count() / 1e6;
}

std::string NumberJson(double value)
{
    char buf[64];
    // Three decimals; for example 1712.1234567 prints as "1712.123".
    std::snprintf(buf, sizeof buf, "%.3f", value);
    return buf;
}

// Values up to this size are recorded whole; a longer one (a file sent in a
// form, a huge body) is recorded as its size and SHA-256 digest, so that no
// client can make the records grow by more than it is worth to a test.
constexpr std::size_t kLongestRecordedValue = 64 * 1024;

// The JSON members for a value recorded under key: the value itself, or
// "<key>_size" and "<key>_sha256" when it is too long to keep.
std::string RecordedValueJson(const std::string &key, const std::string &value)
{
    // The boundary is inclusive: a value of exactly 65536 bytes is kept whole, while one of 65537
    // bytes becomes "<key>_size":65537 and "<key>_sha256".
    if (value.size() <= kLongestRecordedValue)
        return "\"" + key + "\":" + JsonString(value);
    return "\"" + key + "_size\":" + std::to_string(value.size()) + ",\"" + key
        + "_sha256\":" + JsonString(Sha256Hex(value));
}

std::string FieldsJson(const FieldList &fields)
{
    std::string out = "[";
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i)
            out += ",";
        // Each value goes through RecordedValueJson, so a long field appears as "value_size" and
        // "value_sha256" instead of "value".
        out += "{\"name\":" + JsonString(fields[i].first) + "," + RecordedValueJson("value", fields[i].second) + "}";
    }
    return out + "]";
}

// The query without the parameters of that name.
std::string QueryWithout(const std::string &query, const std::string &name)
{
    std::string out;
    std::size_t start = 0;
    // The loop runs while start <= size, so an empty query yields one empty part that adds
    // nothing. Names are compared after DecodeFormComponent, and a part without "=" is taken whole
    // as its name. Example: "a=1&data=x&b=2" without "data" gives "a=1&b=2".
    while (start <= query.size()) {
        std::size_t end = query.find('&', start);
        if (end == std::string::npos)
            end = query.size();
        const std::string part = query.substr(start, end - start);
        if (DecodeFormComponent(part.substr(0, part.find('='))) != name)
            out += (out.empty() ? "" : "&") + part;
        start = end + 1;
    }
    return out;
}

// The form fields of a request in the order the client sent them: the
// query string first, then an url-encoded or multipart body.
FieldList FormFieldsOf(const HttpRequest &req)
{
    // Any body that is not multipart is parsed as url-encoded fields, whatever its content type,
    // and those fields follow the query's.
    FieldList fields = ParseFormFields(req.query);
    if (req.IsMultipartForm()) {
        for (const auto &part : req.parts)
            fields.emplace_back(part.name, part.content);
    } else if (!req.body.empty()) {
        const FieldList body = ParseFormFields(req.body);
        fields.insert(fields.end(), body.begin(), body.end());
    }
    return fields;
}

FieldList FieldsWithout(FieldList fields, const std::string &name)
{
    // Drops every field whose name equals name exactly; the order of the others is kept.
    fields.erase(std::remove_if(fields.begin(), fields.end(), [&](const Field &f) { return f.first == name; }),
                 fields.end());
    return fields;
}

void SetContent(HttpResponse &res, std::string body, const char *contentType)
{
    res.body = std::move(body);
    res.contentType = contentType;
}

std::string QueryAndBodyJson(const HttpRequest &req)
{
    return "," + RecordedValueJson("query", req.query) + "," + RecordedValueJson("body", req.body);
}

std::string Page(const std::string &title, const std::string &body)
{
    return "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" + HtmlEscape(title)
        + "</title>\n<style>body{font-family:sans-serif;margin:8px;background:#f4f7fb;color:#223;font-size:13px}"
          "h1{font-size:17px;color:#1d4f91;margin:0 0 6px}p{margin:4px 0 8px}table{border-collapse:collapse}"
          "td{border:1px solid #c8d3e0;padding:2px 6px;font-size:12px}"
          ".box{background:#fff;border:1px solid #c8d3e0;border-radius:6px;padding:10px 12px}</style>\n"
          "</head><body><div class=\"box\">\n"
        + body + "\n</div></body></html>\n";
}

std::string FieldsTable(const FieldList &fields)
{
    if (fields.empty())
        return "<p>No fields were sent.</p>";
    std::string out = "<table>";
    for (const auto &f : fields)
        out += "<tr><td>" + HtmlEscape(f.first) + "</td><td>" + HtmlEscape(f.second) + "</td></tr>";
    return out + "</table>";
}

// "acme-search" from "/engine/ok/acme-search", for the answer page.
std::string EngineLabel(const std::string &rest)
{
    // Leading slashes are dropped, "-", "_" and "/" become spaces, and each ASCII lower-case
    // letter that starts a word is made upper case. Example: "/foo_bar/baz" gives "Foo Bar Baz",
    // and "" or "/" gives the default label.
    std::string label = rest;
    while (!label.empty() && label.front() == '/')
        label.erase(label.begin());
    if (label.empty())
        return "Demo Search Engine";
    bool wordStart = true;
    for (char &c : label) {
        if (c == '-' || c == '_' || c == '/')
            c = ' ';
        if (wordStart && c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
        wordStart = c == ' ';
    }
    return label;
}

std::string ContentTypeFor(const std::string &name)
{
    // The extension is whatever follows the last dot, compared case-sensitively, so "LOGO.PNG",
    // "README" or "a.b/c" all fall back to plain text.
    const auto dot = name.rfind('.');
    const std::string ext = dot == std::string::npos ? std::string() : name.substr(dot + 1);
    if (ext == "html" || ext == "htm")
        return HtmlType;
    if (ext == "css")
        return "text/css; charset=utf-8";
    if (ext == "png")
        return "image/png";
    if (ext == "gif")
        return "image/gif";
    if (ext == "jpg" || ext == "jpeg")
        return "image/jpeg";
    if (ext == "svg")
        return "image/svg+xml";
    if (ext == "xml")
        return "application/xml; charset=utf-8";
    return TextType;
}

bool IsTextType(const std::string &type)
{
    // Decides which answers SendText passes through WithServerAddress; PNG, GIF and JPEG bytes are
    // sent untouched.
    return type.rfind("text/", 0) == 0 || type.rfind("image/svg", 0) == 0 || type.rfind("application/xml", 0) == 0;
}

// "a/b.txt" from "/a/b.txt" when every segment is a plain file name; empty
// otherwise.
std::string PlainRelativePath(const std::string &path)
{
    // Each slash-separated segment must pass IsPlainFileName, so an empty segment, as in "/a//b"
    // or "/a/", decides the result by that function too. "/" alone is too short and gives empty.
    if (path.size() < 2 || path[0] != '/')
        return {};
    std::string relative = path.substr(1);
    std::size_t start = 0;
    while (start <= relative.size()) {
        std::size_t end = relative.find('/', start);
        if (end == std::string::npos)
            end = relative.size();
        if (!IsPlainFileName(relative.substr(start, end - start)))
            return {};
        start = end + 1;
    }
    return relative;
}

const char *const JsonType = "application/json; charset=utf-8";

// The largest key file the endpoint reads.
constexpr std::size_t kMaxKeyFileBytes = 4096;

} // namespace

CatalogueServer::CatalogueServer(ServerOptions options)
    : m_options(std::move(options)), m_catalogue(m_options.root), m_http(m_options.limits)
{
    // When the record file cannot be opened, m_recordOut stays null and records are kept only in
    // memory.
    if (!m_options.recordFile.empty())
        m_recordOut = std::fopen(m_options.recordFile.c_str(), "ab");
    SetUpRoutes();
}

CatalogueServer::~CatalogueServer()
{
    if (m_recordOut)
        std::fclose(m_recordOut);
}

bool CatalogueServer::Bind(std::string &error)
{
    m_port = m_http.Bind("127.0.0.1", m_options.port, error);
    // The hint is added only when a fixed port was asked for; port 0 lets the system pick one.
    if (m_port <= 0 && m_options.port != 0)
        error += " (is another server using it?)";
    return m_port > 0;
}

std::string CatalogueServer::BaseAddress() const
{
    // Uses m_port, so it names the real port only after Bind has succeeded.
    return "http://127.0.0.1:" + std::to_string(m_port);
}

void CatalogueServer::Serve()
{
    m_http.Serve();
}

void CatalogueServer::Stop()
{
    m_http.Stop();
}

void CatalogueServer::SendText(HttpResponse &res, const std::string &text, const std::string &contentType)
{
    // Only text types pass through WithServerAddress, with this server's own base address.
    res.body = IsTextType(contentType) ? WithServerAddress(text, BaseAddress()) : text;
    res.contentType = contentType;
}

std::chrono::milliseconds CatalogueServer::DelayOf(const std::string &text) const
{
    errno = 0;
    // Only leading digits count, so "250ms" gives 250 and "" gives 0. A negative value is clamped
    // to 0, an overflowing positive one gives maxDelay, and a value above maxDelay is cut to it:
    // "999999" with a cap of 120000 gives 120000 ms.
    const long long ms = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE && ms > 0)
        return m_options.maxDelay;
    return std::clamp(std::chrono::milliseconds(ms), std::chrono::milliseconds(0), m_options.maxDelay);
}

void CatalogueServer::AnswerAsCatalogueSays(const std::string &relative, HttpResponse &res,
                                            std::function<void(HttpResponse &)> answer)
{
    const auto delay = m_catalogue.ReadFile(relative + ".delay");
    res.delay = delay ? DelayOf(*delay) : std::chrono::milliseconds(0);
    if (res.delay.count() > 0)
        res.makeLate = std::move(answer);
    else
        answer(res);
}

void CatalogueServer::ServeCatalogueFile(const std::string &relative, HttpResponse &res)
{
    // relative is captured by value because the lambda may run after this call has returned.
    AnswerAsCatalogueSays(relative, res, [this, relative](HttpResponse &late) { SendCatalogueFile(relative, late); });
}

void CatalogueServer::SendCatalogueFile(const std::string &relative, HttpResponse &res)
{
    if (const auto text = m_catalogue.ReadFile(relative)) {
        SendText(res, *text, ContentTypeFor(relative));
        if (const auto pace = m_catalogue.ReadFile(relative + ".trickle")) {
            res.delivery = HttpResponse::Delivery::Trickle;
            res.pace = std::chrono::milliseconds(std::max(std::atoll(pace->c_str()), 1LL));
        }
        return;
    }
    // The 404 page is set directly, not through SendText, so its text is not rewritten with the
    // server address.
    res.status = 404;
    res.body = Page("Not found", "<h1>Not found</h1><p>The catalogue has no such file.</p>");
    res.contentType = HtmlType;
}

void CatalogueServer::Record(const HttpRequest &req, const std::string &kind, const FieldList &fields,
                             const std::string &extraJson)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    // The sequence number and the record list are changed under one lock, so seq follows the order
    // of the in-memory list; /_test/clear does not reset it.
    const long long seq = ++m_sequence;
    std::string json = "{\"seq\":" + std::to_string(seq) + ",\"time\":" + NumberJson(NowSeconds())
        + ",\"kind\":" + JsonString(kind) + ",\"method\":" + JsonString(req.method)
        + ",\"path\":" + JsonString(req.path) + ",\"contentType\":" + JsonString(req.Header("Content-Type"))
        + ",\"fields\":" + FieldsJson(fields) + extraJson + "}";
    if (m_recordOut) {
        std::fputs(json.c_str(), m_recordOut);
        std::fputc('\n', m_recordOut);
        // Each line is flushed as soon as it is written, so a reader of the file sees whole
        // records.
        std::fflush(m_recordOut);
    }
    m_receivedBytes += json.size();
    m_received.push_back(std::move(json));
    // Drops the oldest records until the total fits, but always keeps the newest, even when it
    // alone is larger. Example: with a limit of 100, records of 60 and 50 bytes total 110, so the
    // 60-byte one goes.
    while (m_receivedBytes > m_options.maxRecordBytes && m_received.size() > 1) {
        m_receivedBytes -= m_received.front().size();
        m_received.pop_front();
    }
}

// The "data" field and the "data" query parameter are left out of the record; the body appears
// only as its size.
void CatalogueServer::RecordUpload(const HttpRequest &req, const FieldList &fields, const std::string &data,
                                   const std::string &stored)
{
    // The script itself is kept in the inbox; the record says which bytes
    // arrived without holding them again.
    Record(req, "upload", FieldsWithout(fields, "data"),
           "," + RecordedValueJson("query", QueryWithout(req.query, "data")) + ",\"data_size\":"
               + std::to_string(data.size()) + ",\"data_sha256\":" + JsonString(Sha256Hex(data))
               + ",\"body_size\":" + std::to_string(req.body.size()) + ",\"inbox_file\":" + JsonString(stored));
}

void CatalogueServer::ListRequest(const HttpRequest &req, const HttpResponse &res)
{
    // Requests to /_test/ are not listed, so a test reading the list does not find its own queries
    // in it.
    if (req.path.rfind("/_test/", 0) == 0)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_requests.push_back("{\"time\":" + NumberJson(NowSeconds()) + ",\"method\":" + JsonString(req.method)
                         + ",\"path\":" + JsonString(req.path) + ",\"status\":" + std::to_string(res.status) + "}");
    // One entry is added per call, so removing a single oldest entry keeps the list at
    // maxRequestEntries.
    if (m_requests.size() > m_options.maxRequestEntries)
        m_requests.pop_front();
}

void CatalogueServer::HandleLog(const HttpRequest &req, HttpResponse &res)
{
    const FieldList fields = FormFieldsOf(req);
    Record(req, "log", fields, QueryAndBodyJson(req));
    res.body = Page("Log entry received",
                    "<h1>Thank you</h1><p>Your submission log entry has been recorded.</p>" + FieldsTable(fields));
    res.contentType = HtmlType;
}

std::string CatalogueServer::StoreUpload(const std::string &data, int &status, std::string &error)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The bytes are reserved under the lock before the file is written, so uploads arriving
        // together cannot pass maxInboxBytes between them.
        if (m_inboxBytes + data.size() > m_options.maxInboxBytes) {
            status = 507;
            error = "The inbox is full; no more uploads are taken.";
            return {};
        }
        m_inboxBytes += data.size();
    }
    // Past the quota, any failure that follows reports 500.
    status = 500;
    std::error_code ec;
    fs::create_directories(m_options.inbox, ec);
    const auto header = ReadScriptHeader(data);
    // The name is made only of letters, digits, "-" and "_", whatever the
    // upload says, so it always names a file directly inside the inbox.
    const std::string label = SafeNamePart(header ? header->name : std::string(), "script");
    // A name already taken, EEXIST, moves on to the next number; any other open error ends the
    // upload, and after 1000 taken names it gives up.
    for (int attempt = 0; attempt < 1000; ++attempt) {
        long long number;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            number = ++m_uploadCount;
        }
        char prefix[32];
        // The number is padded to at least four digits: 7 gives "0007-script.edt", and 12345 gives
        // "12345-script.edt".
        std::snprintf(prefix, sizeof prefix, "%04lld-", number);
        const std::string name = prefix + label + ".edt";
        const fs::path path = fs::path(m_options.inbox) / name;
        // O_EXCL: an upload never replaces an earlier one, nor writes
        // through a link placed in the inbox.
        const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            if (errno == EEXIST)
                continue;
            error = "cannot store the upload: " + std::string(std::strerror(errno));
            return {};
        }
        std::size_t done = 0;
        // write may store fewer bytes than asked, so it is called until everything is written; on
        // an error the partial file is removed.
        while (done < data.size()) {
            const ssize_t n = ::write(fd, data.data() + done, data.size() - done);
            if (n <= 0) {
                ::close(fd);
                fs::remove(path, ec);
                error = "cannot store the upload";
                return {};
            }
            done += static_cast<std::size_t>(n);
        }
        ::close(fd);
        return name;
    }
    error = "too many uploads";
    return {};
}

void CatalogueServer::HandleUpload(const HttpRequest &req, HttpResponse &res)
{
    const FieldList fields = FormFieldsOf(req);
    const std::string data = FieldValue(fields, "data");
    std::string stored, error;
    // Stays 400 for an upload without data; StoreUpload sets its own status otherwise.
    int status = 400;
    if (data.empty())
        error = "The upload holds no data file.";
    else
        stored = StoreUpload(data, status, error);
    // The upload is recorded whether it was stored or refused; a refused one has an empty
    // inbox_file.
    RecordUpload(req, fields, data, stored);
    res.contentType = HtmlType;
    if (!error.empty()) {
        res.status = status;
        res.body = Page("Upload refused", "<h1>Upload refused</h1><p>" + HtmlEscape(error) + "</p>");
        return;
    }
    res.body = Page("Data file received",
                    "<h1>Thank you</h1><p>Your new data file has been received and will be checked "
                    "before it is added to the catalogue.</p>");
}

void CatalogueServer::HandleEngine(const HttpRequest &req, HttpResponse &res)
{
    const FieldList fields = FormFieldsOf(req);
    Record(req, "engine", fields, QueryAndBodyJson(req));
    // The groups come from the engine pattern: "/engine/status/503/acme" gives behaviour "status",
    // argument "503" and rest "/acme". The request is recorded before any behaviour applies.
    const std::string behaviour = req.matches[1];
    const std::string argument = req.matches.size() > 2 ? std::string(req.matches[2]) : std::string();
    const std::string rest = req.matches.size() > 3 ? std::string(req.matches[3]) : std::string();
    const std::string engine = EngineLabel(rest);

    // The engines that wait are given by the connection's polling thread:
    // no worker waits with them, and each ends as soon as its client leaves.
    if (behaviour == "drop") {
        // The client sees the connection closed without an answer.
        res.delivery = HttpResponse::Delivery::Drop;
        res.status = 500;
        return;
    }
    if (behaviour == "never") {
        // The connection is held without a byte of answer.
        res.delivery = HttpResponse::Delivery::Silence;
        res.status = 500;
        return;
    }
    if (behaviour == "stream" || behaviour == "stall") {
        // "stream": a document that never ends, sent at a steady pace.
        // "stall": a first piece, then nothing more for as long as the client
        // waits. Neither gives a length, so nothing but the client decides
        // when to give up.
        std::string chunk(16 * 1024, 'x');
        char size[16];
        std::snprintf(size, sizeof size, "%zx\r\n", chunk.size());
        // Makes one chunked-encoding piece: 16384 is "4000" in hex, so the piece is "4000\r\n",
        // then 16384 "x", then "\r\n".
        chunk = size + chunk + "\r\n";
        res.raw = "HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nTransfer-Encoding: chunked\r\n"
                  "Connection: close\r\n\r\n"
            + chunk;
        // The status line travels inside res.raw, so res.status is not what the client reads here.
        res.status = 500;
        if (behaviour == "stall") {
            res.delivery = HttpResponse::Delivery::Silence;
            return;
        }
        // About 8 MB a second: endless, but at a pace that lets the client's
        // network thread hand each piece on. Sent without a pause, a loopback
        // flood kept Qt's client from delivering anything for tens of seconds.
        res.delivery = HttpResponse::Delivery::Endless;
        res.repeat = std::move(chunk);
        res.pace = std::chrono::milliseconds(2);
        return;
    }
    if (behaviour == "script") {
        // Answer pages whose scripts would wait for a person or never end.
        static const std::map<std::string, std::string> scripts = {
            {"busy", "setTimeout(function(){while(true){}},10);"},
            // Loops before the document is parsed to its end, so that it never finishes loading.
            {"loop", "while(true){}"},
            {"alertloop", "for(;;){alert('Thank you');}"},
            {"alert", "alert('Thank you');"},
            {"confirm", "confirm('Add another site?');"},
            {"prompt", "prompt('Your name?');"},
            {"popup", "window.open('/engine/ok/popup-window','_blank','width=300,height=200');"},
            {"leave", "window.addEventListener('beforeunload',function(e){e.preventDefault();e.returnValue='';});"},
        };
        // Takes the first segment after the leading slash: "/busy" gives "busy" and "/alert/more"
        // gives "alert". An unknown or missing kind leaves the script element empty.
        const std::string kind = rest.empty() ? std::string() : rest.substr(1, rest.find('/', 1) - 1);
        const auto it = scripts.find(kind);
        SetContent(res, Page(engine + " - submission received",
                             "<h1>Thank you!</h1><script>" + (it == scripts.end() ? std::string() : it->second)
                                 + "</script>"),
                        HtmlType);
        return;
    }
    if (behaviour == "delay")
        res.delay = DelayOf(argument);
    if (behaviour == "status") {
        int code = std::atoi(argument.c_str());
        // atoi gives 0 when there is no number, so "/engine/status" answers 400, and so does
        // "/engine/status/700", which is out of range.
        if (code < 100 || code > 599)
            code = 400;
        res.status = code;
        SetContent(res, Page(engine + " - error " + std::to_string(code),
                             "<h1>Error " + std::to_string(code) + "</h1><p>" + HtmlEscape(engine)
                                 + " could not take your submission.</p>"),
                        HtmlType);
        return;
    }
    SetContent(res, Page(engine + " - submission received",
                         "<h1>" + HtmlEscape(engine) + "</h1><p>Thank you! Your site has been added to our index. "
                         "It will appear in our listings within a few days.</p>" + FieldsTable(fields)),
                    HtmlType);
}

void CatalogueServer::ServeSiteFile(const HttpRequest &req, HttpResponse &res)
{
    const std::string relative = PlainRelativePath(req.path);
    if (relative.empty()) {
        res.status = 404;
        SetContent(res, Page("Not found", "<h1>Not found</h1>"), HtmlType);
        return;
    }
    // The route allows nested folders; every segment is checked, and the file is looked up under
    // the catalogue's "site" folder.
    ServeCatalogueFile("site/" + relative, res);
}

long long CatalogueServer::IndexNowWaitMs()
{
    const IndexNowOptions &o = m_options.indexNow;
    // A rate of 0, the default, turns the limit off.
    if (o.rate == 0)
        return 0;
    const auto now = std::chrono::steady_clock::now();
    std::lock_guard<std::mutex> lock(m_mutex);
    // Only the times of accepted submissions stay in the window; refused ones are not added, so a
    // steady stream of refusals does not push the wait further back.
    while (!m_indexNowTimes.empty() && now - m_indexNowTimes.front() >= o.rateWindow)
        m_indexNowTimes.pop_front();
    if (m_indexNowTimes.size() >= o.rate)
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_indexNowTimes.front() + o.rateWindow - now)
            .count();
    m_indexNowTimes.push_back(now);
    return 0;
}

void CatalogueServer::FetchKeyFile(const std::string &address, int &status, std::string &text, std::string &error)
{
    // Status 0 means no HTTP answer arrived, and error then says why.
    status = 0;
    const auto where = SplitWebAddress(address);
    if (!where) {
        error = "the key file's address is not a web address";
        return;
    }
    const std::string own = std::to_string(m_port);
    if (where->scheme == "http" && (where->authority == "127.0.0.1:" + own || where->authority == "localhost:" + own)) {
        // The site is this server: its file is read where it is served from.
        const std::string relative = PlainRelativePath(where->path);
        const auto file = relative.empty() ? std::nullopt : m_catalogue.ReadFile("site/" + relative);
        status = file ? 200 : 404;
        // An oversized local file keeps status 200 but sets error and leaves text empty;
        // HandleIndexNow treats that as a key file that does not hold the key.
        if (file && file->size() > kMaxKeyFileBytes)
            error = "the key file is larger than " + std::to_string(kMaxKeyFileBytes) + " bytes";
        else if (file)
            text = *file;
        return;
    }
    // Any other site, and any https address, is fetched with the configured time limit and the
    // same size cap.
    const SiteDocument doc = FetchSiteDocument(*where, m_options.indexNow.keyFetchLimit, kMaxKeyFileBytes);
    status = doc.status;
    text = doc.body;
    error = doc.error;
}

void CatalogueServer::HandleIndexNow(const HttpRequest &req, HttpResponse &res)
{
    FieldList fields;
    // Every outcome goes through here: a 200 answer has an empty body, every other one carries the
    // JSON code and message. Each is recorded with an "answer" field holding the status.
    auto answer = [&](int status, const std::string &code, const std::string &message) {
        res.status = status;
        SetContent(res, status == 200 ? std::string() : IndexNowAnswerJson(code, message), JsonType);
        fields.emplace_back("answer", std::to_string(status));
        Record(req, "indexnow", fields, QueryAndBodyJson(req));
    };
    if (const long long waitMs = IndexNowWaitMs(); waitMs > 0) {
        // Whole seconds, rounded up: 30000 ms gives 30, and 30001 ms gives 31.
        res.headers.push_back({"Retry-After", std::to_string((waitMs + 999) / 1000)});
        return answer(429, "TooManyRequests", "Too many requests; try again later");
    }
    std::string error;
    const auto submission = ParseIndexNowBody(req.body, error);
    // The rate check comes first, so a refused submission is not parsed; its record, like that of
    // a malformed body, carries only the answer field.
    if (!submission)
        return answer(400, "BadRequest", "Invalid format: " + error);
    fields = {{"host", submission->host},
              {"key", submission->key},
              {"keyLocation", submission->keyLocation},
              {"urls", std::to_string(submission->urls.size())}};
    const IndexNowVerdict verdict = CheckIndexNowSubmission(*submission);
    if (verdict.status != 200)
        return answer(verdict.status, "UnprocessableEntity", verdict.message);
    int status = 0;
    std::string text;
    FetchKeyFile(verdict.keyFile, status, text, error);
    // Both messages name the key file's address. The first adds the site's status when one came
    // back, and the transport error otherwise.
    if (status != 200)
        return answer(403, "InvalidKey",
                      "Key file not found at " + verdict.keyFile
                          + (status ? " (the site answered " + std::to_string(status) + ")" : " (" + error + ")"));
    if (!error.empty() || !KeyFileHolds(text, submission->key))
        return answer(403, "InvalidKey", "The key file at " + verdict.keyFile + " does not hold the key");
    if (m_options.indexNow.pendingFirst) {
        bool first = false;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            // Only submissions that have passed every check reach this set, keyed by host and key
            // together. The first such pair is answered 202, and later ones 200.
            first = m_indexNowKeysSeen.insert(submission->host + " " + submission->key).second;
        }
        if (first)
            return answer(202, "Accepted", "Key validation pending");
    }
    answer(200, "OK", std::string());
}

void CatalogueServer::SetUpRoutes()
{
    auto &svr = m_http;

    // Listed before the answer goes out, so a client that asks next sees it.
    svr.SetObserver([this](const HttpRequest &req, const HttpResponse &res) { ListRequest(req, res); });

    auto file = [this](const std::string &relative) {
        return [this, relative](const HttpRequest &, HttpResponse &res) { ServeCatalogueFile(relative, res); };
    };
    svr.Route("GET", "/wizard/wizdata.kvx", file("wizdata.kvx"));
    svr.Route("GET", "/wizdata/mansub.dat", file("mansub.dat"));
    svr.Route("GET", "/wizard/indexnow.kvx", file("indexnow.kvx"));
    // The download list is built inside the late answer, so a delayed answer carries the list as
    // it is when it goes out. "englist.dat.delay" sets the wait.
    svr.Route("GET", "/wizdata/englist.dat", [this](const HttpRequest &, HttpResponse &res) {
        AnswerAsCatalogueSays("englist.dat", res,
                              [this](HttpResponse &late) { SendText(late, m_catalogue.DownloadList(), TextType); });
    });
    // Built fresh on each request, with no delay file consulted.
    svr.Route("GET", "/wizdata/checklist.dat", [this](const HttpRequest &, HttpResponse &res) {
        SendText(res, m_catalogue.Checklist(), TextType);
    });
    // Names taken from the path must be plain file names: no separators,
    // no "..", nothing hidden.
    auto folder = [this](const std::string &sub) {
        return [this, sub](const HttpRequest &req, HttpResponse &res) {
            const std::string name = req.matches[1];
            if (!IsPlainFileName(name)) {
                res.status = 404;
                SetContent(res, Page("Not found", "<h1>Not found</h1>"), HtmlType);
                return;
            }
            // folder("") serves names from the top of the catalogue; other folders prefix their
            // name.
            ServeCatalogueFile(sub.empty() ? name : sub + "/" + name, res);
        };
    };
    svr.Route("GET", "/wizdata/engs/([^/]+)", folder("engs"));
    svr.Route("GET", "/wizard/([^/]+\\.(?:html|htm|css|png|gif|jpg|svg))", folder(""));
    svr.Route("GET", "/pages/([^/]+)", folder("pages"));

    auto log = [this](const HttpRequest &req, HttpResponse &res) { HandleLog(req, res); };
    svr.Route("GET", "/cgi-bin/wizard/rivlog.cgi", log);
    svr.Route("POST", "/cgi-bin/wizard/rivlog.cgi", log);
    auto upload = [this](const HttpRequest &req, HttpResponse &res) { HandleUpload(req, res); };
    svr.Route("GET", "/cgi-bin/wizard/updateeng.cgi", upload);
    svr.Route("POST", "/cgi-bin/wizard/updateeng.cgi", upload);

    // Only these eight behaviours match. The number must be all digits, and any rest must start
    // with "/".
    const std::string enginePattern = "/engine/(ok|never|drop|delay|status|stream|stall|script)(?:/([0-9]+))?(/.*)?";
    auto engine = [this](const HttpRequest &req, HttpResponse &res) { HandleEngine(req, res); };
    svr.Route("GET", enginePattern, engine);
    svr.Route("POST", enginePattern, engine);

    svr.Route("POST", "/indexnow", [this](const HttpRequest &req, HttpResponse &res) { HandleIndexNow(req, res); });

    svr.Route("GET", "/_test/received", [this](const HttpRequest &, HttpResponse &res) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string out = "[";
        for (std::size_t i = 0; i < m_received.size(); ++i)
            out += (i ? ",\n" : "\n") + m_received[i];
        // Each record is already JSON, so they are joined into an array as they stand.
        SetContent(res, out + "\n]\n", "application/json");
    });
    svr.Route("GET", "/_test/requests", [this](const HttpRequest &, HttpResponse &res) {
        std::lock_guard<std::mutex> lock(m_mutex);
        std::string out = "[";
        for (std::size_t i = 0; i < m_requests.size(); ++i)
            out += (i ? ",\n" : "\n") + m_requests[i];
        SetContent(res, out + "\n]\n", "application/json");
    });
    svr.Route("GET", "/_test/clear", [this](const HttpRequest &, HttpResponse &res) {
        // Clears the records and the request list but leaves the inbox, its byte count and the
        // upload numbers as they are.
        std::lock_guard<std::mutex> lock(m_mutex);
        m_received.clear();
        m_receivedBytes = 0;
        m_requests.clear();
        SetContent(res, "cleared\n", TextType);
    });

    svr.Route("GET", "/", [this](const HttpRequest &, HttpResponse &res) {
        std::string list;
        // Links each script name from the catalogue to its /wizdata/engs/ address, escaped for
        // HTML.
        for (const auto &name : m_catalogue.ScriptNames())
            list += "<li><a href=\"/wizdata/engs/" + HtmlEscape(name) + "\">" + HtmlEscape(name) + "</a></li>";
        SetContent(res, Page("Catalogue server",
                             "<h1>Catalogue server</h1><p><a href=\"/wizard/wizdata.kvx\">Category file</a> - "
                             "<a href=\"/wizdata/englist.dat\">Download list</a> - "
                             "<a href=\"/wizdata/mansub.dat\">Manual engines</a> - "
                             "<a href=\"/wizdata/checklist.dat\">Checklist</a></p><ul>"
                                 + list + "</ul>"),
                        HtmlType);
    });

    // The demonstration site: the catalogue's "site" folder at the top of
    // the server (its key file, its sitemaps and pages). Listed last, so the
    // catalogue's own paths come first.
    svr.Route("GET", "/((?:[^/]+/)*[^/]+\\.(?:txt|xml|html))",
              [this](const HttpRequest &req, HttpResponse &res) { ServeSiteFile(req, res); });
}

} // namespace catserver
