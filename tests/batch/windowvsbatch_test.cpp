// The same scripts and site data posted by a run in the window (browser
// views) and by "korpost --batch" (network layer): the catalogue server
// must receive the same log entry, script uploads and engine posts, and
// the submission ledger must hold the same rows for both runs.
#include "enginelistentry.h"
#include "submission/formrequest.h"
#include "answerserver.h"
#include "batchfolder.h"
#include "run/viewfetch.h"
#include "submission/documentfetch.h"
#include "htmlview/useragent.h"
#include "htmlview/htmlviewfactory.h"
#include "htmlview/webengineenv.h"
#include "ledger/ledger.h"
#include "run/runledger.h"
#include "run/runprocedure.h"
#include "run/runwindow.h"
#include "state/programstate.h"
#include "ui/messages.h"

#include <QApplication>
#include <QImage>
#include <QMap>
#include <QTest>

#include <algorithm>

namespace {

// What arrived, keyed by kind and path; the engines are posted in parallel
// by the batch run, so the order of arrival is not compared.
QMap<QString, QStringList> ByKindAndPath(const QList<ReceivedRequest> &received)
{
    QMap<QString, QStringList> out;
    for (const ReceivedRequest &r : received) {
        QByteArray body = r.body;
        if (r.contentType.startsWith("multipart/"))
            body = BodyWithBoundary(body, r.contentType.toLatin1(), "BOUNDARY");
        // The network layer writes "~" in an address where the browser
        // writes %7E: the same address.
        out[r.kind + ' ' + r.path] << r.method + ' ' + QString(r.query).replace("%7E", "~") + '\n'
                + r.contentType.section(';', 0, 0) + '\n' + QString::fromUtf8(body) + '\n' + r.dataSha256;
    }
    return out;
}

// The request line and headers of the request with that method, without
// the ones about the connection itself, in the order sent.
QStringList HeadLines(const QList<QByteArray> &heads, const QByteArray &method)
{
    for (const QByteArray &head : heads) {
        if (!head.startsWith(method + ' '))
            continue;
        QStringList lines;
        for (const QByteArray &line : head.split('\n')) {
            const QString text = QString::fromLatin1(line.trimmed());
            if (!text.startsWith("Host:") && !text.startsWith("Connection:") && !text.startsWith("Content-Length:"))
                lines << text;
        }
        return lines;
    }
    return {};
}

// A judged engine as both runs must record it: everything but the times,
// the row's own numbers and the evidence, which differs by nature (a
// window run keeps a screenshot, the batch run the answer's headers).
QStringList ComparableRow(LedgerSubmission s)
{
    return {QString::number(s.position),
            s.engineName,
            s.engineType,
            EngineKindName(s.kind),
            s.postedTo.replace("%7E", "~"),
            s.method,
            s.outcome,
            VerdictName(s.verdict),
            s.reason,
            QString::number(s.httpStatus),
            s.finalAddress.replace("%7E", "~")};
}

} // namespace

class TestWindowVsBatch : public QObject {
    Q_OBJECT

    CatServerFixture server;

    // The window's fields as loading the saved session fills them.
    static SiteData sessionSite(const BatchFolder &folder)
    {
        QFile session(folder.path("data/sample site.sav"));
        session.open(QIODevice::ReadOnly);
        const LoadedSession loaded = ParseSessionText(QString::fromUtf8(session.readAll()));
        SiteData site;
        site.submitter = *loaded.submitter;
        site.email = *loaded.email;
        site.siteTitle = *loaded.siteTitle;
        site.siteUrl = *loaded.siteUrl;
        site.category = *loaded.category;
        site.state = *loaded.state;
        site.country = *loaded.country;
        site.description = *loaded.description;
        for (int i = 0; i < 4; ++i)
            site.keywords[i] = *loaded.keywords[i];
        return site;
    }

    // With a ledger, the run is recorded in it as the program records it.
    void runInWindow(const BatchFolder &folder, const RunInput &in, Ledger *ledger = nullptr)
    {
        resetProgramState();
        ProgramState &s = programState();
        s.AppDir = folder.path();
        s.AppTitle = "Korvane Postrider V2.01d";
        s.MakerServer = server.baseUrl();
        s.MakerContact = "maker@korvane.example";
        s.CategoryRefreshSeconds = 5;
        s.ChecklistSeconds = 5;
        ScriptedMessages msgs;
        RunWindow form(in, [](QWidget *parent) { return CreateBrowserView(parent); });
        form.setFetchViewFactory([](QObject *parent) { return CreateFetchView(parent, BrowserIdentity()); });
        TimeLimits limits;
        limits.serverWaitMs = 5000;
        limits.feedbackWaitMs = 2000;
        limits.replyShowDelayMs = 0;
        form.run().submitter().setLimits(limits);
        form.setReportOpener([](const ReportData &) {});
        std::optional<WindowRunRecorder> recorder;
        if (ledger) {
            recorder.emplace(*ledger, WindowRunOptions(in), [](const QString &problem) { QFAIL(qPrintable(problem)); });
            RecordWindowRun(form, *recorder);
        }
        form.Load();
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(server.start(&error), qPrintable(error));
        QVERIFY(server.writeCatalogueFile("wizdata.kvx", [] {
            QFile f(CatServerFixture::DemoCatalogueDir() + "/wizdata.kvx");
            f.open(QIODevice::ReadOnly);
            return f.readAll();
        }()));
    }

    void sameRequestsFromWindowAndBatch()
    {
        BatchFolder folder(server);
        const QStringList fields{"text,title,%SITENAME%", "area,description,%SITEDES%", "hidden,url,%URL%",
                                 "select,category,%CAT%", "radio,kind,free", "text,keys,%ALLKEYS%",
                                 "checkbox,notify,yes", "hidden,email,%EMAIL%"};
        RunInput in;
        auto add = [&](const QString &name, const QString &path, const QString &method, bool published) {
            const QString file = folder.addEngine(name, "SPIDER", path, method, fields, published);
            in.engines.push_back(ListEntry(name, true));
            in.catalogue.append({name, "SPIDER", file});
        };
        add("Alpha Post", "/engine/ok/alpha", "POST", true);
        add("Bravo Get", "/engine/ok/bravo", "GET", true);
        add("Charlie Multipart", "/engine/ok/charlie", "POST ENCTYPE=multipart/form-data", true);
        add("Delta Unpublished", "/engine/ok/delta", "POST accept-charset=ISO-8859-1", false);

        in.site = sessionSite(folder);
        server.clearReceived();
        {
            Ledger ledger(folder.path());
            runInWindow(folder, in, &ledger);
        }
        const QList<ReceivedRequest> window = server.received();

        server.clearReceived();
        const BatchProcessResult r = folder.runBatch({"--session", "sample site", "--all", "--contact",
                                                      "maker@korvane.example"});
        QCOMPARE(r.exitCode, 0);
        const QList<ReceivedRequest> batch = server.received();

        // The upload of the script the maker lacks, the log entry, then the
        // four engines.
        QCOMPARE(window.size(), 6);
        QCOMPARE(batch.size(), 6);
        for (const auto *run : {&window, &batch}) {
            QCOMPARE((*run)[0].kind, QString("upload"));
            QCOMPARE((*run)[1].kind, QString("log"));
        }
        const auto windowRequests = ByKindAndPath(window);
        const auto batchRequests = ByKindAndPath(batch);
        QCOMPARE(batchRequests.keys(), windowRequests.keys());
        for (const QString &key : windowRequests.keys())
            QCOMPARE(batchRequests.value(key), windowRequests.value(key));

        // The ledger over the same folder: the batch run newest, then the
        // window run, with the same engines judged alike.
        Ledger ledger(folder.path());
        const QVector<LedgerRunHistory> runs = ledger.siteHistory(in.site.siteUrl);
        QCOMPARE(runs.size(), 2);
        // Each in the order of the list: the batch run judges its engines
        // in the order they answer.
        LedgerRunHistory fromBatch = runs[0], fromWindow = runs[1];
        for (LedgerRunHistory *run : {&fromBatch, &fromWindow})
            std::sort(run->submissions.begin(), run->submissions.end(),
                      [](const LedgerSubmission &a, const LedgerSubmission &b) { return a.position < b.position; });
        QCOMPARE(fromWindow.run.mode, RunMode::Window);
        QCOMPARE(fromBatch.run.mode, RunMode::Batch);
        QVERIFY(fromWindow.run.ended.isValid());
        QVERIFY(fromBatch.run.ended.isValid());
        for (const auto &[field, value] :
             std::initializer_list<std::pair<QString, QString>>{{"version", fromWindow.run.programVersion},
                                                                {"address", fromWindow.run.siteAddress},
                                                                {"site", fromWindow.run.siteKey},
                                                                {"title", fromWindow.run.siteTitle}})
            QVERIFY2(!value.isEmpty(), qPrintable(field));
        QCOMPARE(fromBatch.run.programVersion, fromWindow.run.programVersion);
        QCOMPARE(fromBatch.run.siteAddress, fromWindow.run.siteAddress);
        QCOMPARE(fromBatch.run.siteKey, fromWindow.run.siteKey);
        QCOMPARE(fromBatch.run.siteTitle, fromWindow.run.siteTitle);
        QCOMPARE(fromBatch.run.siteData, fromWindow.run.siteData);
        QCOMPARE(fromWindow.submissions.size(), 4);
        QCOMPARE(fromBatch.submissions.size(), 4);
        for (int i = 0; i < 4; ++i) {
            QCOMPARE(ComparableRow(fromBatch.submissions[i]), ComparableRow(fromWindow.submissions[i]));
            QCOMPARE(fromWindow.submissions[i].verdict, Verdict::Succeeded);
            // Each run kept its evidence: the answer, and a picture of the
            // view in the window.
            QCOMPARE(fromWindow.submissions[i].evidence.state, EvidenceState::Kept);
            QCOMPARE(fromBatch.submissions[i].evidence.state, EvidenceState::Kept);
            const EvidenceContent window = ledger.readEvidence(fromWindow.submissions[i]);
            const EvidenceContent batch = ledger.readEvidence(fromBatch.submissions[i]);
            QVERIFY(!window.answer.isEmpty());
            QVERIFY(!batch.answer.isEmpty());
            QVERIFY(QImage::fromData(window.screenshotPng, "PNG").width() > 0);
            QVERIFY(batch.screenshotPng.isEmpty());
        }
    }

    // An engine sees the same headers from both: the one User-Agent, the
    // browser's Accept, Accept-Language and, for a post, Origin.
    void sameHeadersFromWindowAndBatch()
    {
        AnswerServer answers;
        BatchFolder folder(server);
        RunInput in;
        for (const auto &[name, method] : {std::pair{"Header Post", "POST"}, std::pair{"Header Get", "GET"}}) {
            const QString file = folder.addEngineAt(name, "SPIDER", answers.url(QString("/ok/") + method), method,
                                                    {"text,title,%SITENAME%"});
            in.engines.push_back(ListEntry(name, true));
            in.catalogue.append({name, "SPIDER", file});
        }
        in.site = sessionSite(folder);
        runInWindow(folder, in);
        const QList<QByteArray> window = answers.heads();
        QCOMPARE(folder.runBatch({"--session", "sample site", "--all", "--no-refresh"}).exitCode, 0);
        const QList<QByteArray> batch = answers.heads().mid(window.size());
        QCOMPARE(window.size(), 2);
        QCOMPARE(batch.size(), 2);
        for (const QByteArray &method : {QByteArray("POST"), QByteArray("GET")}) {
            const QStringList fromWindow = HeadLines(window, method), fromBatch = HeadLines(batch, method);
            QVERIFY(!fromWindow.isEmpty());
            QCOMPARE(fromBatch, fromWindow);
        }
    }

    // The maker's documents (the category file, the checklist) are asked for
    // with the same headers too: the window's fetch view and the command
    // line's download.
    void sameHeadersForTheMakersDocuments()
    {
        AnswerServer answers;
        std::unique_ptr<HtmlView> view(CreateFetchView(nullptr, BrowserIdentity()));
        QVERIFY(FetchThroughView(view.get())(answers.url("/ok/window"), 5000));
        DownloadLimits limits;
        limits.identity = BrowserIdentity();
        QVERIFY(FetchDocumentWithin(answers.url("/ok/batch"), limits, nullptr));
        const QList<QByteArray> heads = answers.heads();
        QCOMPARE(heads.size(), 2);
        // The request lines differ in their paths; the order of headers is
        // the network layers' own.
        QStringList fromWindow = HeadLines({heads[0]}, "GET").mid(1), fromBatch = HeadLines({heads[1]}, "GET").mid(1);
        fromWindow.sort();
        fromBatch.sort();
        QVERIFY(fromWindow.contains("User-Agent: " + QString::fromLatin1(BrowserIdentity().userAgent)));
        QCOMPARE(fromBatch, fromWindow);
    }
};

int main(int argc, char **argv)
{
    PrepareWebEngineEnvironment();
    QApplication app(argc, argv);
    TestWindowVsBatch test;
    return QTest::qExec(&test, argc, argv);
}

#include "windowvsbatch_test.moc"
