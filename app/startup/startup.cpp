/*
 * Gathers what start-up reads without touching a window: the user data, the category file, the
 * country table, the IndexNow endpoints, and the engine index, which is rebuilt from the scripts
 * and loaded back. ReadStartupFiles fills one StartupOutcome in that order. It copies each
 * reader's values even when that reader reports a problem. Each problem adds a StartupMessage, and
 * the caller shows the messages in queue order. Two engine-data cases return early, which skips
 * the update notice at the end.
 */
#include "startup/startup.h"

#include "state/messagestyle.h"
#include "state/programstate.h"

#include <QDir>
#include <QFileInfo>

namespace {
// At most this many skipped scripts are named in one message; the rest are only counted.
constexpr int kMaxNamedScripts = 15;
}

QStringList MissingStartupFiles(const QString &appDir)
{
    // Exact names only: the first-run check looks for these two files.
    const QStringList present = QDir(appDir).entryList(QDir::Files | QDir::Hidden | QDir::System);
    // Missing names come back in the fixed order: user data first, then the category file.
    QStringList missing;
    for (const char *name : {"userdata.kvx", "wizdata.kvx"}) {
        if (!present.contains(QLatin1String(name)))
            missing << QLatin1String(name);
    }
    return missing;
}

QString UpdateNoticeText(int expectedScriptCount)
{
    return QStringLiteral("Since last using the Wizard, Korvane have written automatation scripts for more submission sites.")
        + CR + CR + QStringLiteral("There are now") + SpacedNumber(expectedScriptCount)
        + QStringLiteral(" automatic submission scripts available.") + CR + CR
        + QStringLiteral("To download and install the new scripts choose the 'Update Engine Data Files' option from the Files menu.");
}

namespace {
// The settings a short user data file left at their usual values.
QString UsualValuesText(const UserData &user)
{
    QStringList parts;
    // settingsRead counts how many of the three settings the file gave, in order. At 0 all three
    // parts are joined as "a, b and c"; at 2 only the feedback part is returned, as it stands.
    if (user.settingsRead < 1)
        parts << QStringLiteral("the e-mail address is left empty");
    if (user.settingsRead < 2)
        parts << QStringLiteral("the server may take%1 seconds to respond").arg(SpacedNumber(user.serverWaitSeconds));
    if (user.settingsRead < 3)
        parts << QStringLiteral("feedback screens show for%1 seconds").arg(SpacedNumber(user.feedbackWaitSeconds));
    if (parts.size() == 1)
        return parts[0];
    return parts.mid(0, parts.size() - 1).join(QStringLiteral(", ")) + QStringLiteral(" and ") + parts.last();
}
} // namespace

QString NoEngineScriptsText(const QString &appDir)
{
    return QStringLiteral("The engine data folder %1 holds no engine scripts yet.")
               .arg(QDir::toNativeSeparators(DataDirPath(appDir)))
        + CR + CR
        + QStringLiteral("To download and install them choose the 'Update Engine Data Files' option from the File menu.");
}

QString EnginesAvailableText(int count)
{
    return SpacedNumber(count) + QStringLiteral(" engines available");
}

namespace {

// The IndexNow endpoints; a program folder from before them has no list,
// and says nothing about it.
void readIndexNowEndpoints(const QString &appDir, StartupOutcome &out)
{
    // The endpoints are kept whatever the problem; an empty problem adds no message.
    const IndexNowEndpointList list = ReadIndexNowEndpointFile(appDir);
    out.data.indexNowEndpoints = list.endpoints;
    if (!list.problem.isEmpty())
        out.messages.append(
            {QStringLiteral("The IndexNow endpoint list indexnow.kvx could not be read (%1).").arg(list.problem) + CR
                 + CR + QStringLiteral("No IndexNow engines can be offered until it is downloaded again."),
             MsgExclamation, QStringLiteral("IndexNow Endpoints")});
}

} // namespace

StartupOutcome ReadStartupFiles(const QString &appDir)
{
    StartupOutcome out;
    StartupData &d = out.data;

    // User data: the e-mail address and the two waits.
    UserData user;
    QString error;
    const ReadStatus us = ReadUserDataFile(appDir, user, &error);
    // Copied before the status is checked, so the usual values the message names are the ones that
    // take effect.
    d.email = user.email;
    d.serverWaitSeconds = user.serverWaitSeconds;
    d.feedbackWaitSeconds = user.feedbackWaitSeconds;
    if (us != ReadStatus::Ok) {
        const QString why = us == ReadStatus::Short   ? QStringLiteral("is incomplete")
            : us == ReadStatus::Damaged                  ? QStringLiteral("is damaged (%1)").arg(error)
                                                         : QStringLiteral("could not be read (%1)").arg(error);
        out.messages.append({QStringLiteral("The user information file userdata.kvx ") + why + QLatin1Char('.') + CR + CR
                                 + QStringLiteral("Settings it does not give have their usual values: ")
                                 + UsualValuesText(user) + QLatin1Char('.') + CR + CR
                                 + QStringLiteral("Use 'User Options...' in the File menu to check them."),
                             MsgExclamation, QStringLiteral("User Data File")});
    }

    // Category file.
    CategoryFile cats;
    const ReadStatus cs = ReadCategoryFile(appDir, cats, &error);
    d.categories = cats.categories;
    d.expectedScriptCount = cats.expectedScriptCount;
    d.sponsorPageDuringRun = cats.sponsorPageDuringRun;
    d.sponsorPageAfterRun = cats.sponsorPageAfterRun;
    // These three statuses drop the categories and the expected count entirely; any other status
    // keeps what the file listed.
    if (cs == ReadStatus::Unreadable || cs == ReadStatus::Missing || cs == ReadStatus::Damaged) {
        d.categories.clear();
        d.expectedScriptCount = 0;
        out.messages.append({QStringLiteral("The category file wizdata.kvx could not be read (%1).").arg(error) + CR + CR
                                 + QStringLiteral("No categories can be offered until it is downloaded again at the start of the next submission."),
                             MsgExclamation, QStringLiteral("Category File")});
    } else if (cats.categories.size() < 2) {
        QString what = cats.categories.isEmpty() ? QStringLiteral("lists no categories")
                                                 : QStringLiteral("lists only one category");
        out.messages.append({QStringLiteral("The category file wizdata.kvx ") + what + QLatin1Char('.') + CR + CR
                                 + (cats.categories.isEmpty()
                                        ? QStringLiteral("A category must be chosen before submitting; a fresh category file is downloaded at the start of every submission.")
                                        : QStringLiteral("That category has been selected for you.")),
                             MsgExclamation, QStringLiteral("Category File")});
    } else if (cats.cut) {
        out.messages.append({QStringLiteral("The category file wizdata.kvx lists more than%1 categories; only the first%1 are offered.")
                                     .arg(SpacedNumber(kMaxListedItems)),
                             MsgExclamation, QStringLiteral("Category File")});
    }

    d.countries = CountryTable();
    d.selectedCountry = QStringLiteral("United Kingdom");
    readIndexNowEndpoints(appDir, out);

    // Engine index.
    const QString dataDir = QDir::toNativeSeparators(DataDirPath(appDir));
    // The index is rebuilt before the folder check, and its result is kept in the outcome whatever
    // follows.
    out.index = RebuildEngineIndex(appDir);
    const IndexResult &ix = out.index;
    // An empty or missing data folder is what a first run that stopped
    // before its scripts arrived leaves behind: the window opens without
    // engines and the user is offered the update, which fills it.
    const bool noFolder = !QFileInfo::exists(DataDirPath(appDir));
    // Either no folder, or a folder that was read and holds no files. Returning here skips the
    // update notice, since the message already offers the update.
    if (noFolder || (ix.listed && ix.fileCount == 0)) {
        out.messages.append({NoEngineScriptsText(appDir), MsgExclamation, QStringLiteral("Engine Data")});
        return out;
    }
    // The folder exists but could not be listed.
    if (!ix.listed) {
        out.messages.append({QStringLiteral("The engine data folder %1 could not be read: %2.").arg(dataDir, ix.error)
                                 + CR + CR + QStringLiteral("No engines can be listed."),
                             MsgExclamation, QStringLiteral("Engine Data")});
    } else {
        if (!ix.skipped.isEmpty()) {
            // For example, 18 skipped scripts name the first 15 and end with "... and 3 more."
            QString text = ix.skipped.size() == 1
                ? QStringLiteral("One engine script could not be used and has been left out:")
                : QStringLiteral("%1 engine scripts could not be used and have been left out:").arg(ix.skipped.size());
            text += CR;
            for (int i = 0; i < ix.skipped.size() && i < kMaxNamedScripts; ++i)
                text += CR + ix.skipped[i].fileName + QStringLiteral(": ") + ix.skipped[i].reason;
            if (ix.skipped.size() > kMaxNamedScripts)
                text += CR + QStringLiteral("... and %1 more.").arg(ix.skipped.size() - kMaxNamedScripts);
            text += CR + CR + QStringLiteral("Every other engine is listed as usual. 'Update Engine Data Files' in the File menu downloads fresh copies.");
            out.messages.append({text, MsgExclamation, QStringLiteral("Engine Scripts Skipped")});
        }
        if (!ix.written) {
            // The scripts may well be there; what failed is the index built
            // from them.
            out.messages.append({QStringLiteral("The engine index could not be rebuilt: %1.").arg(ix.error) + CR + CR
                                     + QStringLiteral("No engines can be listed."),
                                 MsgExclamation, QStringLiteral("Engine Data")});
        } else if (!LoadEngineIndex(appDir, d.catalogue, &error)) {
            out.messages.append({QStringLiteral("The engine index could not be read back: %1.").arg(error) + CR + CR
                                     + QStringLiteral("No engines can be listed."),
                                 MsgExclamation, QStringLiteral("Engine Data")});
        } else if (d.catalogue.isEmpty() && ix.skipped.isEmpty()) {
            // Files, but not one script (the index of an earlier start).
            out.messages.append({NoEngineScriptsText(appDir), MsgExclamation, QStringLiteral("Engine Data")});
            return out;
        }
    }

    // The expected count is 0 when the category file failed, so no notice appears then. After an
    // index failure the catalogue is empty, so any expected count above 0 brings the notice. For
    // example, 57 engines against an expected 60 shows it.
    if (d.catalogue.size() < d.expectedScriptCount)
        out.messages.append({UpdateNoticeText(d.expectedScriptCount), MsgInformation, QStringLiteral("Information Update")});
    return out;
}
