// korpost-batch-bench [--engines N] [--concurrency C] [--window-engines M]
// 1. "korpost --batch" over N demonstration engines (1000) on loopback that
//    answer at once, C at a time (16): wall time and peak memory of the
//    batch process (start-up reading of the scripts included).
// 2. A run in the window over M of the same engines (30) with the browser
//    view: time per engine, and what N engines would take at that pace.
#include "catalogue/datafiles.h"
#include "catserverfixture.h"
#include "htmlview/htmlviewfactory.h"
#include "htmlview/webengineenv.h"
#include "run/runprocedure.h"
#include "run/runwindow.h"
#include "sessions/sessionfile.h"
#include "state/programstate.h"
#include "ui/messages.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <sys/resource.h>

#include <cstdio>

namespace {

SiteData BenchSite()
{
    SiteData i;
    i.submitter = "Ann Author";
    i.email = "ann@example.com";
    i.siteTitle = "Ann's Garden";
    i.siteUrl = "http://garden.example/";
    i.category = "Gardening";
    i.state = "Kent";
    i.country = "United Kingdom";
    i.description = "Roses and tulips";
    i.keywords = {"roses", "tulips", "seeds", "soil"};
    return i;
}

// A program folder with `engines` scripts, all published.
RunInput MakeFolder(const QString &dir, CatServerFixture &server, int engines)
{
    RunInput input;
    input.site = BenchSite();
    QDir(dir).mkpath("data");
    QFile::copy(CatServerFixture::DemoCatalogueDir() + "/wizdata.kvx", dir + "/wizdata.kvx");
    WriteUserDataFile(dir, "Created by the benchmark", "ann@example.com", "45", "6");
    QFile session(dir + "/data/bench.sav");
    session.open(QIODevice::WriteOnly);
    session.write(SessionFileBytes(input.site));
    session.close();
    for (int n = 0; n < engines; ++n) {
        const QString name = QStringLiteral("Engine %1").arg(n, 4, 10, QLatin1Char('0'));
        const QString path = dir + QStringLiteral("/data/e%1.edt").arg(n);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(CatServerFixture::ScriptText(name, "SPIDER", server.url("/engine/ok/" + QString::number(n)), "POST",
                                             {"text,url,%URL%", "text,title,%SITENAME%", "area,d,%SITEDES%"}));
        input.engines.push_back({name, true});
        input.catalogue.append({name, "SPIDER", path});
    }
    return input;
}

} // namespace

int main(int argc, char **argv)
{
    PrepareWebEngineEnvironment();
    QApplication app(argc, argv);
    int engines = 1000, concurrency = 16, windowEngines = 30;
    const QStringList args = app.arguments();
    for (int i = 1; i + 1 < args.size(); ++i) {
        if (args[i] == "--engines")
            engines = args[i + 1].toInt();
        else if (args[i] == "--concurrency")
            concurrency = args[i + 1].toInt();
        else if (args[i] == "--window-engines")
            windowEngines = args[i + 1].toInt();
    }
    ScriptedMessages quiet;
    CatServerFixture server;
    QString error;
    if (!server.start(&error)) {
        std::fprintf(stderr, "catalogue server: %s\n", qPrintable(error));
        return 1;
    }

    // 1. The batch run.
    {
        QTemporaryDir dir;
        MakeFolder(dir.path(), server, engines);
        QProcess batch;
        batch.setWorkingDirectory(dir.path());
        batch.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QElapsedTimer wall;
        wall.start();
        batch.start(QCoreApplication::applicationDirPath() + "/../../app/korpost",
                    {"--batch", "--server", server.baseUrl(), "--session", "bench", "--all", "--no-refresh",
                     "--concurrency", QString::number(concurrency), "--json", dir.filePath("results.json")});
        batch.waitForFinished(600000);
        const double seconds = wall.elapsed() / 1000.0;
        rusage children{};
        getrusage(RUSAGE_CHILDREN, &children);
        const QByteArray report = batch.readAllStandardOutput();
        const int failedAt = report.indexOf("failed.");
        const int successes = report.left(failedAt).count("\nEngine ");
        std::printf("batch run: %d engines, %d at once: %.2f s (%.2f ms per engine), peak memory %.1f MB, "
                    "%d successful, exit status %d (target: under 3 s and 60 MB)\n",
                    engines, concurrency, seconds, seconds * 1000 / engines, children.ru_maxrss / 1024.0, successes,
                    batch.exitCode());
        std::fflush(stdout);
    }

    // 2. The window run, for comparison.
    {
        QTemporaryDir dir;
        resetProgramState();
        ProgramState &s = programState();
        s.AppDir = dir.path();
        s.AppTitle = kProductTitle;
        s.MakerServer = server.baseUrl();
        s.ServerWaitSeconds = 45;
        s.FeedbackWaitSeconds = 6;
        const RunInput input = MakeFolder(dir.path(), server, windowEngines);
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
        form.Load();
        const double seconds = wall.elapsed() / 1000.0;
        std::printf("window run: %d engines: %.2f s, %.3f s per engine, %d successful; %d engines at that pace: %.0f s\n",
                    windowEngines, seconds, seconds / windowEngines, ok, engines, seconds / windowEngines * engines);
    }
    return 0;
}
