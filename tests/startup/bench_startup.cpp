// Times start-up from reading the data files (user data, category file,
// engine index rebuilt from the scripts and loaded back) to the filled main
// window, over a generated catalogue of many scripts. Usage: bench_startup [scripts] [rounds]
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

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int scripts = argc > 1 ? atoi(argv[1]) : 5000;
    const int rounds = argc > 2 ? atoi(argv[2]) : 5;
    QTemporaryDir tmp;
    const QString appDir = tmp.path();
    QDir().mkpath(DataDirPath(appDir));
    auto write = [](const QString &path, const QByteArray &bytes) {
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
    };
    write(QDir(appDir).filePath("userdata.kvx"),
          "Korvane Postrider User Information File\r\nCreated using Korvane Postrider V2.01d\r\nme@x.example\r\nh\r\n45\r\n6\r\nEnd Of User Data File\r\n");
    write(QDir(appDir).filePath("wizdata.kvx"), "Korvane\r\ncats\r\nArts\r\nBusiness\r\nComputers\r\nendcats\r\negr10\r\n");
    const char *types[] = {"DIRECTORY", "SPIDER", "RANDOM", "FFA", "NEW"};
    for (int i = 0; i < scripts; ++i) {
        QByteArray s = "Korvane engine script\r\nversion 2\r\nName:Engine number " + QByteArray::number(i) + "\r\nType:"
            + types[i % 5] + "\r\nnotes\r\n[ENGINE INFO]\r\ninfo\r\nURL=http://127.0.0.1/engine/ok\r\nMETHOD=POST\r\n[FIELD INFO]\r\n";
        for (int f = 0; f < 12; ++f)
            s += "text,field" + QByteArray::number(f) + ",%URL%\r\n";
        s += "[EOF]\r\n";
        write(QDir(DataDirPath(appDir)).filePath(QStringLiteral("eng%1.edt").arg(i, 5, 10, QLatin1Char('0'))), s);
    }
    std::vector<double> times;
    int engines = 0;
    for (int r = 0; r < rounds; ++r) {
        QElapsedTimer t;
        MainWindow w;
        t.start();
        const StartupOutcome o = ReadStartupFiles(appDir);
        // Filling the window (sorted engine list, categories, countries,
        // caption and counter) is the rest of the work.
        w.applyStartup(o.data);
        times.push_back(t.nsecsElapsed() / 1e9);
        engines = w.engineEntryCount();
    }
    std::sort(times.begin(), times.end());
    std::printf("start-up data files over %d scripts (%d engines listed): best %.3f s, median %.3f s over %d rounds\n",
                scripts, engines, times.front(), times[times.size() / 2], rounds);
    return 0;
}
