// korpost-batch-bench [time] [memory] [window] [ledger]
// korpost-batch-bench folder <dir> <server address> <engines>
// time:   "korpost --batch" over 1,000 and 5,000 loopback engines that answer
//         at once, and 5,000 that answer after 5 ms, 8 and 16 at a time,
//         against curl --parallel posting the same bodies (taken from the
//         batch run's own dry-run plan) to the same server with the same
//         concurrency, each the best of three: once with curl's own few
//         headers, once with the browser's headers the batch run sends.
//         Target: at most 1.0 times. Beside each: the processor time of
//         each client and of the server while it answered that client.
// memory: peak memory of a batch run with eight 100 MB answers at once,
//         against a run of eight engines that answer a short page.
//         Target: under 80 MB.
// window: a run in the window over 30 of the same engines with the browser
//         view, kept in the submission ledger: time per engine, and what
//         recording costs per engine (the view's picture, its PNG, the
//         evidence files and the row). Target: under 5 ms.
// ledger: "korpost --batch" over 5,000 loopback engines (answering at once,
//         then after 5 ms), 8 at once, kept in the submission ledger against
//         the same run with --no-ledger, each the best of three. Target: at
//         most 1.1 times.
// folder: writes the program folder the time section uses, for a server
//         started by hand, to profile a batch run on its own.
#include "answerserver.h"
#include "processmemory.h"
#include "samplesite.h"
#include "catalogue/datafiles.h"
#include "catserverfixture.h"
#include "htmlview/htmlviewfactory.h"
#include "htmlview/useragent.h"
#include "htmlview/webengineenv.h"
#include "ledger/ledger.h"
#include "run/runledger.h"
#include "run/runprocedure.h"
#include "run/runwindow.h"
#include "submission/formposter.h"
#include "sessions/sessionfile.h"
#include "state/programstate.h"
#include "ui/messages.h"
#include "ui/screenshot.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>
#include <functional>

namespace {

// A program folder with one script per engine address.
RunInput MakeFolder(const QString &dir, const QStringList &actions)
{
    RunInput input;
    input.site = PlainSampleSite();
    QDir(dir).mkpath("data");
    QFile::copy(CatServerFixture::DemoCatalogueDir() + "/wizdata.kvx", dir + "/wizdata.kvx");
    WriteUserDataFile(dir, "Created by the benchmark", "ann@example.com", "45", "6");
    QFile session(dir + "/data/bench.sav");
    session.open(QIODevice::WriteOnly);
    session.write(SessionFileBytes(input.site));
    session.close();
    for (int n = 0; n < actions.size(); ++n) {
        const QString name = QStringLiteral("Engine %1").arg(n, 4, 10, QLatin1Char('0'));
        const QString path = dir + QStringLiteral("/data/e%1.edt").arg(n);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(CatServerFixture::ScriptText(name, "SPIDER", actions[n], "POST",
                                             {"text,url,%URL%", "text,title,%SITENAME%", "area,d,%SITEDES%"}));
        input.engines.push_back({name, EngineKind::Automatic, true});
        input.catalogue.append({name, "SPIDER", path});
    }
    return input;
}

QString KorpostProgram() { return QCoreApplication::applicationDirPath() + "/../../app/korpost"; }

struct Measured {
    double seconds = 0;
    qint64 peakKb = 0;
    int exitCode = -1;
    double processorSeconds = 0;       // the program's own, user and system
    double serverProcessorSeconds = 0; // the server's while it ran (when watched)
};

// Runs a program to its end, watching its peak memory, and what the server
// of pid serverPid (0: none) spent meanwhile.
Measured RunWatched(const QString &program, const QStringList &arguments, const QString &dir, qint64 serverPid = 0)
{
    QProcess p;
    p.setWorkingDirectory(dir);
    p.setStandardOutputFile(QProcess::nullDevice());
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    const double childrenBefore = FinishedChildrenProcessorSeconds();
    const double serverBefore = serverPid ? ProcessorSeconds(serverPid) : 0;
    QElapsedTimer wall;
    wall.start();
    p.start(program, arguments);
    p.waitForStarted();
    Measured m;
    while (!p.waitForFinished(10))
        m.peakKb = std::max(m.peakKb, PeakMemoryKb(p.processId()));
    m.seconds = wall.elapsed() / 1000.0;
    m.exitCode = p.exitCode();
    m.processorSeconds = FinishedChildrenProcessorSeconds() - childrenBefore;
    if (serverPid)
        m.serverProcessorSeconds = ProcessorSeconds(serverPid) - serverBefore;
    return m;
}

// Two programs run in turns, three times, each the best of its three: other
// work on the machine makes single runs vary.
std::pair<Measured, Measured> BestOfThreeInTurns(const std::function<Measured()> &first,
                                                 const std::function<Measured()> &second)
{
    Measured a, b;
    for (int round = 0; round < 3; ++round) {
        const Measured x = first(), y = second();
        if (round == 0 || x.seconds < a.seconds)
            a = x;
        if (round == 0 || y.seconds < b.seconds)
            b = y;
    }
    return {a, b};
}

QStringList BatchArguments(const QString &server, int concurrency)
{
    return {"--batch", "--server", server, "--session", "bench", "--all", "--no-refresh", "--concurrency",
            QString::number(concurrency), "--quiet"};
}

// The request headers a curl config gives: curl's own, or the browser's
// that the batch run sends (the same requests, byte for byte but for the
// headers' order).
enum class CurlHeaders { Own, Browser };

// A curl config posting every body of the batch run's plan.
bool WriteCurlConfig(const QString &planPath, const QString &configPath, CurlHeaders headers, int *posts)
{
    QFile plan(planPath);
    if (!plan.open(QIODevice::ReadOnly))
        return false;
    const QJsonArray engines = QJsonDocument::fromJson(plan.readAll()).object().value("engines").toArray();
    QByteArray config;
    auto quoted = [](const QString &s) {
        QByteArray b = s.toUtf8();
        b.replace('\\', "\\\\").replace('"', "\\\"");
        return '"' + b + '"';
    };
    for (qsizetype i = 0; i < engines.size(); ++i) {
        const QJsonObject e = engines[i].toObject();
        config += "url = " + quoted(e.value("address").toString()) + "\n";
        config += "data-binary = " + quoted(e.value("body").toString()) + "\n";
        FormRequest request;
        request.method = e.value("method").toString().toLatin1();
        request.contentType = e.value("contentType").toString().toLatin1();
        if (headers == CurlHeaders::Own) {
            config += "header = " + quoted("Content-Type: " + e.value("contentType").toString()) + "\n";
        } else {
            for (const auto &[name, value] : FormPostHeaders(request, BrowserIdentity()))
                config += "header = " + quoted(QString::fromLatin1(name + ": " + value)) + "\n";
            config += "header = \"Connection: keep-alive\"\n";
        }
        config += "output = \"/dev/null\"\n";
        if (i + 1 < engines.size())
            config += "next\n";
    }
    *posts = int(engines.size());
    QFile out(configPath);
    return out.open(QIODevice::WriteOnly) && out.write(config) == config.size();
}

// The batch run against curl over engines that all answer at the address
// path (with its number appended when numbered).
void CompareWithCurl(CatServerFixture &server, int engines, const QString &path, bool numbered,
                     const QList<int> &concurrencies, const char *what)
{
    QTemporaryDir dir;
    QStringList actions;
    for (int n = 0; n < engines; ++n)
        actions << server.url(numbered ? path + QString::number(n) : path);
    MakeFolder(dir.path(), actions);
    const QString plan = dir.filePath("plan.json");
    // The dry run does everything but the posting: curl is handed its
    // requests ready-made, the batch run reads and builds them first.
    const Measured dry =
        RunWatched(KorpostProgram(), BatchArguments(server.baseUrl(), 8) + QStringList{"--dry-run", "--json", plan},
                   dir.path());
    std::printf("time: %d engines %s: dry run (start-up, scripts read, requests built, plan written) %.2f s\n", engines,
                what, dry.seconds);
    const QString ownConfig = dir.filePath("curl.cfg"), browserConfig = dir.filePath("curl-browser.cfg");
    int posts = 0;
    if (!WriteCurlConfig(plan, ownConfig, CurlHeaders::Own, &posts)
        || !WriteCurlConfig(plan, browserConfig, CurlHeaders::Browser, &posts)) {
        std::printf("time: the plan could not be read\n");
        return;
    }
    const auto batchRun = [&](int concurrency) {
        return RunWatched(KorpostProgram(), BatchArguments(server.baseUrl(), concurrency) + QStringList{"--no-ledger"},
                          dir.path(), server.processId());
    };
    const auto curlRun = [&](int concurrency, const QString &config) {
        return RunWatched("curl",
                          {"--silent", "--no-progress-meter", "--parallel", "--parallel-immediate", "--parallel-max",
                           QString::number(concurrency), "--config", config},
                          dir.path(), server.processId());
    };
    for (const int concurrency : concurrencies) {
        // The posting alone: what the ledger adds is the ledger section's.
        const auto [batch, curl] =
            BestOfThreeInTurns([&] { return batchRun(concurrency); }, [&] { return curlRun(concurrency, ownConfig); });
        // The same requests as the batch run's, the browser's headers and all.
        const auto [batchAgain, curlSame] = BestOfThreeInTurns([&] { return batchRun(concurrency); },
                                                               [&] { return curlRun(concurrency, browserConfig); });
        const Measured best = batchAgain.seconds < batch.seconds ? batchAgain : batch;
        std::printf("time: %d engines %s, %d at once: batch %.2f s (exit %d, peak %.1f MB); curl --parallel %.2f s "
                    "with its own headers (%d posts, exit %d): %.2f times; %.2f s with the batch run's headers (exit "
                    "%d): %.2f times (target: at most 1.0)\n",
                    engines, what, concurrency, best.seconds, best.exitCode, best.peakKb / 1024.0, curl.seconds, posts,
                    curl.exitCode, best.seconds / curl.seconds, curlSame.seconds, curlSame.exitCode,
                    best.seconds / curlSame.seconds);
        // Both clients share the machine's processors with the server: what
        // each spent, and what the server spent answering it.
        std::printf("time: %d engines %s, %d at once: processor time (user and system): batch %.2f s, curl %.2f s / "
                    "%.2f s; the server's meanwhile: %.2f s, %.2f s / %.2f s\n",
                    engines, what, concurrency, best.processorSeconds, curl.processorSeconds, curlSame.processorSeconds,
                    best.serverProcessorSeconds, curl.serverProcessorSeconds, curlSame.serverProcessorSeconds);
        std::fflush(stdout);
    }
}

void TimeSection(CatServerFixture &server)
{
    // Engines that answer at once: the client's own work is all there is.
    for (const int engines : {1000, 5000})
        CompareWithCurl(server, engines, "/engine/ok/", true, {8, 16}, "answering at once");
    // Engines that take 5 ms to answer, still far quicker than a real one.
    CompareWithCurl(server, 5000, "/engine/delay/5", false, {8, 16}, "answering after 5 ms");
}

void MemorySection()
{
    AnswerServer answers;
    auto run = [&](const QString &path, const char *what) {
        QTemporaryDir dir;
        QStringList actions;
        for (int n = 0; n < 8; ++n)
            actions << answers.url(path);
        MakeFolder(dir.path(), actions);
        const Measured m = RunWatched(KorpostProgram(),
                                      BatchArguments(answers.url(QString()), 8) + QStringList{"--feedback-wait", "120"},
                                      dir.path());
        std::printf("memory: %s: %.2f s, peak %.1f MB, exit %d\n", what, m.seconds, m.peakKb / 1024.0, m.exitCode);
        std::fflush(stdout);
        return m;
    };
    const Measured normal = run("/ok", "8 engines answering a short page");
    const Measured huge = run("/huge/100", "8 engines answering 100 MB each at once");
    std::printf("memory: huge answers against short ones: %.2f times the peak (target: under 80 MB)\n",
                double(huge.peakKb) / double(std::max<qint64>(1, normal.peakKb)));
}

void CompareLedger(CatServerFixture &server, const QString &path, bool numbered, const char *what)
{
    const int engines = 5000, concurrency = 8;
    QTemporaryDir dir;
    QStringList actions;
    for (int n = 0; n < engines; ++n)
        actions << server.url(numbered ? path + QString::number(n) : path);
    MakeFolder(dir.path(), actions);
    const auto [kept, notKept] = BestOfThreeInTurns(
        [&] { return RunWatched(KorpostProgram(), BatchArguments(server.baseUrl(), concurrency), dir.path()); },
        [&] {
            return RunWatched(KorpostProgram(), BatchArguments(server.baseUrl(), concurrency) + QStringList{"--no-ledger"},
                              dir.path());
        });
    std::printf("ledger: %d engines %s, %d at once: with the ledger %.2f s (exit %d, peak %.1f MB), --no-ledger "
                "%.2f s (exit %d, peak %.1f MB): %.3f times (target: at most 1.1)\n",
                engines, what, concurrency, kept.seconds, kept.exitCode, kept.peakKb / 1024.0, notKept.seconds,
                notKept.exitCode, notKept.peakKb / 1024.0, kept.seconds / notKept.seconds);
    std::fflush(stdout);
}

void LedgerSection(CatServerFixture &server)
{
    CompareLedger(server, "/engine/ok/", true, "answering at once");
    CompareLedger(server, "/engine/delay/5", false, "answering after 5 ms");
}

// Times what the ledger's recorder does for each engine, around the real one.
class TimedRecorder : public RunRecorder {
public:
    explicit TimedRecorder(RunRecorder &inner) : m_inner(inner) {}
    void runStarted(const RunInput &input, const RunLists &lists) override { m_inner.runStarted(input, lists); }
    void engineJudged(const RunEngine &engine, const PostRecord &record) override
    {
        QElapsedTimer t;
        t.start();
        m_inner.engineJudged(engine, record);
        recordNs += t.nsecsElapsed();
        ++engines;
        pngBytes += record.screenshotPng.size();
    }
    void runEnded(const RunLists &lists) override { m_inner.runEnded(lists); }
    qint64 recordNs = 0;
    int engines = 0;
    qint64 pngBytes = 0;

private:
    RunRecorder &m_inner;
};

void WindowSection(CatServerFixture &server, int windowEngines)
{
    QTemporaryDir dir;
    resetProgramState();
    ProgramState &s = programState();
    s.AppDir = dir.path();
    s.AppTitle = kProductTitle;
    s.MakerServer = server.baseUrl();
    s.ServerWaitSeconds = 45;
    s.FeedbackWaitSeconds = 6;
    QStringList actions;
    for (int n = 0; n < windowEngines; ++n)
        actions << server.url("/engine/ok/" + QString::number(n));
    const RunInput input = MakeFolder(dir.path(), actions);
    RunWindow form(input, [](QWidget *p) { return CreateBrowserView(p); });
    QElapsedTimer wall;
    bool started = false;
    form.setScreenObserver([&](const RunScreen &screen) {
        if (!started && screen.statusVisible && screen.status.endsWith(QLatin1String("remaining"))) {
            started = true;
            wall.start();
        }
    });
    int ok = 0;
    form.setReportOpener([&](const ReportData &d) {
        for (const ReportEntry &e : d.entries)
            ok += e.success ? 1 : 0;
    });
    // Each answer shown at once, so that every engine is judged with its
    // answer on the screen and its picture taken (the dearest case).
    TimeLimits limits = TimeLimits::fromProgramState();
    limits.replyShowDelayMs = 0;
    form.run().submitter().setLimits(limits);
    // Kept in the ledger as the program keeps it, each step timed.
    Ledger ledger(dir.path());
    WindowRunRecorder recorder(ledger, WindowRunOptions(input), [](const QString &problem) {
        std::printf("window: the ledger: %s\n", qPrintable(problem));
    });
    TimedRecorder timed(recorder);
    qint64 shotNs = 0;
    QWidget *view = form.workingView() ? form.workingView()->widget() : nullptr;
    form.run().setRecorder(&timed);
    form.run().setViewShooter([&] {
        QElapsedTimer t;
        t.start();
        QByteArray png = WidgetScreenshotPng(view);
        shotNs += t.nsecsElapsed();
        return png;
    });
    form.Load();
    const double seconds = wall.elapsed() / 1000.0;
    std::printf("window: %d engines: %.2f s, %.3f s per engine, %d successful\n", windowEngines, seconds,
                seconds / windowEngines, ok);
    const int judged = std::max(1, timed.engines);
    std::printf("window: recording per engine: picture and PNG %.2f ms (%.1f KB), evidence and row %.2f ms, "
                "together %.2f ms (target: under 5 ms)\n",
                shotNs / 1e6 / judged, timed.pngBytes / 1024.0 / judged, timed.recordNs / 1e6 / judged,
                (shotNs + timed.recordNs) / 1e6 / judged);
}

} // namespace

int main(int argc, char **argv)
{
    PrepareWebEngineEnvironment();
    QApplication app(argc, argv);
    QStringList sections = app.arguments().mid(1);
    if (sections.size() == 4 && sections[0] == "folder") {
        QStringList actions;
        for (int n = 0; n < sections[3].toInt(); ++n)
            actions << sections[2] + "/engine/ok/" + QString::number(n);
        MakeFolder(sections[1], actions);
        return 0;
    }
    if (sections.isEmpty())
        sections = {"time", "memory", "window", "ledger"};
    ScriptedMessages quiet;
    CatServerFixture server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "catalogue server: %s\n", qPrintable(error));
        return 1;
    }
    if (sections.contains("time"))
        TimeSection(server);
    if (sections.contains("memory"))
        MemorySection();
    if (sections.contains("window"))
        WindowSection(server, 30);
    if (sections.contains("ledger"))
        LedgerSection(server);
    return 0;
}
