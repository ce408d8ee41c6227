// Times start-up from reading the data files (user data, category file,
// engine index rebuilt from the scripts and loaded back) to the filled main
// window, over a generated catalogue of many scripts, against reading the
// same files in a bare loop (list the folder, open, read and close each
// script). Not a test; run it by hand.
// Usage: korpost-startup-bench [scripts] [rounds]; without a count it measures 500,
// 5,000 and 50,000 scripts.
#include "catalogue/datafiles.h"
#include "mainwindow/mainwindow.h"
#include "startup/startup.h"
#include "state/programstate.h"

#include <QApplication>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

namespace {
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

void writeCatalogue(const QString &appDir, int scripts)
{
    QDir().mkpath(DataDirPath(appDir));
    writeFile(QDir(appDir).filePath("userdata.kvx"),
              "Korvane Postrider User Information File\r\nCreated using Korvane Postrider V2.01d\r\nme@x.example\r\nh\r\n45\r\n6\r\nEnd Of User Data File\r\n");
    writeFile(QDir(appDir).filePath("wizdata.kvx"), "Korvane\r\ncats\r\nArts\r\nBusiness\r\nComputers\r\nendcats\r\negr10\r\n");
    const char *types[] = {"DIRECTORY", "SPIDER", "RANDOM", "FFA", "NEW"};
    for (int i = 0; i < scripts; ++i) {
        QByteArray s = "Korvane engine script\r\nversion 2\r\nName:Engine number " + QByteArray::number(i) + "\r\nType:"
            + types[i % 5] + "\r\nnotes\r\n[ENGINE INFO]\r\ninfo\r\nURL=http://127.0.0.1/engine/ok\r\nMETHOD=POST\r\n[FIELD INFO]\r\n";
        for (int f = 0; f < 12; ++f)
            s += "text,field" + QByteArray::number(f) + ",%URL%\r\n";
        s += "[EOF]\r\n";
        writeFile(QDir(DataDirPath(appDir)).filePath(QStringLiteral("eng%1.edt").arg(i, 5, 10, QLatin1Char('0'))), s);
    }
}

// The floor: every script of the folder read whole, nothing else done.
int readEveryScript(const QString &dataDir)
{
    const QByteArray folder = QFile::encodeName(dataDir);
    DIR *dir = opendir(folder.constData());
    if (!dir)
        return 0;
    static char buffer[64 * 1024];
    int read = 0;
    while (const dirent *e = readdir(dir)) {
        const size_t len = strlen(e->d_name);
        if (len < 4 || strcmp(e->d_name + len - 4, ".edt") != 0)
            continue;
        const int fd = openat(dirfd(dir), e->d_name, O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        while (::read(fd, buffer, sizeof buffer) > 0) {
        }
        close(fd);
        ++read;
    }
    closedir(dir);
    return read;
}

struct Timing {
    double best = 0, median = 0;
};

Timing summary(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return {times.front(), times[times.size() / 2]};
}

void benchStartup(int scripts, int rounds)
{
    QTemporaryDir tmp;
    const QString appDir = tmp.path();
    writeCatalogue(appDir, scripts);
    std::vector<double> startup, bare;
    int engines = 0;
    for (int r = 0; r < rounds; ++r) {
        {
            QElapsedTimer t;
            MainWindow w;
            t.start();
            const StartupOutcome o = ReadStartupFiles(appDir);
            // Filling the window (sorted engine list, categories, countries,
            // caption and counter) is the rest of the work.
            w.applyStartup(o.data);
            startup.push_back(t.nsecsElapsed() / 1e9);
            engines = w.engineEntryCount();
        }
        QElapsedTimer t;
        t.start();
        readEveryScript(DataDirPath(appDir));
        bare.push_back(t.nsecsElapsed() / 1e9);
    }
    const Timing s = summary(startup), b = summary(bare);
    std::printf("start-up data files over %d scripts (%d engines listed): best %.3f s, median %.3f s over %d rounds; "
                "reading the same scripts: median %.3f s; ratio %.1f\n",
                scripts, engines, s.best, s.median, rounds, b.median, b.median > 0 ? s.median / b.median : 0);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rounds = argc > 2 ? atoi(argv[2]) : 5;
    if (argc > 1) {
        benchStartup(atoi(argv[1]), rounds);
        return 0;
    }
    for (int scripts : {500, 5000, 50000})
        benchStartup(scripts, rounds);
    return 0;
}
