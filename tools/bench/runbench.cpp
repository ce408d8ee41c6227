// korpost-run-bench [prep] [wait] [engines] [memory] [--wait SECONDS] [--engines N]
// Measures the run, each figure beside a baseline measured in the same run
// (the ratio is printed); without a section name every section runs.
//   prep     the preparation from the start of the run to its first post,
//            for 200 of 200, 1,000 of 5,000 and 5,000 of 5,000 engines,
//            against building the same work lists in a bare loop.
//   wait     processor time (the program and the browser's helper
//            processes) while a post waits SECONDS (30) on a server that
//            never answers, against a bare browser view with a pending post.
//   engines  time per engine for N engines (50) that answer at once.
//   memory   peak proportional memory (PSS, the program and its helper
//            processes) over a run of 200 engines, against a bare browser
//            view showing one page; also the same run beside the manual
//            window showing an engine's page.
#include "catserverfixture.h"
#include "htmlview/htmlviewfactory.h"
#include "htmlview/webengineenv.h"
#include "manual/manualwindow.h"
#include "run/runwindow.h"
#include "run/runprocedure.h"
#include "ui/messages.h"
#include "state/programstate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {
double ownCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

QString readProcFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    return QString::fromLatin1(f.readAll());
}

struct HelperProcess {
    int pid = 0;
    double cpu = 0; // seconds
};

// The processes below this one (the browser's helpers), leaving out the
// catalogue server.
std::vector<HelperProcess> helperProcesses()
{
    struct Proc {
        int ppid = 0;
        double cpu = 0;
        QString comm;
    };
    std::map<int, Proc> procs;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString &entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = entry.toInt(&ok);
        if (!ok)
            continue;
        const QString stat = readProcFile("/proc/" + entry + "/stat");
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QStringList rest = stat.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || rest.size() < 13)
            continue;
        procs[pid] = {rest[1].toInt(), (rest[11].toDouble() + rest[12].toDouble()) / tick, stat.mid(open + 1, close - open - 1)};
    }
    std::vector<HelperProcess> out;
    for (const auto &[pid, p] : procs) {
        if (p.comm.startsWith("korpost-catserv"))
            continue;
        for (int up = p.ppid; up > 1; up = procs.count(up) ? procs[up].ppid : 0)
            if (up == getpid()) {
                out.push_back({pid, p.cpu});
                break;
            }
    }
    return out;
}

// With KORPOST_BENCH_TRACE set: each helper process's processor time.
void traceHelpers(const char *what)
{
    if (!qEnvironmentVariableIsSet("KORPOST_BENCH_TRACE"))
        return;
    for (const HelperProcess &p : helperProcesses()) {
        QString type = readProcFile(QStringLiteral("/proc/%1/cmdline").arg(p.pid)).replace(QChar(0), ' ');
        const int at = type.indexOf("--type=");
        type = at < 0 ? QStringLiteral("?") : type.mid(at + 7).section(' ', 0, 0);
        std::printf("  %s: helper %d %-10s %.3f s\n", what, p.pid, qPrintable(type), p.cpu);
    }
}

double helperCpuSeconds()
{
    double total = 0;
    for (const HelperProcess &p : helperProcesses())
        total += p.cpu;
    return total;
}

// Proportional set size of one process, in MB (0 when it is gone).
double pssMb(int pid)
{
    const QString rollup = readProcFile(QStringLiteral("/proc/%1/smaps_rollup").arg(pid));
    for (const QString &line : rollup.split('\n'))
        if (line.startsWith("Pss:"))
            return line.mid(4).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return 0;
}

double treePssMb()
{
    double total = pssMb(getpid());
    for (const HelperProcess &p : helperProcesses())
        total += pssMb(p.pid);
    return total;
}

// Samples the PSS of the program and its helpers while it lives (the
// samples are taken inside the run's waits, which run the event loop).
class PeakPss {
public:
    PeakPss()
    {
        QObject::connect(&m_timer, &QTimer::timeout, [this] { sample(); });
        m_timer.start(200);
        sample();
    }
    void sample() { m_peak = std::max(m_peak, treePssMb()); }
    double peak()
    {
        sample();
        return m_peak;
    }

private:
    QTimer m_timer;
    double m_peak = 0;
};

// Runs the event loop for ms milliseconds.
void runEventsFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Processor time of each thread of this process, by thread name.
std::map<QString, double> threadCpu()
{
    std::map<QString, double> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString &tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        const QString stat = readProcFile("/proc/self/task/" + tid + "/stat");
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QStringList rest = stat.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || rest.size() < 13)
            continue;
        out[stat.mid(open + 1, close - open - 1)] += (rest[11].toDouble() + rest[12].toDouble()) / tick;
    }
    return out;
}

// With KORPOST_BENCH_TRACE set: the threads that used processor time since
// `before`.
void traceThreads(const char *what, const std::map<QString, double> &before)
{
    if (!qEnvironmentVariableIsSet("KORPOST_BENCH_TRACE"))
        return;
    for (const auto &[name, cpu] : threadCpu()) {
        const auto old = before.find(name);
        const double used = cpu - (old == before.end() ? 0 : old->second);
        if (used >= 0.005)
            std::printf("  %s: thread %-20s %.3f s\n", what, qPrintable(name), used);
    }
}

double ratio(double value, double baseline) { return baseline > 0 ? value / baseline : 0; }

struct RunSetup {
    QTemporaryDir dir;
    RunInput input;
    RunSetup(CatServerFixture &server, const QString &enginePath, int engines)
    {
        prepareProgramState(server.baseUrl());
        QDir(dir.path()).mkpath("data");
        for (int n = 0; n < engines; ++n) {
            const QString name = QStringLiteral("Engine %1").arg(n, 3, 10, QLatin1Char('0'));
            const QString path = dir.filePath(QStringLiteral("data/e%1.edt").arg(n));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(CatServerFixture::ScriptText(name, "SPIDER", server.url(enginePath + "/" + QString::number(n)),
                                                 "POST", {"text,url,%URL%", "text,title,%SITENAME%"}));
            input.engines.push_back({name, EngineKind::Automatic, true});
            input.catalogue.append({name, "SPIDER", path});
        }
        setSite();
    }
    // A catalogue of `catalogue` engines without scripts, `chosen` of them
    // selected, spread evenly over the list.
    RunSetup(int catalogue, int chosen)
    {
        prepareProgramState(QStringLiteral("http://127.0.0.1:9"));
        QDir(dir.path()).mkpath("data");
        for (int n = 0; n < catalogue; ++n) {
            const QString name = QStringLiteral("Engine %1").arg(n, 5, 10, QLatin1Char('0'));
            const bool selected = qint64(n) * chosen / catalogue != qint64(n + 1) * chosen / catalogue;
            input.engines.push_back({name, EngineKind::Automatic, selected});
            input.catalogue.append({name, "SPIDER", dir.filePath(QStringLiteral("data/e%1.edt").arg(n))});
        }
        setSite();
    }
    void prepareProgramState(const QString &maker)
    {
        resetProgramState();
        ProgramState &s = programState();
        s.AppDir = dir.path();
        s.AppTitle = kProductTitle;
        s.MakerServer = maker;
        s.ServerWaitSeconds = 45;
        s.FeedbackWaitSeconds = 6;
    }
    void setSite()
    {
        SiteData &i = input.site;
        i.siteUrl = "http://garden.example/";
        i.siteTitle = "Ann's Garden";
        i.email = "ann@example.com";
    }
};

// A view whose loads and posts end at once, so that the preparation is all
// that is measured; it notes when the first page is loaded.
class InstantView : public HtmlView {
public:
    using HtmlView::HtmlView;
    QElapsedTimer *clock = nullptr;
    qint64 firstLoadNs = -1;

    void LoadUrl(const QString &) override
    {
        if (firstLoadNs < 0 && clock)
            firstLoadNs = clock->nsecsElapsed();
        finishSoon();
    }
    void CancelLoad() override {}
    QByteArray DocumentBytes() const override { return {}; }
    QString DocumentText() const override { return {}; }
    bool LoadComplete() const override { return true; }
    qint64 BytesTotal() const override { return 0; }
    qint64 BytesReceived() const override { return 0; }
    void SubmitForm() override { finishSoon(); }
    int TransferState() const override { return DocumentReceived; }
    void setDeferImages(bool) override {}
    QString CurrentUrl() const override { return {}; }
    int HttpStatus() const override { return 200; }
    bool TransferFailed() const override { return false; }

private:
    void finishSoon()
    {
        QTimer::singleShot(0, this, [this] {
            emit DocumentReady();
            emit RetrievalEnded();
        });
    }
};

// Where the bare loop leaves its lists' sizes, so the compiler keeps the loop.
volatile qsizetype bareListsKept;

// The work lists built by a bare loop: the same lookups, no window.
double bareWorkListSeconds(const RunInput &input)
{
    QElapsedTimer t;
    t.start();
    QHash<QString, int> byName;
    byName.reserve(input.catalogue.size());
    for (int r = 0; r < input.catalogue.size(); ++r)
        if (!byName.contains(input.catalogue[r].name))
            byName.insert(input.catalogue[r].name, r);
    QVector<QString> entries;
    QVector<EngineRow> automatic;
    for (const EngineListEntry &e : input.engines) {
        if (!e.selected)
            continue;
        entries.push_back(e.name);
        const auto row = byName.constFind(e.name);
        if (row != byName.cend())
            automatic.push_back(input.catalogue[*row]);
    }
    const double seconds = t.nsecsElapsed() / 1e9;
    bareListsKept = entries.size() + automatic.size();
    return seconds;
}

void benchPreparation()
{
    const struct {
        int chosen, catalogue;
    } cases[] = {{200, 200}, {1000, 5000}, {5000, 5000}};
    for (const auto &c : cases) {
        RunSetup setup(c.catalogue, c.chosen);
        QElapsedTimer clock;
        InstantView *working = nullptr;
        RunWindow form(setup.input, [&](QWidget *p) -> HtmlView * {
            auto *v = new InstantView(p);
            v->clock = &clock;
            if (!working)
                working = v;
            return v;
        });
        clock.start();
        form.Load();
        const double prep = working && working->firstLoadNs >= 0 ? working->firstLoadNs / 1e9 : -1;
        const double bare = bareWorkListSeconds(setup.input);
        std::printf("preparation, %5d of %5d engines: first post %.3f s after the run starts; "
                    "bare work lists %.4f s; ratio %.1f (target: first post under 0.5 s)\n",
                    c.chosen, c.catalogue, prep, bare, ratio(prep, bare));
        std::fflush(stdout);
    }
}

// A bare browser view with a post pending on a server that never answers:
// processor time over the same span.
// The post has been sent and the page has settled this long after it began;
// from here on only the wait itself is measured.
constexpr int kSettleMs = 1000;

// A bare browser view with a post pending on a server that never answers:
// processor time over the same span.
void bareViewWait(CatServerFixture &server, double waitSeconds, double &own, double &helpers)
{
    QWebEngineView view;
    view.resize(441, 249);
    view.show();
    bool loaded = false;
    QObject::connect(&view, &QWebEngineView::loadFinished, [&] { loaded = true; });
    view.setHtml(QStringLiteral("<form method=POST action='%1'><input name=url value=x></form>")
                     .arg(server.url("/engine/never/bare")),
                 QUrl(server.url("/")));
    while (!loaded)
        runEventsFor(20);
    view.page()->runJavaScript(QStringLiteral("document.forms[0].submit()"));
    runEventsFor(kSettleMs);
    const double own0 = ownCpuSeconds(), helpers0 = helperCpuSeconds();
    const std::map<QString, double> threads0 = threadCpu();
    runEventsFor(int(waitSeconds * 1000));
    own = ownCpuSeconds() - own0;
    helpers = std::max(0.0, helperCpuSeconds() - helpers0);
    traceThreads("bare view", threads0);
}

void benchWait(CatServerFixture &server, double waitSeconds)
{
    double own = 0, helpers = 0, seconds = 0;
    {
        RunSetup setup(server, "/engine/never", 1);
        RunWindow form(setup.input, [](QWidget *p) { return CreateBrowserView(p); });
        TimeLimits t;
        t.serverWaitMs = qint64(waitSeconds * 1000);
        form.run().submitter().setLimits(t);
        // From kSettleMs after the last engine's post began to the moment the
        // wait gives up on it (the status line goes).
        double own0 = -1, helpers0 = 0;
        std::map<QString, double> threads0;
        QElapsedTimer wall;
        bool posting = false, measured = false;
        form.setScreenObserver([&](const RunScreen &s) {
            if (!posting && s.statusVisible && s.status == QLatin1String("Last Engine!")) {
                posting = true;
                QTimer::singleShot(kSettleMs, [&] {
                    own0 = ownCpuSeconds();
                    helpers0 = helperCpuSeconds();
                    threads0 = threadCpu();
                    traceHelpers("run, start");
                    wall.start();
                });
            } else if (posting && own0 >= 0 && !measured && !s.statusVisible) {
                measured = true;
                own = ownCpuSeconds() - own0;
                // Helpers that ended during the wait take their time with them.
                helpers = std::max(0.0, helperCpuSeconds() - helpers0);
                seconds = wall.elapsed() / 1000.0;
                traceThreads("run", threads0);
                traceHelpers("run, end");
            }
        });
        form.Load();
    }
    double bareOwn = 0, bareHelpers = 0;
    bareViewWait(server, seconds, bareOwn, bareHelpers);
    const double total = own + helpers, bare = bareOwn + bareHelpers;
    std::printf("wait on a server that never answers, %.1f s: program %.3f s + helpers %.3f s = %.3f s CPU; "
                "bare view with a pending post %.3f s + %.3f s = %.3f s; ratio %.2f (target: under 0.06 s "
                "per 30 s wait)\n",
                seconds, own, helpers, total, bareOwn, bareHelpers, bare, ratio(total, bare));
    std::fflush(stdout);
}

// Opens the manual window beside the run on one manual engine's page, as
// a user who works through the manual engines would, and leaves it when the
// run's last engine has been posted.
void besideTheManualWindow(RunWindow &form, RunSetup &setup, CatServerFixture &server)
{
    ProgramState &s = programState();
    s.ManualPending = true;
    setup.input.engines.push_back({"By Hand", EngineKind::Manual, true});
    setup.input.manual = {{"By Hand", server.url("/engine/ok/by-hand"), "NA"}};
    setup.input.manualEngineCount = 1;
    auto manual = std::make_shared<QPointer<QWidget>>();
    form.setManualWindowLauncher([manual, &setup](RunLists &lists, QWidget *runWindow, RunRecorder *) {
        *manual = ShowManualWindow(lists, setup.input.site, runWindow);
        if (auto *start = (*manual)->findChild<QPushButton *>("Command2"))
            start->click();
        return manual->data();
    });
    auto lastSeen = std::make_shared<bool>(false);
    form.setScreenObserver([manual, lastSeen](const RunScreen &screen) {
        if (screen.statusVisible && screen.status == QLatin1String("Last Engine!"))
            *lastSeen = true;
        else if (*lastSeen && !screen.statusVisible && *manual)
            QTimer::singleShot(0, manual->data(), [manual] {
                if (auto *w = qobject_cast<ManualWindow *>(manual->data()))
                    w->MenuExit();
            });
    });
}

void benchEngines(CatServerFixture &server, int engines)
{
    RunSetup setup(server, "/engine/ok", engines);
    RunWindow form(setup.input, [](QWidget *p) { return CreateBrowserView(p); });
    QElapsedTimer wall;
    bool started = false;
    form.setScreenObserver([&](const RunScreen &s) {
        if (!started && s.statusVisible && s.status.endsWith(QLatin1String("remaining"))) {
            started = true;
            wall.start();
        }
    });
    int ok = 0;
    form.setReportOpener([&](const ReportData &d) {
        for (const ReportEntry &e : d.entries) {
            ok += e.success ? 1 : 0;
            if (!e.success)
                std::printf("  failed: %s (%s)\n", qPrintable(e.text), qPrintable(e.note));
        }
    });
    form.Load();
    const double seconds = wall.elapsed() / 1000.0;
    std::printf("%d engines answering at once: %.2f s, %.3f s per engine, %d successful "
                "(target: under 0.2 s per engine)\n",
                engines, seconds, seconds / engines, ok);
    std::fflush(stdout);
}

void benchMemory(CatServerFixture &server, int engines)
{
    double bare = 0;
    {
        QWebEngineView view;
        view.resize(441, 249);
        view.show();
        PeakPss peak;
        bool loaded = false;
        QObject::connect(&view, &QWebEngineView::loadFinished, [&] { loaded = true; });
        view.load(QUrl(server.url("/engine/ok/bare")));
        while (!loaded)
            runEventsFor(20);
        runEventsFor(2000);
        bare = peak.peak();
    }
    runEventsFor(1000); // the bare view's page goes
    const auto peakOfRun = [&](bool idleSecondView, int &ok, bool withManualWindow = false) {
        RunSetup setup(server, "/engine/ok", engines);
        RunWindow form(setup.input, [](QWidget *p) { return CreateBrowserView(p); });
        if (withManualWindow)
            besideTheManualWindow(form, setup, server);
        // A second browser view that stays idle beside the working view, as
        // the sponsor view did when it was made for every run.
        std::unique_ptr<HtmlView> idle(idleSecondView ? CreateBrowserView(&form) : nullptr);
        if (idle && idle->widget()) {
            idle->widget()->setGeometry(0, 0, 0, 0);
            idle->widget()->show();
        }
        PeakPss peak;
        ok = 0;
        form.setReportOpener([&](const ReportData &d) {
            for (const ReportEntry &e : d.entries)
                ok += e.success && !e.text.endsWith('~') ? 1 : 0;
        });
        form.Load();
        return peak.peak();
    };
    int ok = 0, okIdle = 0, okManual = 0;
    const double run = peakOfRun(false, ok);
    runEventsFor(1000);
    const double runIdle = peakOfRun(true, okIdle);
    runEventsFor(1000);
    const double runManual = peakOfRun(false, okManual, true);
    std::printf("peak PSS (program and helper processes): run of %d engines (%d successful) %.0f MB; "
                "bare view showing one page %.0f MB; ratio %.2f (target: run under 150 MB); "
                "the same run beside an idle second view (%d successful) %.0f MB; "
                "beside the manual window showing a page (%d successful) %.0f MB, ratio %.2f\n",
                engines, ok, run, bare, ratio(run, bare), okIdle, runIdle, okManual, runManual,
                ratio(runManual, bare));
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    PrepareWebEngineEnvironment();
    QApplication app(argc, argv);
    double waitSeconds = 30;
    int engines = 50;
    QStringList sections;
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == "--wait" && i + 1 < args.size())
            waitSeconds = args[++i].toDouble();
        else if (args[i] == "--engines" && i + 1 < args.size())
            engines = args[++i].toInt();
        else
            sections << args[i];
    }
    if (sections.isEmpty())
        sections = {"prep", "wait", "engines", "memory"};
    ScriptedMessages quiet; // no message box can stop the measurement

    if (sections.contains("prep"))
        benchPreparation();
    if (sections.contains("prep") && sections.size() == 1)
        return 0;

    CatServerFixture server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "catalogue server: %s\n", qPrintable(error));
        return 1;
    }
    if (sections.contains("wait"))
        benchWait(server, waitSeconds);
    if (sections.contains("engines"))
        benchEngines(server, engines);
    if (sections.contains("memory"))
        benchMemory(server, 200);
    return 0;
}
