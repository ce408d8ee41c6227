#pragma once
// The catalogue server: publishes a catalogue folder under the paths the
// program fetches, takes log entries and script uploads, and plays
// demonstration search engines on loopback.
//
// Demonstration engines (GET or POST; any further path segments, such as
// "/engine/ok/acme-search", only name the engine in its answer page):
//   /engine/ok            answers at once with a thank-you page
//   /engine/delay/<ms>    answers after <ms> milliseconds (at most
//                         ServerOptions::maxDelay)
//   /engine/never         never answers; holds the connection open until
//                         the client goes away or the server stops
//   /engine/status/<code> answers with that HTTP status (100..599)
//   /engine/drop          closes the connection without any answer
//   /engine/stream        a document that never ends
//   /engine/stall         a first line, then nothing more
//   /engine/script/<kind> a thank-you page whose script runs for ever
//                         ("busy") or asks for a person ("alert", "confirm",
//                         "prompt", "popup", "leave" for beforeunload)
//
// Every request to the log form, the upload form and the engines is
// recorded (method, path, query, decoded form fields in order, raw body,
// arrival time) and can be read back. An upload's script is recorded as its
// size and SHA-256 digest ("data_size", "data_sha256"), and left out of the
// recorded query, fields and body, since it may be megabytes long. Any other
// query, body or field value over 64 KB (a file sent to an engine) is also
// recorded as its size and digest ("body_size" and "body_sha256" in place of
// "body", and so on), so that the records stay small whatever clients send:
//   GET /_test/received   records as a JSON array, in order of arrival
//   GET /_test/requests   every other request the server saw (method, path,
//                         status, time), catalogue files included
//   GET /_test/clear      forgets both lists
//
// The IndexNow endpoint, "POST /indexnow", answers as a real one: 400 for a
// body that is not the protocol's JSON, 422 for a bad key or an address off
// the host, 403 when the key file is missing or holds something else, 429
// with Retry-After past the rate allowed, 202 the first time a key is seen
// (when asked to), else 200. It fetches the key file from the site: from the
// catalogue's "site" folder when the site is this server, which serves that
// folder at its top ("/<key>.txt", "/sitemap.xml"), otherwise over plain
// http under a deadline. Each submission is recorded as kind "indexnow".
#include "catalogue.h"
#include "formdata.h"
#include "httpserver.h"

#include <chrono>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <set>
#include <string>

namespace catserver {

struct IndexNowOptions {
    // The first submission of each host and key is answered 202 (key
    // validation pending), later ones as they deserve.
    bool pendingFirst = false;
    // At most this many submissions per window; 0: no limit.
    std::size_t rate = 0;
    std::chrono::milliseconds rateWindow{60000};
    // The longest a key file is fetched from another site.
    std::chrono::milliseconds keyFetchLimit{5000};
};

struct ServerOptions {
    std::string root;       // catalogue folder
    std::string inbox;      // where uploaded scripts are stored
    std::string recordFile; // optional JSON-lines copy of the records
    int port = 0;           // 0: any free port
    HttpLimits limits;
    // Uploads are refused (507) once this much has been stored in one run.
    std::size_t maxInboxBytes = std::size_t(512) << 20;
    // Records kept in memory for /_test/: the oldest go beyond these.
    std::size_t maxRecordBytes = std::size_t(64) << 20;
    std::size_t maxRequestEntries = 100000;
    // The longest an engine or a catalogue file waits before its answer.
    std::chrono::milliseconds maxDelay{120000};
    IndexNowOptions indexNow;
};

class CatalogueServer {
public:
    explicit CatalogueServer(ServerOptions options);
    ~CatalogueServer();

    // Binds 127.0.0.1 on the chosen port. False with error set on failure.
    bool Bind(std::string &error);
    int Port() const { return m_port; }
    std::string BaseAddress() const;
    const Catalogue &GetCatalogue() const { return m_catalogue; }

    // Serves until Stop() is called (from any thread).
    void Serve();
    void Stop();

private:
    void SetUpRoutes();
    // A "<file>.delay" beside a catalogue file holds the milliseconds to
    // wait before answering for it (slow servers in tests); the answer is
    // made when they have passed. A "<file>.trickle" holds the milliseconds
    // between the single bytes of its answer (a server that never falls
    // silent long enough to stall a client, but never finishes in time).
    void AnswerAsCatalogueSays(const std::string &relative, HttpResponse &res,
                               std::function<void(HttpResponse &)> answer);
    void ServeCatalogueFile(const std::string &relative, HttpResponse &res);
    void SendCatalogueFile(const std::string &relative, HttpResponse &res);
    // A delay from its decimal text, cut to maxDelay.
    std::chrono::milliseconds DelayOf(const std::string &text) const;
    void SendText(HttpResponse &res, const std::string &text, const std::string &contentType);
    void Record(const HttpRequest &req, const std::string &kind, const FieldList &fields,
                const std::string &extraJson = std::string());
    void RecordUpload(const HttpRequest &req, const FieldList &fields, const std::string &data,
                      const std::string &stored);
    void ListRequest(const HttpRequest &req, const HttpResponse &res);
    void HandleLog(const HttpRequest &req, HttpResponse &res);
    void HandleUpload(const HttpRequest &req, HttpResponse &res);
    void HandleEngine(const HttpRequest &req, HttpResponse &res);
    void HandleIndexNow(const HttpRequest &req, HttpResponse &res);
    void ServeSiteFile(const HttpRequest &req, HttpResponse &res);
    // The status and text of an IndexNow key file at address.
    void FetchKeyFile(const std::string &address, int &status, std::string &text, std::string &error);
    // 0 when a submission may be taken now; otherwise the milliseconds
    // until one may.
    long long IndexNowWaitMs();
    // Stores an upload in the inbox: the file name, or empty with status
    // and error set.
    std::string StoreUpload(const std::string &data, int &status, std::string &error);

    ServerOptions m_options;
    Catalogue m_catalogue;
    HttpServer m_http;
    int m_port = 0;

    std::mutex m_mutex;
    std::deque<std::string> m_received; // JSON objects
    std::size_t m_receivedBytes = 0;
    std::deque<std::string> m_requests; // JSON objects
    long long m_sequence = 0;
    long long m_uploadCount = 0;
    std::size_t m_inboxBytes = 0;
    std::FILE *m_recordOut = nullptr;
    std::deque<std::chrono::steady_clock::time_point> m_indexNowTimes; // within the rate window
    std::set<std::string> m_indexNowKeysSeen;                          // "host key"
};

} // namespace catserver
