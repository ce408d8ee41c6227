#pragma once
// A program folder for batch runs in tests: user data, category file,
// engine scripts pointing at the catalogue server, and a saved session; and
// running "korpost --batch" on it with no display.
#include "catalogue/datafiles.h"
#include "catserverfixture.h"
#include "sessions/sessionfile.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTemporaryDir>

// The JSON object a run wrote to path, or an empty one.
inline QJsonObject ReadJsonObject(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QJsonDocument::fromJson(f.readAll()).object();
}

struct BatchProcessResult {
    int exitCode = -1;
    bool crashed = false;
    QByteArray out;
    QByteArray err;
};

inline SiteData SampleSite()
{
    SiteData s;
    s.submitter = "Ann Author";
    s.email = "ann@example.com";
    s.siteTitle = QString::fromUtf8("Say \"Hi\" & <\xc3\x86r\xc3\xb8sk\xc3\xb8" "bing> caf\xc3\xa9");
    s.siteUrl = "http://garden.example/?a=1&b=2";
    s.category = "Gardening";
    s.state = "Kent";
    s.country = "United Kingdom";
    s.description = QString::fromUtf8("Roses, tulips & \"rare\" Gr\xc3\xb6\xc3\x9f" "en; 100% natural");
    s.keywords = {"roses", "tulips", "seeds", "soil"};
    return s;
}

class BatchFolder {
public:
    explicit BatchFolder(CatServerFixture &server) : m_server(server)
    {
        QDir(m_dir.path()).mkpath("data");
        QFile::copy(CatServerFixture::DemoCatalogueDir() + "/wizdata.kvx", path("wizdata.kvx"));
        WriteUserDataFile(m_dir.path(), "Created by the test", "kept@example.com", "45", "6");
        writeFile("data/sample site.sav", SessionFileBytes(SampleSite()));
    }

    QString path(const QString &relative = QString()) const
    {
        return relative.isEmpty() ? m_dir.path() : m_dir.filePath(relative);
    }
    bool writeFile(const QString &relative, const QByteArray &bytes) const
    {
        QFile f(path(relative));
        return f.open(QIODevice::WriteOnly | QIODevice::Truncate) && f.write(bytes) == bytes.size();
    }
    // An engine script in the data folder; published ones are also in the
    // server's catalogue (so the checklist names them and nothing is uploaded).
    QString addEngine(const QString &name, const QString &type, const QString &enginePath, const QString &method,
                      const QStringList &fields, bool published = true) const
    {
        const QString fileName = name.toLower().remove(' ') + ".edt";
        const QByteArray text = CatServerFixture::ScriptText(name, type, m_server.url(enginePath), method, fields);
        writeFile("data/" + fileName, text);
        if (published)
            m_server.writeCatalogueFile("engs/" + fileName, text);
        return path("data/" + fileName);
    }

    // An engine script whose form goes to any address (not published).
    QString addEngineAt(const QString &name, const QString &type, const QString &action, const QString &method,
                        const QStringList &fields) const
    {
        const QString fileName = name.toLower().remove(' ') + ".edt";
        writeFile("data/" + fileName, CatServerFixture::ScriptText(name, type, action, method, fields));
        return path("data/" + fileName);
    }

    // Prepares "korpost" (with the arguments as given) to run in the
    // folder without a display; the caller starts it.
    void prepare(QProcess &p) const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(name);
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(path());
        p.setProgram(program());
    }
    QStringList batchArguments(const QStringList &arguments) const
    {
        return QStringList{"--batch", "--server", m_server.baseUrl()} + arguments;
    }

    // Runs "korpost --batch" in the folder, without a display.
    BatchProcessResult runBatch(const QStringList &arguments, int timeoutMs = 60000) const
    {
        QProcess p;
        prepare(p);
        p.setArguments(batchArguments(arguments));
        return finish(p, timeoutMs);
    }

    // Waits for a started process and collects what it wrote.
    static BatchProcessResult finish(QProcess &p, int timeoutMs = 60000)
    {
        if (p.state() == QProcess::NotRunning)
            p.start();
        BatchProcessResult r;
        if (!p.waitForFinished(timeoutMs)) {
            p.kill();
            p.waitForFinished();
            r.crashed = true;
        }
        r.crashed = r.crashed || p.exitStatus() != QProcess::NormalExit;
        r.exitCode = p.exitCode();
        r.out = p.readAllStandardOutput();
        r.err = p.readAllStandardError();
        return r;
    }

    static QString program() { return qEnvironmentVariable("KORPOST_TEST_BINARY_DIR") + "/app/korpost"; }

private:
    CatServerFixture &m_server;
    QTemporaryDir m_dir;
};
