// A real run: browser views post the pages to demonstration engines of the
// catalogue server, which records what arrived.
#include "enginelistentry.h"
#include "catserverfixture.h"
#include "htmlview/useragent.h"
#include "htmlview/htmlviewfactory.h"
#include "htmlview/webengineenv.h"
#include "run/runwindow.h"
#include "run/runprocedure.h"
#include "run/submitpage.h"
#include "ui/messages.h"
#include "state/programstate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScopeGuard>
#include <QTimer>
#include <QtTest>

namespace {
const QString kTitle = QString::fromUtf8("Say \"Hi\" & <Ærøskøbing> café");
const QString kDescription = QString::fromUtf8("Roses, tulips & \"rare\" Größen; 100% natural");
} // namespace

class RunIntegrationTest : public QObject {
    Q_OBJECT
    CatServerFixture m_server;
    QTemporaryDir m_appDir;

    // Writes a script into the program's data folder and, when published,
    // into the server's catalogue too (so the checklist names it).
    void writeScript(RunInput &in, const QString &name, const QString &action, const QString &method,
                     const QStringList &fields, bool published = true)
    {
        const QString fileName = name.toLower().remove(' ') + ".edt";
        const QString path = m_appDir.filePath("data/" + fileName);
        const QByteArray text = CatServerFixture::ScriptText(name, "SPIDER", action, method, fields);
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(text);
        if (published)
            QVERIFY(m_server.writeCatalogueFile("engs/" + fileName, text));
        in.engines.push_back(ListEntry(name, true));
        in.catalogue.append({name, "SPIDER", path});
    }

    void setUpRun(RunInput &in)
    {
        resetProgramState();
        ProgramState &s = programState();
        s.AppDir = m_appDir.path();
        s.AppTitle = "Korvane Postrider V2.01d";
        s.MakerServer = m_server.baseUrl();
        s.MakerContact = "maker@korvane.example";
        s.CategoryRefreshSeconds = 5;
        s.ChecklistSeconds = 5;
        SiteData &info = in.site;
        info.submitter = "Ann Author";
        info.email = "ann@example.com";
        info.siteTitle = kTitle;
        info.siteUrl = "http://garden.example/?a=1&b=2";
        info.category = "Gardening";
        info.state = "Kent";
        info.country = "United Kingdom";
        info.description = kDescription;
        info.keywords = {"roses", "tulips", "seeds", "soil"};
        m_server.clearReceived();
    }

    // With KORPOST_REQUEST_DUMP set, appends what the server received (raw
    // bodies, the server's port masked) to that file, so that the bytes a
    // run posts can be compared across changes of the program.
    void dumpReceived() const
    {
        const QByteArray dumpPath = qgetenv("KORPOST_REQUEST_DUMP");
        if (dumpPath.isEmpty())
            return;
        QFile out(QString::fromLocal8Bit(dumpPath));
        if (!out.open(QIODevice::Append))
            return;
        const QByteArray port = QByteArray::number(m_server.port());
        out.write("== " + QByteArray(QTest::currentTestFunction()) + "\n");
        for (const ReceivedRequest &r : m_server.received()) {
            QByteArray body = r.body;
            body.replace(":" + port, ":PORT").replace("%3A" + port, "%3APORT");
            out.write(r.kind.toUtf8() + ' ' + r.method.toUtf8() + ' ' + r.path.toUtf8() + ' '
                      + r.query.toUtf8() + " body " + QByteArray::number(body.size()) + "\n" + body + "\n");
        }
    }

    static TimeLimits testLimits(qint64 localPageMs = 20000)
    {
        TimeLimits limits;
        limits.serverWaitMs = 2500;
        limits.feedbackWaitMs = 2000;
        limits.replyShowDelayMs = 2000;
        limits.localPageMs = localPageMs;
        return limits;
    }

    ReportData runForm(const RunInput &in, const TimeLimits &limits = testLimits())
    {
        RunWindow form(in, [](QWidget *parent) { return CreateBrowserView(parent); });
        form.setFetchViewFactory([](QObject *parent) { return CreateFetchView(parent, BrowserIdentity()); });
        form.run().submitter().setLimits(limits);
        ReportData report;
        form.setReportOpener([&](const ReportData &d) { report = d; });
        form.Load();
        return report;
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(m_server.start(&error), qPrintable(error));
        QVERIFY(QDir(m_appDir.path()).mkpath("data"));
    }

    void wholeRunAgainstTheServer()
    {
        RunInput in;
        setUpRun(in);
        const SiteData &info = in.site;
        const QStringList fields = {"text,title,%SITENAME%", "area,description,%SITEDES%", "hidden,url,%URL%",
                                    "select,category,%CAT%", "radio,kind,free", "text,keys,%ALLKEYS%"};
        writeScript(in, "Alpha Now", m_server.url("/engine/ok/alpha"), "POST", fields);
        writeScript(in, "Bravo Late", m_server.url("/engine/delay/700/bravo"), "GET", fields);
        writeScript(in, "Charlie Never", m_server.url("/engine/never/charlie"), "POST", {"text,x,1"});
        writeScript(in, "Delta Error", m_server.url("/engine/status/500/delta"), "POST", {"text,x,1"});
        writeScript(in, "Echo Drop", m_server.url("/engine/drop/echo"), "POST", {"text,x,1"});

        ScriptedMessages msgs;
        const ReportData report = runForm(in);
        QVERIFY(msgs.shown.isEmpty());
        dumpReceived();

        const QList<ReceivedRequest> got = m_server.received();
        QVERIFY(got.size() >= 6);
        // The log entry comes first, with the values exactly as typed.
        QCOMPARE(got[0].kind, QString("log"));
        QCOMPARE(got[0].method, QString("POST"));
        QCOMPARE(got[0].field("realname"), kTitle);
        QCOMPARE(got[0].field("username"), QString("ann@example.com"));
        QCOMPARE(got[0].field("url"), info.siteUrl);
        QCOMPARE(got[0].field("country"), QString("United Kingdom"));
        QCOMPARE(got[0].field("comments"), QString("\"Korvane Postrider V2.01d\""));

        // Then the engines in the order of the list.
        QStringList order;
        for (const ReceivedRequest &r : got.mid(1))
            if (order.isEmpty() || order.last() != r.path)
                order << r.path;
        QCOMPARE(order, (QStringList{"/engine/ok/alpha", "/engine/delay/700/bravo", "/engine/never/charlie",
                                     "/engine/status/500/delta", "/engine/drop/echo"}));
        for (int i : {1, 2}) {
            const ReceivedRequest &r = got[i];
            QCOMPARE(r.method, QString(i == 1 ? "POST" : "GET"));
            QCOMPARE(r.field("title"), kTitle);
            QCOMPARE(r.field("description"), kDescription);
            QCOMPARE(r.field("url"), info.siteUrl);
            QCOMPARE(r.field("category"), QString("Gardening"));
            QCOMPARE(r.field("kind"), QString("free"));
            QCOMPARE(r.field("keys"), QString("roses, tulips, seeds, soil"));
        }

        // The report tells what really happened.
        QCOMPARE(report.entries.size(), 5);
        const bool success[] = {true, true, false, false, false};
        const QStringList notes = {"", "", "no answer in time", "HTTP status 500", "connection failed"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(report.entries[i].success, success[i]);
            QCOMPARE(report.entries[i].note, notes[i]);
        }
        QVERIFY(QDir(m_appDir.path()).entryList({"tmp*.htm"}).isEmpty());
        QVERIFY(m_server.received("upload").isEmpty()); // the maker has every script
    }

    // Answer pages whose scripts never end, ask for a person or open a
    // window cannot hold the run: it goes on to the next engine and reaches
    // the report within its limits.
    void answerPagesCannotHoldTheRun()
    {
        RunInput in;
        setUpRun(in);
        for (const char *kind : {"busy", "alert", "confirm", "prompt", "popup", "leave"})
            writeScript(in, QStringLiteral("Page %1").arg(kind), m_server.url(QStringLiteral("/engine/script/%1").arg(kind)),
                        "POST", {"text,x,1"});
        writeScript(in, "Last Engine", m_server.url("/engine/ok/last"), "POST", {"text,x,1"});
        ScriptedMessages msgs;
        QElapsedTimer t;
        t.start();
        const ReportData report = runForm(in, testLimits(3000));
        QVERIFY(msgs.shown.isEmpty());
        QVERIFY2(t.elapsed() < 60000, qPrintable(QString::number(t.elapsed())));
        const QList<ReceivedRequest> got = m_server.received("engine");
        QVERIFY(!got.isEmpty());
        QCOMPARE(got.last().path, QString("/engine/ok/last"));
        QCOMPARE(report.entries.size(), 7);
        // Every answer came within the limits; what its scripts did after
        // that is not the engine's answer. A page process stuck in an
        // endless script is replaced, not waited for.
        for (const ReportEntry &e : report.entries)
            QVERIFY2(e.success || e.note == "page did not respond", qPrintable(e.text + ": " + e.note));
        QVERIFY(report.entries.last().success);
        // Nothing was fetched that the run did not ask for.
        for (const QJsonValue &r : m_server.allRequests())
            QVERIFY2(!r.toObject().value("path").toString().contains("favicon"),
                     qPrintable(r.toObject().value("path").toString()));
    }

    // Answer pages that loop in script for ever, before or after they have
    // loaded: each looping engine is judged by its own server's answer and
    // costs no more than its limits; the engine after it is posted (the
    // server sees it) and judged on its own; the run reaches its report.
    void loopingAnswerPagesAreEndedWithTheirEngine()
    {
        RunInput in;
        setUpRun(in);
        const QStringList hostile = {"loop", "alertloop", "busy"};
        for (const QString &kind : hostile) {
            writeScript(in, "Hung " + kind, m_server.url("/engine/script/" + kind + "/hung-" + kind), "POST",
                        {"text,x,1"});
            writeScript(in, "After " + kind, m_server.url("/engine/ok/after-" + kind), "POST", {"text,x,1"});
        }
        ScriptedMessages msgs;
        TimeLimits limits;
        limits.serverWaitMs = 2500;
        limits.feedbackWaitMs = 1000;
        limits.replyShowDelayMs = 500;
        limits.pageAnswerMs = 1000;
        // Far above what a hung page may cost: the run must not need it.
        limits.localPageMs = 60000;
        QElapsedTimer t;
        t.start();
        const ReportData report = runForm(in, limits);
        QVERIFY(msgs.shown.isEmpty());

        QStringList posted;
        for (const ReceivedRequest &r : m_server.received("engine"))
            posted << r.path;
        QStringList expected;
        for (const QString &kind : hostile)
            expected << "/engine/script/" + kind + "/hung-" + kind << "/engine/ok/after-" + kind;
        QCOMPARE(posted, expected);
        QCOMPARE(report.entries.size(), expected.size());
        for (const ReportEntry &e : report.entries)
            QVERIFY2(e.success, qPrintable(e.text + ": " + e.note));
        // A hung engine costs its feedback wait, two questions to its page
        // process and the process's replacement; never the local page's
        // limit. (The margin is for a loaded machine.)
        const QList<ReceivedRequest> got = m_server.received("engine");
        const double bound = (limits.feedbackWaitMs + 2 * limits.pageAnswerMs + 10000) / 1000.0;
        for (int i = 0; i + 1 < got.size(); i += 2) {
            const double gap = got[i + 1].time - got[i].time;
            QVERIFY2(gap < bound, qPrintable(got[i].path + QString(" took %1 s").arg(gap)));
        }
        QVERIFY2(t.elapsed() < 50000, qPrintable(QString::number(t.elapsed())));
    }

    // "Skip to next ->" answered Yes at many moments of a post to an engine
    // that never answers (while its page loads, as the form goes, while
    // the server holds the request): the next engine is always posted and
    // judged on its own.
    void skipAtAnyMomentOfAPost()
    {
        RunInput in;
        setUpRun(in);
        QWidget host;
        host.resize(500, 300);
        host.show();
        HtmlView *view = CreateBrowserView(&host);
        view->setUnattended(true);
        RunScreen screen;
        PageSubmitter submitter(view, screen, {});
        TimeLimits limits = testLimits();
        limits.serverWaitMs = 5000;
        limits.feedbackWaitMs = 300;
        limits.replyShowDelayMs = 100;
        submitter.setLimits(limits);
        // Yes to every question, after a moment with the question on
        // screen, as a person answers it (the program's events go on).
        struct SlowYes : MessageService {
            int asked = 0;
            int show(const QString &, int, const QString &, QWidget *) override
            {
                ++asked;
                QTest::qWait(150 + 100 * (asked % 3));
                return MsgYes;
            }
        } msgs;
        setMessageService(&msgs);
        const auto restoreMessages = qScopeGuard([] { setMessageService(nullptr); });
        const QString pagePath = m_appDir.filePath("tmp5.htm");
        const auto post = [&](const QString &action) {
            QFile page(pagePath);
            if (!page.open(QIODevice::WriteOnly | QIODevice::Truncate))
                return EngineOutcome{};
            page.write("<html><body><form method=\"POST\" action=\"" + action.toUtf8()
                       + "\"><input type=text name=x value=1></form></body></html>\r\n");
            page.close();
            return submitter.SubmitPage({FileUrlForPath(pagePath), "Engine", "http://garden.example/"});
        };
        const QList<int> moments = {0, 5, 15, 30, 50, 80, 120, 180, 250, 400, 700};
        for (int ms : moments) {
            QTimer::singleShot(ms, &submitter, [&] { submitter.requestSkip(); });
            const EngineOutcome skipped = post(m_server.url(QString("/engine/never/skipped-%1").arg(ms)));
            QCOMPARE(int(skipped.kind), int(EngineOutcome::Skipped));
            const EngineOutcome next = post(m_server.url(QString("/engine/ok/next-%1").arg(ms)));
            QVERIFY2(next.succeeded(), qPrintable(QString("after a skip at %1 ms: %2").arg(ms).arg(next.note())));
        }
        QStringList posted;
        for (const ReceivedRequest &r : m_server.received("engine"))
            if (r.path.startsWith("/engine/ok/"))
                posted << r.path;
        QStringList expected;
        for (int ms : moments)
            expected << QString("/engine/ok/next-%1").arg(ms);
        QCOMPARE(posted, expected);
        QCOMPARE(msgs.asked, moments.size());
    }

    void refreshesTheCategoryFileAndSendsNewScripts()
    {
        RunInput in;
        setUpRun(in);
        const QByteArray categories = "Korvane Wizard categories\r\ncats\r\nArts\r\nGardening\r\nendcats\r\n";
        QVERIFY(m_server.writeCatalogueFile("wizdata.kvx", categories));
        writeScript(in, "Known Engine", m_server.url("/engine/ok/known"), "POST", {"text,x,1"});
        writeScript(in, "My Own Engine", m_server.url("/engine/ok/mine"), "POST",
                    {"text,x,1", "area,note,</TEXTAREA><b>&amp;</b>"}, false);
        ScriptedMessages msgs;
        const ReportData report = runForm(in);
        QVERIFY(msgs.shown.isEmpty());
        dumpReceived();

        QFile local(m_appDir.filePath("wizdata.kvx"));
        QVERIFY(local.open(QIODevice::ReadOnly));
        QCOMPARE(local.readAll(), categories); // as the server sent it

        const QList<ReceivedRequest> got = m_server.received();
        QVERIFY(got.size() >= 4);
        QCOMPARE(got[0].kind, QString("upload"));
        QCOMPARE(got[0].field("email"), QString("ann@example.com"));
        QCOMPARE(got[0].field("recipient"), QString("maker@korvane.example"));
        QCOMPARE(got[0].field("subject"), QString("New Wizard Data File"));
        QFile script(m_appDir.filePath("data/myownengine.edt"));
        QVERIFY(script.open(QIODevice::ReadOnly));
        QVERIFY(got[0].dataIs(script.readAll()));
        QCOMPARE(got[1].kind, QString("log"));
        QCOMPARE(got[2].path, QString("/engine/ok/known"));
        QCOMPARE(got[3].path, QString("/engine/ok/mine"));
        QCOMPARE(report.entries.size(), 2);
        QVERIFY(report.entries[0].success && report.entries[1].success);
    }
};

int main(int argc, char **argv)
{
    PrepareWebEngineEnvironment();
    QApplication app(argc, argv);
    RunIntegrationTest t;
    return QTest::qExec(&t, argc, argv);
}
#include "run_integration_test.moc"
