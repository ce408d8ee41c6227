/*
 * Runs the engine data update and describes its result. DownloadEngineData clears leftovers and
 * fetches the download list with retries, then stores the list as engtmp.kvx. It then fetches the
 * manual engine file, the IndexNow list and each listed script into an engtmp-XXXXXX temporary
 * folder beside the data folder, checking each document before writing it. InstallFetchedFiles
 * renames the stored files into place and deletes installed scripts the list no longer names.
 * Every return after engtmp.kvx is written deletes it again, and the QTemporaryDir removes the
 * fetch folder when it goes out of scope. UpdateProblemsText turns the collected UpdateOutcome
 * into message lines.
 */
#include "update/enginedownload.h"

#include "catalogue/datafiles.h"
#include "htmlview/htmlview.h"
#include "indexnow/endpointlist.h"
#include "state/messagestyle.h"
#include "state/programstate.h"
#include "state/textfile.h"
#include "state/wait.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <filesystem>

namespace {
const QString kDownloadListFile = QStringLiteral("engtmp.kvx");
// QTemporaryDir replaces the trailing Xs with random characters. RemoveUpdateLeftovers relies on
// both the text before the first X and the pattern's total length.
const QString kFetchFolderPattern = QStringLiteral("engtmp-XXXXXX");
const QString kManualFile = QStringLiteral("mansub.kvx");
const QString kIndexNowFile = QString::fromLatin1(kIndexNowEndpointsFile);
// A message names at most this many names of one kind; the rest are counted.
constexpr qsizetype kMaxNamed = 15;

// An unset tick callback is simply skipped.
void Tick(const UpdateProgress &progress, UpdateStep step)
{
    if (progress.tick)
        progress.tick(step);
}

// An unset givenUp callback counts as never giving up.
bool GaveUp(const UpdateProgress &progress)
{
    return progress.givenUp && progress.givenUp();
}

QString Native(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Names the disk a folder is on, and how much room it has left, for a
// message about a write that failed (most often a full disk).
QString DiskOf(const QString &folder)
{
    // When QStorageInfo cannot resolve the folder, only the folder is named. Otherwise
    // bytesAvailable is divided by 1024, so 5,242,880 bytes reads as 5120 KB free.
    const QStorageInfo disk(folder);
    if (!disk.isValid())
        return QStringLiteral("the disk that holds %1").arg(Native(folder));
    return QStringLiteral("the disk that holds %1 (%2, %3 KB free)")
        .arg(Native(folder), Native(disk.rootPath()))
        .arg(disk.bytesAvailable() / 1024);
}

// *listed is true only when the folder exists and is readable, so a missing folder is not mistaken
// for one holding no scripts. The case-sensitive ".edt" match also takes hidden and system files,
// sorted by name.
QStringList InstalledScripts(const QString &dataDir, bool *listed)
{
    QDir dir(dataDir);
    *listed = dir.exists() && dir.isReadable();
    QStringList scripts;
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Name))
        if (name.endsWith(QLatin1String(".edt")))
            scripts << name;
    return scripts;
}

// The error_code overload does not throw; on failure the system's message goes to *error.
// Converting through UTF-16 keeps non-ASCII names intact, and an existing target file is replaced
// by the rename.
bool MoveInto(const QString &from, const QString &to, QString *error)
{
    std::error_code ec;
    std::filesystem::rename(std::filesystem::path(from.toStdU16String()), std::filesystem::path(to.toStdU16String()),
                            ec);
    if (ec)
        *error = QString::fromStdString(ec.message());
    return !ec;
}

// Moves the fetched scripts into the data folder (each rename replaces the
// installed copy in one step), removes installed scripts that the list no
// longer names, and puts the fetched manual engine file in place. False
// with error set when the data folder cannot be changed.
bool InstallFetchedFiles(const QString &fetchedDir, const QString &appDir, const DownloadList &list, bool manualFetched,
                         bool indexNowFetched, UpdateOutcome &outcome, QString *error)
{
    // The data folder must be listable before anything is moved; otherwise nothing is changed.
    const QString dataDir = DataDirPath(appDir);
    bool listed = false;
    const QStringList installed = InstalledScripts(dataDir, &listed);
    if (!listed) {
        *error = QStringLiteral("the data folder %1 cannot be listed").arg(Native(dataDir));
        return false;
    }
    // Every name the list accepted counts here, including scripts that were missed, unwritten or
    // not scripts. Their installed copies therefore survive the removal step below.
    QSet<QString> listedNames;
    for (const ScriptListEntry &e : list.scripts)
        listedNames.insert(e.fileName);
    QString why;
    // All moves come before any deletion. A failed move returns at once, with the earlier scripts
    // already installed and nothing removed.
    for (const QString &name : outcome.stored) {
        if (!MoveInto(QDir(fetchedDir).filePath(name), QDir(dataDir).filePath(name), &why)) {
            *error = QStringLiteral("%1 could not be installed (%2)").arg(name, why);
            return false;
        }
    }
    for (const QString &name : installed) {
        if (listedNames.contains(name))
            continue;
        if (!QFile::remove(QDir(dataDir).filePath(name))) {
            *error = QStringLiteral("%1 could not be deleted").arg(name);
            return false;
        }
        outcome.removed << name;
    }
    // A failed move of the manual or IndexNow file is only noted in the outcome; the scripts stay
    // installed and the result is still true.
    if (manualFetched && !MoveInto(QDir(fetchedDir).filePath(kManualFile), AppFilePath(appDir, kManualFile), &why))
        outcome.manualFileError = QStringLiteral("it could not be put in place (%1)").arg(why);
    if (indexNowFetched
        && !MoveInto(QDir(fetchedDir).filePath(kIndexNowFile), AppFilePath(appDir, kIndexNowFile), &why))
        outcome.indexNowFileError = QStringLiteral("it could not be put in place (%1)").arg(why);
    return true;
}

// Returns a fresh outcome carrying only status and error, with every list empty.
UpdateOutcome Stopped(UpdateOutcome::Status status, const QString &error = QString())
{
    UpdateOutcome out;
    out.status = status;
    out.error = error;
    return out;
}

// What becomes of the manual engine file that arrived (or did not): written
// into the fetch folder, to be put in place with the scripts. False when
// there is nothing to put in place; the reason is in the outcome.
bool KeepManualFile(const FetchedDocument &doc, const QString &fetchedDir, UpdateOutcome &outcome)
{
    // The first problem found wins: not arrived, not a manual file, or not writable. The error is
    // reset to empty on success, and DiskOf is given the fetch folder's parent, the program
    // folder.
    QString problem;
    if (doc.status != FetchedDocument::Arrived)
        problem = QStringLiteral("it did not arrive (%1)").arg(doc.reason.isEmpty() ? QStringLiteral("no answer") : doc.reason);
    else if (const QString notManual = ManualFileProblem(doc.bytes); !notManual.isEmpty())
        problem = QStringLiteral("what arrived is not a manual engine file: %1").arg(notManual);
    else if (QString error; !WriteFileAtomically(QDir(fetchedDir).filePath(kManualFile), StoredDocumentBytes(doc.bytes),
                                                 &error))
        problem = QStringLiteral("it could not be written to %1: %2").arg(DiskOf(QFileInfo(fetchedDir).path()), error);
    outcome.manualFileError = problem;
    return problem.isEmpty();
}

// The IndexNow endpoint list, fetched once and kept beside the scripts when
// it reads as one. A maker's server from before IndexNow has none (404):
// that is no problem to report.
bool KeepIndexNowFile(HtmlView *view, const QString &address, const FetchLimits &limits, const GiveUpCheck &givenUp,
                      const QString &fetchedDir, UpdateOutcome &outcome)
{
    // The IndexNow list is fetched only once, with no retries, using the list's start, stall and
    // total limits.
    const FetchedDocument doc = FetchOnce(view, address, limits, givenUp);
    QString problem;
    // Returning before the error is set leaves indexNowFileError empty, so the report stays silent
    // and no file is moved.
    if (doc.status == FetchedDocument::Refused && doc.httpStatus == 404)
        return false; // the server offers no list: whatever is installed stays, and nothing needs saying
    if (doc.status != FetchedDocument::Arrived)
        problem = QStringLiteral("it did not arrive (%1)")
                      .arg(doc.reason.isEmpty() ? QStringLiteral("no answer") : doc.reason);
    else if (const QString notList = IndexNowFileProblem(doc.bytes); !notList.isEmpty())
        problem = QStringLiteral("what arrived is not an IndexNow endpoint list: %1").arg(notList);
    else if (QString error;
             !WriteFileAtomically(QDir(fetchedDir).filePath(kIndexNowFile), StoredDocumentBytes(doc.bytes), &error))
        problem = QStringLiteral("it could not be written to %1: %2").arg(DiskOf(QFileInfo(fetchedDir).path()), error);
    outcome.indexNowFileError = problem;
    return problem.isEmpty();
}

// Fetches one script into the fetch folder and files it under what became
// of it. False when the user gave up.
bool FetchScript(HtmlView *view, const QString &address, const QString &fileName, const QString &fetchedDir,
                 const UpdateLimits &limits, const UpdateProgress &progress, UpdateOutcome &outcome)
{
    // The first limit bounds the wait for the script to begin arriving, stallMs bounds a pause in
    // arrival, and scriptTotalMs bounds the whole request.
    const FetchedDocument script
        = FetchOnce(view, address, {limits.scriptMs, limits.stallMs, limits.scriptTotalMs}, progress.givenUp);
    // The give-up check runs even after a successful fetch, so a give-up during the last bytes
    // still stops the update.
    if (script.status == FetchedDocument::GivenUp || GaveUp(progress))
        return false;
    // Each call that returns true files the name in exactly one list: missed, notScripts,
    // unwritten or stored.
    if (script.status != FetchedDocument::Arrived) {
        outcome.missed << fileName;
        return true;
    }
    // The size limit is tested first, so an oversized document is never parsed.
    QString problem = script.bytes.size() > kMaxScriptBytes
        ? QStringLiteral("it is larger than %1 KB").arg(kMaxScriptBytes / 1024)
        : DownloadedScriptProblem(script.bytes);
    if (!problem.isEmpty()) {
        outcome.notScripts.append({fileName, problem});
        return true;
    }
    QString error;
    if (!WriteFileAtomically(QDir(fetchedDir).filePath(fileName), StoredDocumentBytes(script.bytes), &error)) {
        outcome.unwritten << fileName;
        // Only the first write error is kept; later failures only add their names to unwritten.
        if (outcome.diskError.isEmpty())
            outcome.diskError = QStringLiteral("%1: %2").arg(DiskOf(QFileInfo(fetchedDir).path()), error);
        return true;
    }
    outcome.stored << fileName;
    return true;
}
} // namespace

QString DownloadedScriptProblem(const QByteArray &bytes)
{
    ScriptHead head;
    QString reason;
    // Starts with the head check and returns its reason unchanged.
    if (!ParseScriptHead(bytes, true, head, reason))
        return reason;
    TextReader items(DecodeFileText(bytes));
    QString item;
    // Items one to five are read and discarded; the sixth must be "[ENGINE INFO]". A text holding
    // only five items is reported as ending too early.
    for (int i = 1; i <= 6; ++i)
        if (!items.ReadItem(item))
            return QStringLiteral("it ends before its engine information");
    if (item != QLatin1String("[ENGINE INFO]"))
        return QStringLiteral("it has no [ENGINE INFO] line where a script has it");
    return {};
}

QString ManualFileProblem(const QByteArray &bytes)
{
    if (LooksBinary(bytes))
        return QStringLiteral("it is not a text file");
    const QString text = DecodeFileText(bytes);
    // An error or login page may be too short to make one whole record.
    if (text.trimmed().startsWith(QLatin1Char('<')))
        return QStringLiteral("it is a web page");
    // Records of three items, as the manual engine list reads them; an
    // incomplete last record and records without a name are passed over.
    TextReader items(text);
    int record = 0;
    QString name, address, note;
    while (items.ReadItem(name) && items.ReadItem(address) && items.ReadItem(note)) {
        ++record;
        if (name.isEmpty())
            continue;
        if (!address.startsWith(QLatin1String("http://"), Qt::CaseInsensitive)
            && !address.startsWith(QLatin1String("https://"), Qt::CaseInsensitive))
            return QStringLiteral("record%1 gives no web address").arg(SpacedNumber(record));
    }
    return {};
}

QString IndexNowFileProblem(const QByteArray &bytes)
{
    // The reader's own problem comes first; an empty but well-formed list is refused after it.
    const IndexNowEndpointList list = ReadIndexNowEndpoints(bytes);
    if (!list.problem.isEmpty())
        return list.problem;
    if (list.endpoints.isEmpty())
        return QStringLiteral("it names no endpoint");
    return {};
}

void RemoveUpdateLeftovers(const QString &appDir)
{
    const QDir dir(appDir);
    // The result is ignored; a missing engtmp.kvx is the usual case.
    QFile::remove(dir.filePath(kDownloadListFile));
    // The prefix is the text before the first X, "engtmp-". The length check below requires
    // exactly 13 characters, so a folder such as "engtmp-old" is left alone.
    const QString prefix = kFetchFolderPattern.left(kFetchFolderPattern.indexOf(QLatin1Char('X')));
    for (const QFileInfo &folder : dir.entryInfoList({prefix + QLatin1Char('*')}, QDir::Dirs | QDir::Hidden)) {
        // Only a folder of this program's own making, never one a link
        // leads to.
        if (!folder.isSymLink() && folder.fileName().size() == kFetchFolderPattern.size())
            QDir(folder.filePath()).removeRecursively();
    }
}

UpdateOutcome DownloadEngineData(HtmlView *view, const QString &appDir, const ServerAddress &server,
                                 const UpdateLimits &limits, const UpdateProgress &progress)
{
    // Leftovers from a run that was cut short are cleared before anything new is created next to
    // them.
    RemoveUpdateLeftovers(appDir);
    YieldOnce();
    Tick(progress, UpdateStep::Connecting);

    // The list starts with retryMs as its start limit and is asked for again until listGiveUpMs
    // has passed. The ObtainingIndex tick fires at the first arrival only.
    const FetchLimits listLimits{limits.retryMs, limits.stallMs, limits.listTotalMs};
    const FetchedDocument listDoc
        = FetchWithRetry(view, server(QStringLiteral("/wizdata/englist.dat")), listLimits, limits.listGiveUpMs,
                         progress.givenUp, [&] { Tick(progress, UpdateStep::ObtainingIndex); });
    // GaveUp is checked whatever the fetch returned, so a give-up at the very end is honoured.
    if (listDoc.status == FetchedDocument::GivenUp || GaveUp(progress))
        return Stopped(UpdateOutcome::GivenUp);
    if (listDoc.status != FetchedDocument::Arrived)
        return Stopped(UpdateOutcome::NotArrived,
                       listDoc.reason.isEmpty() ? QStringLiteral("the server did not answer") : listDoc.reason);
    // A list that cannot be used would take every script away with it.
    const DownloadList list = ReadDownloadList(listDoc.bytes);
    if (!list.damaged.isEmpty())
        return Stopped(UpdateOutcome::ListDamaged, list.damaged);
    const QString listPath = AppFilePath(appDir, kDownloadListFile);
    QString error;
    // engtmp.kvx is written before any script is fetched; if it cannot be written, nothing more is
    // fetched.
    if (!WriteFileAtomically(listPath, StoredDocumentBytes(listDoc.bytes), &error))
        return Stopped(UpdateOutcome::ListNotStored, error);

    // Everything is fetched beside the data folder, on the same disk, so
    // that installing it is a rename; the folder goes with its contents
    // however the download ends.
    const QString dataDir = DataDirPath(appDir);
    // The fetch folder is created in the program folder, so the data folder and the fetch folder
    // share a disk.
    QTemporaryDir fetched(AppFilePath(appDir, kFetchFolderPattern));
    if (!QDir().mkpath(dataDir) || !fetched.isValid()) {
        QFile::remove(listPath);
        return Stopped(UpdateOutcome::DiskProblem,
                       QStringLiteral("the folders %1 and %2 cannot be written").arg(Native(dataDir), Native(fetched.path())));
    }

    UpdateOutcome outcome;
    // Whether an earlier mansub.kvx exists is recorded before the fetch, for the report's "old one
    // is kept" wording.
    outcome.manualFileKept = QFile::exists(AppFilePath(appDir, kManualFile));
    const FetchedDocument manualDoc = FetchWithRetry(view, server(QStringLiteral("/wizdata/mansub.dat")), listLimits,
                                                     limits.listGiveUpMs, progress.givenUp);
    if (manualDoc.status == FetchedDocument::GivenUp || GaveUp(progress)) {
        QFile::remove(listPath);
        return Stopped(UpdateOutcome::GivenUp);
    }
    // A manual file that cannot be kept is reported but does not stop the update.
    const bool manualFetched = KeepManualFile(manualDoc, fetched.path(), outcome);
    // The same before-fetch record is made for indexnow.kvx.
    outcome.indexNowFileKept = QFile::exists(AppFilePath(appDir, kIndexNowFile));
    const bool indexNowFetched = KeepIndexNowFile(view, server(QStringLiteral("/wizard/indexnow.kvx")),
                                                  {limits.retryMs, limits.stallMs, limits.listTotalMs},
                                                  progress.givenUp, fetched.path(), outcome);
    if (GaveUp(progress)) {
        QFile::remove(listPath);
        return Stopped(UpdateOutcome::GivenUp);
    }
    Tick(progress, UpdateStep::ObtainingData);

    outcome.refused = list.refused;
    // Names refused by the list arrive through outcome.refused first; path refusals from the loop
    // are appended after them.
    for (const ScriptListEntry &entry : list.scripts) {
        // The name was checked as a name; the path it makes must also be a
        // script directly inside the data folder.
        if (!IsEngineScriptPath(appDir, Native(QDir(dataDir).filePath(entry.fileName)))) {
            outcome.refused.append({entry.fileName, QStringLiteral("the name leaves the data folder")});
            continue;
        }
        if (progress.fetching)
            progress.fetching(entry.engineName);
        // FetchScript returns false only on a give-up. Since installation comes after the loop,
        // nothing is installed or removed in that case.
        if (!FetchScript(view, server(QStringLiteral("/wizdata/engs/") + entry.fileName), entry.fileName,
                         fetched.path(), limits, progress, outcome)) {
            QFile::remove(listPath);
            return Stopped(UpdateOutcome::GivenUp);
        }
    }

    // On failure the outcome keeps the lists gathered so far. stored names what reached the fetch
    // folder, not necessarily what was moved.
    if (!InstallFetchedFiles(fetched.path(), appDir, list, manualFetched, indexNowFetched, outcome, &error)) {
        QFile::remove(listPath);
        outcome.status = UpdateOutcome::DiskProblem;
        outcome.error = error;
        return outcome;
    }
    Tick(progress, UpdateStep::Finished);
    // engtmp.kvx exists only while an update runs and is removed on success as well.
    QFile::remove(listPath);
    return outcome;
}

QString UnexpectedDiskProblemText()
{
    return QStringLiteral("The Wizard has encountered an unexpected problem when trying to write to your hard disk.")
        + CR + CR + QStringLiteral("Please re-install the Wizard software in a different directory and try again.");
}

namespace {
// "a.edt, b.edt and 3 more"
QString NamesText(const QStringList &names)
{
    // For example, 17 names give the first 15 joined by ", ", followed by " and 2 more".
    QString text = names.mid(0, kMaxNamed).join(QStringLiteral(", "));
    if (names.size() > kMaxNamed)
        text += QStringLiteral(" and %1 more").arg(names.size() - kMaxNamed);
    return text;
}
} // namespace

QString UpdateProblemsText(const UpdateOutcome &outcome)
{
    QStringList lines;
    // Only the three list statuses add a status line; GivenUp, DiskProblem and Finished add none
    // here.
    if (outcome.status == UpdateOutcome::NotArrived)
        lines << QStringLiteral("The engine list did not arrive from the server (%1); no engine data was changed.")
                     .arg(outcome.error);
    if (outcome.status == UpdateOutcome::ListNotStored)
        lines << QStringLiteral("The engine list could not be stored (%1); no engine data was changed.")
                     .arg(outcome.error);
    if (outcome.status == UpdateOutcome::ListDamaged)
        lines << QStringLiteral("The engine list from the server cannot be used (%1); no engine data was changed.")
                     .arg(outcome.error);
    if (!outcome.manualFileError.isEmpty())
        lines << QStringLiteral("The manual engine file mansub.kvx was not replaced: %1; ").arg(outcome.manualFileError)
                + (outcome.manualFileKept ? QStringLiteral("the old one is kept.")
                                          : QStringLiteral("no manual engines can be offered until it is downloaded."));
    if (!outcome.indexNowFileError.isEmpty())
        lines << QStringLiteral("The IndexNow endpoint list indexnow.kvx was not replaced: %1; ")
                     .arg(outcome.indexNowFileError)
                + (outcome.indexNowFileKept
                       ? QStringLiteral("the old one is kept.")
                       : QStringLiteral("no IndexNow engines can be offered until it is downloaded."));
    // At most 15 refused names get their own line; 20 refused names give 15 lines and then "...
    // and 5 more".
    for (qsizetype i = 0; i < outcome.refused.size() && i < kMaxNamed; ++i)
        lines << QStringLiteral("The engine list names \"%1\", which was not downloaded: %2.")
                     .arg(outcome.refused[i].name, outcome.refused[i].reason);
    if (outcome.refused.size() > kMaxNamed)
        lines << QStringLiteral("... and %1 more names that were not downloaded.").arg(outcome.refused.size() - kMaxNamed);
    for (qsizetype i = 0; i < outcome.notScripts.size() && i < kMaxNamed; ++i)
        lines << QStringLiteral("What arrived for %1 is not an engine script (%2); any copy already installed is kept.")
                     .arg(outcome.notScripts[i].name, outcome.notScripts[i].reason);
    if (outcome.notScripts.size() > kMaxNamed)
        lines << QStringLiteral("... and %1 more scripts that were not engine scripts.")
                     .arg(outcome.notScripts.size() - kMaxNamed);
    // The disk named is the one from the first failed write, and all unwritten names share it.
    if (!outcome.unwritten.isEmpty())
        lines << QStringLiteral("These scripts arrived but could not be written to %1; any copy already installed is kept: %2.")
                     .arg(outcome.diskError, NamesText(outcome.unwritten));
    if (!outcome.missed.isEmpty())
        lines << QStringLiteral("These scripts did not arrive; any copy already installed is kept: %1.")
                     .arg(NamesText(outcome.missed));
    // The lines are joined with CR. The result is empty when there is nothing to report.
    return lines.join(CR);
}
