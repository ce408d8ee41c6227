// The start-up sequence around the main window: splash, first checks,
// filling the window, messages.
#include "mainwindow/mainwindow.h"
#include "mainwindow/mainwindownames.h"
#include "startup/startupsequence.h"
#include "state/clock.h"
#include "state/wait.h"
#include "ui/messages.h"
#include "state/programstate.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// On a failed open, QVERIFY2 records the path and returns from this helper only.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(bytes);
}

// Builds a minimal script with the given engine name and type.
QByteArray Script(const QByteArray &name, const QByteArray &type)
{
    return "script\r\nv2\r\nName:" + name + "\r\nType:" + type
        + "\r\nx\r\n[ENGINE INFO]\r\nx\r\nURL=http://e.test/\r\nMETHOD=GET\r\n[FIELD INFO]\r\n[EOF]\r\n";
}

// A clock a little before midnight that moves on quickly.
struct LateClock : Clock {
    // Starts 0.8 s before midnight and adds 0.05 on every read. After about sixteen reads it
    // passes 86400 and wraps to near zero, so any wait timed by this clock crosses midnight. The
    // field is mutable because the read is const.
    mutable double t = 86399.2;
    double secondsSinceMidnight() const override
    {
        t += 0.05;
        if (t >= 86400.0)
            t -= 86400.0;
        return t;
    }
};

// Runs start-up in a folder of its own, as the program does.
struct InFolder {
    // The old folder is captured before the constructor changes it, so the destructor restores it
    // for later tests.
    QString old = QDir::currentPath();
    explicit InFolder(const QString &dir) { QDir::setCurrent(dir); }
    ~InFolder() { QDir::setCurrent(old); }
};
} // namespace

class StartupSequenceTest : public QObject {
    Q_OBJECT
    QTemporaryDir *tmp = nullptr;
    QString app;

private slots:
    // The scripts are written in the file order b, a, c with names that do not follow that order.
    // This shows the engine list is sorted by engine name. The user data here gives waits of 50
    // and 7.
    void init()
    {
        resetProgramState();
        tmp = new QTemporaryDir;
        app = tmp->path();
        QDir(app).mkpath("data");
        WriteBytes(app + "/userdata.kvx",
                   "Korvane Postrider User Information File\r\nCreated using Korvane Postrider V2.01d\r\n"
                   "me@site.example\r\nmail.host\r\n50\r\n7\r\nEnd Of User Data File\r\n");
        WriteBytes(app + "/wizdata.kvx", "Korvane\r\ncats\r\nComputers\r\nArts\r\nBusiness\r\nendcats\r\nad2\r\n");
        WriteBytes(app + "/data/b.edt", Script("beta Links", "FFA"));
        WriteBytes(app + "/data/a.edt", Script("Zed Search", "SPIDER"));
        WriteBytes(app + "/data/c.edt", Script("Alpha Dir", "DIRECTORY"));
    }
    void cleanup()
    {
        delete tmp;
        // Removes the test clock once the test is over, so no later test keeps using it.
        setClock(nullptr);
    }

    // The engine names come out as Alpha Dir, beta Links, Zed Search, so the sort ignores case; in
    // plain character order "Zed" would come before "beta". Start-up also writes englist.dat into
    // the data folder.
    void fillsTheMainWindow()
    {
        ScriptedMessages msgs;
        MainWindow w;
        InFolder in(app);
        const std::optional<StartupData> data = RunStartup(StartupOptions{0});
        QVERIFY(data);
        w.applyStartup(*data);
        QCOMPARE(msgs.shown.size(), 0);
        const ProgramState &ps = programState();
        QCOMPARE(ps.AppTitle, QStringLiteral("Korvane Postrider V2.01d"));
        QCOMPARE(QDir(ps.AppDir).canonicalPath(), QDir(app).canonicalPath());
        QCOMPARE(ps.ServerWaitSeconds, 50);
        QCOMPARE(ps.FeedbackWaitSeconds, 7);
        QVERIFY(!ps.SponsorPageDuringRun);
        QVERIFY(ps.SponsorPageAfterRun);
        QCOMPARE(w.windowTitle(), ps.AppTitle);
        QCOMPARE(w.findChild<QLabel *>(kEngineCountLabel)->text(), QStringLiteral(" 3 engines available"));
        QCOMPARE(w.findChild<QLabel *>(kHelpLineLabel)->text(), QString());
        QCOMPARE(w.findChild<QLineEdit *>(kEmailText)->text(), QStringLiteral("me@site.example"));
        QCOMPARE(w.findChild<QComboBox *>(kCategoryBox)->currentText(), QStringLiteral("Business"));
        QCOMPARE(w.findChild<QComboBox *>(kCountryBox)->currentText(), QStringLiteral("United Kingdom"));
        auto *engines = w.findChild<QListWidget *>(kEngineList);
        QStringList names;
        for (int i = 0; i < engines->count(); ++i)
            names << engines->item(i)->text();
        QCOMPARE(names, (QStringList{"Alpha Dir", "beta Links", "Zed Search"}));
        QVERIFY(QFile::exists(app + "/data/englist.dat"));
    }

    void splashShowsAndEndsAcrossMidnight()
    {
        ScriptedMessages msgs;
        LateClock late;
        setClock(&late);
        InFolder in(app);
        bool splashSeen = false, stripSeen = false;
        QTimer probe;
        // Polls every 10 ms while RunStartup runs, noting whether the "Start" and "Disclaimer"
        // windows are ever visible.
        QObject::connect(&probe, &QTimer::timeout, [&] {
            for (QWidget *tw : QApplication::topLevelWidgets()) {
                if (tw->isVisible() && tw->objectName() == "Start")
                    splashSeen = true;
                if (tw->isVisible() && tw->objectName() == "Disclaimer")
                    stripSeen = true;
            }
        });
        probe.start(10);
        QElapsedTimer t;
        t.start();
        QVERIFY(RunStartup(StartupOptions{2}).has_value());
        // Start-up must end within ten seconds even though the clock wraps past midnight during
        // the splash.
        QVERIFY(t.elapsed() < 10000);
        QVERIFY(splashSeen);
        QVERIFY(stripSeen);
        for (QWidget *tw : QApplication::topLevelWidgets())
            QVERIFY2(!(tw->isVisible() && (tw->objectName() == "Start" || tw->objectName() == "Disclaimer")),
                     "the splash must be closed");
    }

    // Without the category file, RunStartup returns no data and shows one message, with style 16,
    // that names the file.
    void missingDataFileExplainsAndEnds()
    {
        QFile::remove(app + "/wizdata.kvx");
        ScriptedMessages msgs;
        InFolder in(app);
        QVERIFY(!RunStartup(StartupOptions{0}).has_value());
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown[0].text.contains("wizdata.kvx"));
        QCOMPARE(msgs.shown[0].style, 16);
    }

    // What a first run that stopped before its scripts arrived leaves: the
    // main window opens without engines, and the message offers the update.
    void emptyDataFolderOpensTheWindowWithoutEngines()
    {
        QDir(app + "/data").removeRecursively();
        QDir(app).mkpath("data");
        ScriptedMessages msgs;
        InFolder in(app);
        const std::optional<StartupData> data = RunStartup(StartupOptions{0});
        QVERIFY(data.has_value());
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, QStringLiteral("Engine Data"));
        QVERIFY(msgs.shown[0].text.contains("'Update Engine Data Files'"));
        // The window is filled after start-up has returned, and it counts zero engines.
        MainWindow w;
        w.applyStartup(*data);
        QCOMPARE(w.findChild<QLabel *>(kEngineCountLabel)->text(), QStringLiteral(" 0 engines available"));
    }
};

QTEST_MAIN(StartupSequenceTest)
#include "startupsequence_test.moc"
