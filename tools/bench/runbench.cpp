// korpost-run-bench [--wait SECONDS] [--engines N]
// 1. A run over one engine that never answers, with the server wait set to
//    SECONDS (30): processor time used by the program (and by the browser's
//    helper processes) while it waits.
// 2. A run over N engines (50) that answer at once: time per engine.
#include "catserverfixture.h"
#include "htmlview/htmlviewfactory.h"
#include "htmlview/webengineenv.h"
#include "run/runwindow.h"
#include "run/runprocedure.h"
#include "ui/messages.h"
#include "state/programstate.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <sys/resource.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <map>

namespace {
double ownCpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_utime.tv_usec / 1e6 + u.ru_stime.tv_sec + u.ru_stime.tv_usec / 1e6;
}

// Processor time of every process below this one (the browser's helpers),
// leaving out the catalogue server.
double helperCpuSeconds()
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
        QFile f("/proc/" + entry + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString stat = QString::fromLatin1(f.readAll());
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QStringList rest = stat.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || rest.size() < 13)
            continue;
        procs[pid] = {rest[1].toInt(), (rest[11].toDouble() + rest[12].toDouble()) / tick, stat.mid(open + 1, close - open - 1)};
    }
    double total = 0;
    for (const auto &[pid, p] : procs) {
        if (p.comm.startsWith("korpost-catserv"))
            continue;
        for (int up = p.ppid; up > 1; up = procs.count(up) ? procs[up].ppid : 0)
            if (up == getpid()) {
                total += p.cpu;
                break;
            }
    }
    return total;
}

// Processor time of each thread of this process, by thread name.
std::map<QString, double> threadCpu()
{
    std::map<QString, double> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    for (const QString &tid : QDir("/proc/self/task").entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile f("/proc/self/task/" + tid + "/stat");
        if (!f.open(QIODevice::ReadOnly))
            continue;
        const QString stat = QString::fromLatin1(f.readAll());
        const int open = stat.indexOf('('), close = stat.lastIndexOf(')');
        const QStringList rest = stat.mid(close + 2).split(' ');
        if (open < 0 || close < 0 || rest.size() < 13)
            continue;
        out[stat.mid(open + 1, close - open - 1)] += (rest[11].toDouble() + rest[12].toDouble()) / tick;
    }
    return out;
}

struct RunSetup {
    QTemporaryDir dir;
    RunInput input;
    RunSetup(CatServerFixture &server, const QString &enginePath, int engines)
    {
        resetProgramState();
        ProgramState &s = programState();
        s.AppDir = dir.path();
        s.AppTitle = "Korvane Postrider V2.01d";
        s.MakerServer = server.baseUrl();
        s.ServerWaitSeconds = 45;
        s.FeedbackWaitSeconds = 6;
        SiteData &i = input.site;
        i.siteUrl = "http://garden.example/";
        i.siteTitle = "Ann's Garden";
        i.email = "ann@example.com";
        QDir(dir.path()).mkpath("data");
        for (int n = 0; n < engines; ++n) {
            const QString name = QStringLiteral("Engine %1").arg(n, 3, 10, QLatin1Char('0'));
            const QString path = dir.filePath(QStringLiteral("data/e%1.edt").arg(n));
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(CatServerFixture::ScriptText(name, "SPIDER", server.url(enginePath + "/" + QString::number(n)),
                                                 "POST", {"text,url,%URL%", "text,title,%SITENAME%"}));
            input.engines.push_back({name, true});
            input.catalogue.append({name, "SPIDER", path});
        }
    }
};
} // namespace

int main(int argc, char **argv)
{
    PrepareWebEngineEnvironment();
    QApplication app(argc, argv);
    double waitSeconds = 30;
    int engines = 50;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--wait")
            waitSeconds = args[i + 1].toDouble();
        else if (args[i] == "--engines")
            engines = args[i + 1].toInt();
    }
    ScriptedMessages quiet; // no message box can stop the measurement

    CatServerFixture server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "catalogue server: %s\n", qPrintable(error));
        return 1;
    }

    // 1. Waiting on a server that never answers.
    {
        RunSetup setup(server, "/engine/never", 1);
        RunWindow form(setup.input, [](QWidget *p) { return CreateBrowserView(p); });
        TimeLimits t;
        t.serverWaitMs = qint64(waitSeconds * 1000);
        form.run().submitter().setLimits(t);
        double own0 = -1, helpers0 = 0;
        std::map<QString, double> threads0;
        QElapsedTimer wall;
        form.setScreenObserver([&](const RunScreen &s) {
            if (own0 < 0 && s.statusVisible && s.status == QLatin1String("Last Engine!")) {
                own0 = ownCpuSeconds();
                helpers0 = helperCpuSeconds();
                threads0 = threadCpu();
                wall.start();
            }
        });
        form.Load();
        const double own = ownCpuSeconds() - own0;
        // Helpers that ended during the wait take their time with them.
        const double helpers = std::max(0.0, helperCpuSeconds() - helpers0);
        std::printf("wait on a server that never answers: %.1f s of waiting, program CPU %.3f s, "
                    "browser helper processes CPU %.3f s (target for the program: under 0.3 s)\n",
                    wall.elapsed() / 1000.0, own, helpers);
        if (qEnvironmentVariableIsSet("KORPOST_BENCH_TRACE"))
            for (const auto &[name, cpu] : threadCpu())
                if (cpu - threads0[name] >= 0.005)
                    std::printf("  thread %-20s %.3f s\n", qPrintable(name), cpu - threads0[name]);
        std::fflush(stdout);
    }

    // 2. Engines that answer at once.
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
        if (qEnvironmentVariableIsSet("KORPOST_BENCH_TRACE")) {
            QElapsedTimer *trace = new QElapsedTimer;
            trace->start();
            QObject::connect(form.html1(), &HtmlView::DocumentReady, [trace] {
                std::printf("%6lld ms  DocumentReady\n", trace->elapsed());
            });
            QObject::connect(form.html1(), &HtmlView::RetrievalEnded, [trace] {
                std::printf("%6lld ms  RetrievalEnded\n", trace->elapsed());
            });
            QObject::connect(form.html1(), &HtmlView::TransferStateChanged, [trace](int c) {
                std::printf("%6lld ms  state %d\n", trace->elapsed(), c);
            });
        }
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
    }
    return 0;
}
