/*
 * Runs the catalogue server as a child process over a private temporary folder and reads back what
 * it recorded. start() launches it with port 0 and a port file, waits for its "serving " line and
 * reads the port it chose; baseUrl(), url() and allRequests() depend on that port, which stop()
 * resets to 0. The server appends one JSON record per line to records.jsonl, which received()
 * parses from the line after those counted by clearReceived(). ScriptText() and
 * writeCatalogueFile() prepare the scripts and files the server publishes.
 */
#include "catserverfixture.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>

#ifndef KORPOST_CATSERVER_BINARY
// The build may define the program's path; KORPOST_CATSERVER in the environment overrides it at
// run time.
#define KORPOST_CATSERVER_BINARY "korpost-catserver"
#endif
#ifndef KORPOST_SOURCE_DIR
#define KORPOST_SOURCE_DIR "."
#endif

// Returns the first field of that name; an absent field and an empty value both give an empty
// string, which hasField() tells apart.
QString ReceivedRequest::field(const QString &name) const
{
    for (const auto &f : fields)
        if (f.first == name)
            return f.second;
    return {};
}

bool ReceivedRequest::hasField(const QString &name) const
{
    for (const auto &f : fields)
        if (f.first == name)
            return true;
    return false;
}

// Checks the size first, then the lowercase hex SHA-256; a request that was not an upload keeps
// dataSize -1 and so never matches.
bool ReceivedRequest::dataIs(const QByteArray &bytes) const
{
    return dataSize == bytes.size()
        && dataSha256 == QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// The server publishes catalogue/ unless setCatalogueDir() names another folder, and stores
// uploads in inbox/.
CatServerFixture::CatServerFixture()
{
    QDir(m_temp.path()).mkpath("catalogue/engs");
    QDir(m_temp.path()).mkpath("inbox");
    m_catalogueDir = m_temp.filePath("catalogue");
}

CatServerFixture::~CatServerFixture()
{
    stop();
}

QString CatServerFixture::DemoCatalogueDir()
{
    const QByteArray fromEnv = qgetenv("KORPOST_TEST_SOURCE_DIR");
    const QString source = fromEnv.isEmpty() ? QString::fromUtf8(KORPOST_SOURCE_DIR) : QString::fromLocal8Bit(fromEnv);
    return QDir(source).filePath("tools/demo/catalogue");
}

QString CatServerFixture::ServerProgram()
{
    const QByteArray override = qgetenv("KORPOST_CATSERVER");
    return override.isEmpty() ? QString::fromUtf8(KORPOST_CATSERVER_BINARY) : QString::fromLocal8Bit(override);
}

QString CatServerFixture::inboxDir() const
{
    return m_temp.filePath("inbox");
}

bool CatServerFixture::start(QString *error)
{
    // Every failure path stops the half-started process, so no server outlives a failed start.
    auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        stop();
        return false;
    };
    stop();
    const QString program = ServerProgram();
    const QString portFile = m_temp.filePath("port");
    // Removing the old port file and record log keeps a previous run's port or records from being
    // read; the skip count restarts with the new log.
    QFile::remove(portFile);
    QFile::remove(m_temp.filePath("records.jsonl"));
    m_skipRecords = 0;

    m_process = std::make_unique<QProcess>();
    m_process->setProcessChannelMode(QProcess::SeparateChannels);
    m_process->setReadChannel(QProcess::StandardOutput);
    m_process->start(program, QStringList{"--root", m_catalogueDir, "--port", "0", "--port-file", portFile, "--inbox",
                                          inboxDir(), "--record", m_temp.filePath("records.jsonl")}
                                  + m_serverArguments);
    if (!m_process->waitForStarted(10000))
        return fail("cannot start " + program + ": " + m_process->errorString());

    // The server prints its address once it listens.
    QDeadlineTimer deadline(15000);
    QByteArray out;
    while (!out.contains("serving ")) {
        if (m_process->state() != QProcess::Running || deadline.hasExpired())
            return fail("the catalogue server did not come up: " + QString::fromLocal8Bit(out)
                        + QString::fromLocal8Bit(m_process->readAllStandardError()));
        // The wait is clamped to at least 1 ms, so an expired deadline's remaining time of 0 is
        // never passed; the loop top then reports the timeout.
        m_process->waitForReadyRead(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
        out += m_process->readAllStandardOutput();
    }
    QFile pf(portFile);
    if (!pf.open(QIODevice::ReadOnly))
        return fail("the catalogue server wrote no port file");
    // Text that is not a number converts to 0, which the check below reports as a bad port file.
    m_port = QString::fromLatin1(pf.readAll()).trimmed().toInt();
    if (m_port <= 0)
        return fail("the catalogue server wrote a bad port file");
    return true;
}

void CatServerFixture::stop()
{
    // Terminate gets 5 s before kill; the port is reset even when no process existed, so baseUrl()
    // then names port 0.
    if (m_process) {
        if (m_process->state() != QProcess::NotRunning) {
            m_process->terminate();
            if (!m_process->waitForFinished(5000)) {
                m_process->kill();
                m_process->waitForFinished(2000);
            }
        }
        m_process.reset();
    }
    m_port = 0;
}

bool CatServerFixture::isRunning() const
{
    return m_process && m_process->state() == QProcess::Running;
}

qint64 CatServerFixture::processId() const
{
    return isRunning() ? m_process->processId() : 0;
}

QString CatServerFixture::baseUrl() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

QString CatServerFixture::url(const QString &path) const
{
    return baseUrl() + path;
}

QList<ReceivedRequest> CatServerFixture::received(const QString &kind) const
{
    QList<ReceivedRequest> list;
    QFile file(m_temp.filePath("records.jsonl"));
    if (!file.open(QIODevice::ReadOnly))
        return list;
    const QByteArray all = file.readAll();
    // A file holding "r1\nr2\npart" splits into three pieces, of which r1 and r2 are read and the
    // unfinished part waits for a later call.
    const QList<QByteArray> lines = all.split('\n');
    // The last piece is unfinished (or empty): only whole lines count.
    for (int i = m_skipRecords; i < lines.size() - 1; ++i) {
        const QJsonObject o = QJsonDocument::fromJson(lines[i]).object();
        ReceivedRequest r;
        r.seq = o.value("seq").toInt();
        r.time = o.value("time").toDouble();
        r.kind = o.value("kind").toString();
        r.method = o.value("method").toString();
        r.path = o.value("path").toString();
        r.query = o.value("query").toString();
        r.body = o.value("body").toString().toUtf8();
        r.contentType = o.value("contentType").toString();
        r.inboxFile = o.value("inbox_file").toString();
        r.dataSize = o.contains("data_size") ? o.value("data_size").toInteger() : -1;
        r.dataSha256 = o.value("data_sha256").toString();
        r.bodySize = o.contains("body_size") ? o.value("body_size").toInteger() : -1;
        r.bodySha256 = o.value("body_sha256").toString();
        for (const auto &value : o.value("fields").toArray()) {
            const QJsonObject f = value.toObject();
            const QString name = f.value("name").toString();
            r.fields.append({name, f.value("value").toString()});
            // A digested field stays in fields too, so field() and hasField() still find its name,
            // with the value the record holds.
            if (f.contains("value_sha256"))
                r.digestedFields.append({name, f.value("value_size").toInteger(), f.value("value_sha256").toString()});
        }
        if (kind.isEmpty() || r.kind == kind)
            list.append(r);
    }
    return list;
}

// The record log is left in place; received() later skips as many lines as it held now, and if it
// cannot be read the earlier count stays.
void CatServerFixture::clearReceived()
{
    QFile file(m_temp.filePath("records.jsonl"));
    if (file.open(QIODevice::ReadOnly))
        m_skipRecords = static_cast<int>(file.readAll().count('\n'));
}

QJsonArray CatServerFixture::allRequests() const
{
    // A plain blocking request, so that it works with or without an event loop.
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), static_cast<quint16>(m_port));
    if (!socket.waitForConnected(5000))
        return {};
    // HTTP/1.0 lets the server close the connection after its answer, which ends the read loop;
    // five seconds of silence end it too.
    socket.write("GET /_test/requests HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray answer;
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(5000))
        answer += socket.readAll();
    answer += socket.readAll();
    // The body starts after the blank line that ends the headers; a failed connection, a missing
    // blank line or a body that is not a JSON array all give an empty array.
    const qsizetype body = answer.indexOf("\r\n\r\n");
    if (body < 0)
        return {};
    return QJsonDocument::fromJson(answer.mid(body + 4)).array();
}

bool CatServerFixture::writeCatalogueFile(const QString &relative, const QByteArray &bytes) const
{
    const QString path = QDir(m_catalogueDir).filePath(relative);
    // Parent folders of a nested path such as engs/acme.edt are made first; the result is true
    // only when every byte was written.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(bytes) == bytes.size();
}

QByteArray CatServerFixture::ScriptText(const QString &engineName, const QString &type, const QString &action,
                                        const QString &method, const QStringList &fieldLines, bool withEof)
{
    // The header lines come first and fieldLines follow [FIELD INFO]; with withEof false the [EOF]
    // line is left out, and every line, the last included, ends in CR LF.
    QStringList lines{"Korvane Wizard Data File", "Version 2", "Name:" + engineName, "Type:" + type,
                      "Added by the test", "[ENGINE INFO]", "Submission form", "URL=" + action,
                      "METHOD=" + method, "[FIELD INFO]"};
    lines += fieldLines;
    if (withEof)
        lines << "[EOF]";
    return (lines.join("\r\n") + "\r\n").toUtf8();
}
