// korpost-window: the program's window. The main window runs start-up and
// stays the home window until a submission run takes over. "korpost"
// starts it for every command line that is not "--batch ...", which runs
// without it (and without its browser engine).
#include "htmlview/webengineenv.h"
#include "ledger/programledger.h"
#include "mainwindow/mainwindow.h"
#include "manual/manualwindow.h"
#include "run/launch.h"
#include "startup/startupsequence.h"
#include "state/makeroptions.h"
#include "state/programfolder.h"
#include "state/programstate.h"
#include "ui/messages.h"
#include "update/firstrunwindows.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QStringList>
#include <csignal>
#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    // Under a file size limit a write past it would end the program on the
    // spot, losing what the user typed and leaving a half-written temporary
    // file. Ignored, the write fails with its error like a full disk, the
    // writer removes its temporary file and the user is told.
    std::signal(SIGXFSZ, SIG_IGN);
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    // Help, version and a bad option need no display: answered with a core
    // application before the window system is touched.
    const bool asksForText = arguments.contains(QStringLiteral("--help")) || arguments.contains(QStringLiteral("-h"))
        || arguments.contains(QStringLiteral("--version")) || arguments.contains(QStringLiteral("-v"));
    std::unique_ptr<QCoreApplication> app;
    if (asksForText) {
        app = std::make_unique<QCoreApplication>(argc, argv);
    } else {
        PrepareWebEngineEnvironment();
        app = std::make_unique<QApplication>(argc, argv);
    }
    QCoreApplication::setApplicationName(QStringLiteral("korpost"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KORPOST_VERSION));

    QCommandLineParser cli;
    cli.setApplicationDescription(QStringLiteral("Korvane Postrider: submits a web site to search engines."));
    cli.addHelpOption();
    cli.addVersionOption();
    const QCommandLineOption serverOpt = MakerServerOption();
    const QCommandLineOption contactOpt = MakerContactOption();
    const QCommandLineOption splashOpt(QStringLiteral("splash-seconds"),
                                       QStringLiteral("How long the splash stays (default 10; 0 skips it)."),
                                       QStringLiteral("seconds"), QStringLiteral("10"));
    const QCommandLineOption batchOpt(QStringLiteral("batch"),
                                      QStringLiteral("Submits without a window; see korpost --batch --help."));
    const QCommandLineOption dataDirOpt(
        QStringLiteral("data-dir"),
        QStringLiteral(
            "The program folder with the data files (default: the current folder when it holds them or is empty, "
            "else korpost in the XDG data folder)."),
        QStringLiteral("folder"));
    cli.addOption(batchOpt);
    cli.addOption(dataDirOpt);
    cli.addOption(serverOpt);
    cli.addOption(contactOpt);
    cli.addOption(splashOpt);
    cli.process(*app); // help and version print and end the program here
    if (asksForText) { // "-v" was the value of another option
        std::fputs(qPrintable(cli.helpText()), stdout);
        return 0;
    }

    ProgramState &ps = programState();
    if (cli.isSet(serverOpt))
        ps.MakerServer = cli.value(serverOpt);
    if (cli.isSet(contactOpt))
        ps.MakerContact = cli.value(contactOpt);
    StartupOptions options;
    bool ok = false;
    options.splashSeconds = cli.value(splashOpt).toDouble(&ok);
    if (!ok || options.splashSeconds < 0) {
        std::fprintf(stderr, "korpost: --splash-seconds needs a number of seconds\n");
        return 2;
    }

    options.appDir = ChooseProgramFolder(cli.value(dataDirOpt), QDir::currentPath(), UserProgramFolder()).folder;
    if (!QDir().mkpath(options.appDir)) {
        MsgBox(QStringLiteral("The Postrider cannot start: the program folder %1 cannot be made.")
                   .arg(QDir::toNativeSeparators(options.appDir)),
               MsgCritical, QStringLiteral("Error"));
        return 1;
    }

    const ServerAddress makerServer = [](const QString &path) { return programState().MakerUrl(path); };
    options.firstRun = [&](const QString &appDir, bool userDataPresent, bool catalogPresent) {
        FirstRunOptions setup;
        setup.appDir = appDir;
        setup.appTitle = programState().AppTitle;
        setup.server = makerServer;
        setup.userDataPresent = userDataPresent;
        setup.catalogPresent = catalogPresent;
        return RunFirstRunSetup(setup);
    };

    // The submission history of the program folder, for the main window
    // (skip recent, "Submission History") and the run that records in it.
    ProgramLedger ledger(options.appDir);
    MainWindow mainWindow;
    mainWindow.setLedger(&ledger);
    mainWindow.setRunLauncher([&ledger](const RunInput &input) {
        LaunchRun(
            input,
            [site = input.site](RunLists &lists, QWidget *runWindow, RunRecorder *recorder) {
                return ShowManualWindow(lists, site, runWindow, recorder);
            },
            &ledger.ledger());
    });
    mainWindow.setUpdateHandler([&] { MenuUpdate({programState().AppDir, makerServer, UpdateLimits{}, &mainWindow}); });
    // An update that the program's end cut short left its partial files
    // in the program folder.
    RemoveUpdateLeftovers(QDir::currentPath());
    const std::optional<StartupData> startup = RunStartup(options);
    if (!startup)
        return 1;
    mainWindow.applyStartup(*startup);
    mainWindow.show();
    return app->exec();
}
