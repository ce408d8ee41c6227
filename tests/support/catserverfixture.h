#pragma once
// Starts the catalogue server (korpost-catserver) for a test on a free
// loopback port, and reads back what it received.
//
// The server publishes a catalogue folder (by default an empty temporary
// one that the test fills: wizdata.kvx, mansub.dat, engs/<name>.edt,
// ad1.html, ad2.html, pages/<file>) under the program's server paths, and
// plays demonstration engines; use these as action addresses:
//   /engine/ok            answers at once (200, a thank-you page)
//   /engine/delay/<ms>    answers after <ms> milliseconds, e.g. /engine/delay/300
//   /engine/never         never answers; the connection stays open until
//                         the client leaves or the server stops
//   /engine/status/<code> answers with that HTTP status, e.g. /engine/status/500
//   /engine/drop          closes the connection without an answer
//   /engine/script/<kind> answers at once with a page whose script does <kind>:
//                         busy (an endless loop after loading), loop (an
//                         endless loop before the page has loaded), alertloop
//                         (alert() in an endless loop), alert, confirm, prompt,
//                         popup, leave (asks before the page is left)
// Any further segments only name the engine: /engine/ok/acme, /engine/delay/300/slowpoke.
// POST /indexnow is an IndexNow endpoint (recorded as kind "indexnow", with
// the fields host, key, keyLocation, urls (their count) and answer (the
// status)); it looks for the key file in the catalogue's "site" folder,
// which the server serves at its top (/<key>.txt, /sitemap.xml). See
// korpost-catserver --help for its options.
// Note that a browser may send a request again after a dropped connection,
// so /engine/drop can be recorded more than once for one post.
//
// Beside a catalogue file, "<file>.delay" holds the milliseconds to wait
// before answering for it, and "<file>.trickle" the milliseconds between
// the single bytes of its answer.
//
// Served texts have "@SERVER@" replaced by baseUrl(), so scripts can name
// their action as "@SERVER@/engine/ok".
#include <QByteArray>
#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <memory>

class QProcess;

struct ReceivedRequest {
    int seq = 0;
    double time = 0;      // arrival, seconds since the epoch
    QString kind;         // "log", "upload", "engine" or "indexnow"
    QString method;       // "GET" or "POST"
    QString path;         // decoded path, without the query
    QString query;        // raw query string
    QList<QPair<QString, QString>> fields; // decoded form fields, in the order sent
    QByteArray body;      // raw request body (not recorded for uploads)
    QString contentType;  // the request's Content-Type header
    // Uploads: the file name stored in the inbox, and the size and SHA-256
    // digest (lowercase hex) of the "data" field, which is itself left out
    // of fields and query.
    QString inboxFile;
    qint64 dataSize = -1;
    QString dataSha256;
    // A body or field value too long to record whole: its size and digest
    // (the body is then empty, and the field's value empty in fields).
    // Uploads always give the body's size, and never the body.
    qint64 bodySize = -1;
    QString bodySha256;
    struct DigestedValue {
        QString name;
        qint64 size = 0;
        QString sha256;
    };
    QList<DigestedValue> digestedFields;

    // Value of the first field of that name (empty when absent).
    QString field(const QString &name) const;
    bool hasField(const QString &name) const;
    // Whether an upload's data field held exactly these bytes.
    bool dataIs(const QByteArray &bytes) const;
};

class CatServerFixture {
public:
    CatServerFixture();
    ~CatServerFixture();
    CatServerFixture(const CatServerFixture &) = delete;
    CatServerFixture &operator=(const CatServerFixture &) = delete;

    // The catalogue folder the server publishes; files may be written or
    // changed at any time (each request reads them afresh).
    QString catalogueDir() const { return m_catalogueDir; }
    // Publishes another folder instead (call before start()).
    void setCatalogueDir(const QString &dir) { m_catalogueDir = dir; }
    // The sample catalogue of the source tree.
    static QString DemoCatalogueDir();
    // The server program that start() runs.
    static QString ServerProgram();
    QString inboxDir() const;

    // Further command-line options for the server, such as short limits
    // (call before start()).
    void setServerArguments(const QStringList &arguments) { m_serverArguments = arguments; }
    // Starts the server and waits (up to 15 s) until it accepts requests.
    bool start(QString *error = nullptr);
    // Stops it (also done by the destructor).
    void stop();
    bool isRunning() const;
    qint64 processId() const;

    int port() const { return m_port; }
    QString baseUrl() const;                  // "http://127.0.0.1:<port>"
    QString url(const QString &path) const;   // baseUrl() + path

    // Records of the log, upload and engine requests received so far (after
    // the last clearReceived()), in order of arrival; kind filters them.
    QList<ReceivedRequest> received(const QString &kind = QString()) const;
    void clearReceived();
    // Every request the server has seen since it started or was cleared
    // (catalogue files included, its own /_test/ reads left out), in order:
    // {"method", "path", "status", "time"}.
    QJsonArray allRequests() const;

    // Writes a file into the catalogue folder (relative path, folders made).
    bool writeCatalogueFile(const QString &relative, const QByteArray &bytes) const;

    // The text of an engine script in the program's format, CR LF lines.
    // fieldLines are "kind,name,value" lines; action is the full address.
    static QByteArray ScriptText(const QString &engineName, const QString &type, const QString &action,
                                 const QString &method, const QStringList &fieldLines, bool withEof = true);

private:
    QTemporaryDir m_temp;
    QString m_catalogueDir;
    QStringList m_serverArguments;
    std::unique_ptr<QProcess> m_process;
    int m_port = 0;
    int m_skipRecords = 0;
};
