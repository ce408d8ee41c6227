/*
 * Runs start-up in a fixed order. It sets the titles, holds an optional splash, and settles the
 * program folder. It then checks for the two required files, optionally running the first-run
 * setup. Finally it calls ReadStartupFiles, copies its settings into the shared ProgramState, and
 * shows its messages. A nullopt result means the program must end and every message has been
 * shown.
 */
#include "startup/startupsequence.h"

#include "startup/startup.h"
#include "state/clock.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "state/wait.h"
#include "windows/splash.h"

#include <QDir>
#include <cmath>

std::optional<StartupData> RunStartup(const StartupOptions &options)
{
    ProgramState &ps = programState();
    ps.ProductTitle = QString::fromLatin1(kProductTitle);
    ps.AppTitle = ps.ProductTitle;

    // The splash stays until the clock reaches the next whole second plus
    // the splash time; measured as elapsed time so midnight cannot stall it.
    if (options.splashSeconds > 0) {
        StartSplash splash;
        splash.showSplash();
        const double start = programClock().secondsSinceMidnight();
        // Example: start 3.4 with 10 splash seconds gives a wait of 9.6, ending at 13.0 on the
        // clock.
        const double wait = std::floor(start) + options.splashSeconds - start;
        WaitUntil([&] { return SecondsBetween(start, programClock().secondsSinceMidnight()) >= wait; });
        splash.closeSplash();
    }

    ps.AppDir = options.appDir.isEmpty() ? QDir::currentPath() : options.appDir;
    ps.UserDataPresent = false;
    ps.CatalogPresent = false;
    ps.SponsorPageDuringRun = false;
    ps.SponsorPageAfterRun = false;

    const QStringList missing = MissingStartupFiles(ps.AppDir);
    ps.UserDataPresent = !missing.contains(QLatin1String("userdata.kvx"));
    ps.CatalogPresent = !missing.contains(QLatin1String("wizdata.kvx"));
    // Without a setup function a missing file ends start-up below. A true result from the setup
    // means both files were written, so both flags become true.
    if (!missing.isEmpty() && options.firstRun) {
        if (!options.firstRun(ps.AppDir, ps.UserDataPresent, ps.CatalogPresent))
            return std::nullopt;
        ps.UserDataPresent = true;
        ps.CatalogPresent = true;
    } else if (!missing.isEmpty()) {
        MsgBox(QStringLiteral("The Postrider cannot start: the program folder %1 does not hold %2.")
                   .arg(QDir::toNativeSeparators(ps.AppDir), missing.join(QStringLiteral(" and ")))
                   + CR + CR
                   + QStringLiteral("Start the Postrider from the folder that holds its data files, or re-install the Wizard."),
               MsgCritical, QStringLiteral("Error"));
        return std::nullopt;
    }

    // Read only after the setup has written any missing files.
    StartupOutcome out = ReadStartupFiles(ps.AppDir);
    ps.ServerWaitSeconds = out.data.serverWaitSeconds;
    ps.FeedbackWaitSeconds = out.data.feedbackWaitSeconds;
    ps.SponsorPageDuringRun = out.data.sponsorPageDuringRun;
    ps.SponsorPageAfterRun = out.data.sponsorPageAfterRun;

    // Shown only after the program state holds the new settings.
    for (const StartupMessage &m : out.messages)
        MsgBox(m.text, m.style, m.title);
    return out.data;
}
