#include "update/enginedownload.h"

#include "catalogue/datafiles.h"
#include "htmlview/htmlview.h"
#include "state/textfile.h"
#include "state/wait.h"
#include "ui/messages.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <filesystem>

namespace {
const QString kDownloadListFile = QStringLiteral("engtmp.kvx");
const QString kManualFile = QStringLiteral("mansub.kvx");
// A message names at most this many refused names; the rest are counted.
constexpr qsizetype kMaxNamedRefusals = 15;

void Tick(const UpdateProgress &progress, UpdateStep step)
{
    if (progress.tick)
        progress.tick(step);
}

bool GaveUp(const UpdateProgress &progress)
{
    return progress.givenUp && progress.givenUp();
}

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

// Moves the fetched scripts into the data folder (each rename replaces the
// installed copy in one step) and removes installed scripts that the list
// no longer names. False with error set when the folder cannot be changed.
bool InstallScripts(const QString &fetchedDir, const QString &dataDir, const DownloadList &list,
                    UpdateOutcome &outcome, QString *error)
{
    bool listed = false;
    const QStringList installed = InstalledScripts(dataDir, &listed);
    if (!listed) {
        *error = QStringLiteral("the data folder %1 cannot be listed").arg(QDir::toNativeSeparators(dataDir));
        return false;
    }
    QSet<QString> listedNames;
    for (const ScriptListEntry &e : list.scripts)
        listedNames.insert(e.fileName);
    for (const QString &name : outcome.stored) {
        std::error_code ec;
        std::filesystem::rename(std::filesystem::path(QDir(fetchedDir).filePath(name).toStdU16String()),
                                std::filesystem::path(QDir(dataDir).filePath(name).toStdU16String()), ec);
        if (ec) {
            *error = QStringLiteral("%1 could not be installed (%2)").arg(name, QString::fromStdString(ec.message()));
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
    return true;
}

UpdateOutcome Stopped(UpdateOutcome::Status status, const QString &error = QString())
{
    UpdateOutcome out;
    out.status = status;
    out.error = error;
    return out;
}
} // namespace

UpdateOutcome DownloadEngineData(HtmlView *view, const QString &appDir, const ServerAddress &server,
                                 const UpdateLimits &limits, const UpdateProgress &progress)
{
    YieldOnce();
    Tick(progress, UpdateStep::Connecting);

    const FetchedDocument listDoc
        = FetchWithRetry(view, server(QStringLiteral("/wizdata/englist.dat")), limits.retryMs, limits.stallMs,
                         progress.givenUp, [&] { Tick(progress, UpdateStep::ObtainingIndex); });
    if (listDoc.status != FetchedDocument::Arrived)
        return Stopped(UpdateOutcome::GivenUp);
    // A list that cannot be used would take every script away with it.
    const DownloadList list = ReadDownloadList(listDoc.bytes);
    if (!list.damaged.isEmpty())
        return Stopped(UpdateOutcome::ListDamaged, list.damaged);
    const QString listPath = AppFilePath(appDir, kDownloadListFile);
    QString error;
    if (!WriteFileAtomically(listPath, StoredDocumentBytes(listDoc.bytes), &error))
        return Stopped(UpdateOutcome::ListNotStored, error);

    UpdateOutcome outcome;
    const FetchedDocument manualDoc = FetchWithRetry(view, server(QStringLiteral("/wizdata/mansub.dat")),
                                                     limits.retryMs, limits.stallMs, progress.givenUp);
    if (manualDoc.status != FetchedDocument::Arrived) {
        QFile::remove(listPath);
        return Stopped(UpdateOutcome::GivenUp);
    }
    if (!WriteFileAtomically(AppFilePath(appDir, kManualFile), StoredDocumentBytes(manualDoc.bytes), &error))
        outcome.manualFileError = error;

    // The scripts are fetched beside the data folder, on the same disk, so
    // that installing them is a rename.
    const QString dataDir = DataDirPath(appDir);
    QTemporaryDir fetched(AppFilePath(appDir, QStringLiteral("engtmp-XXXXXX")));
    if (!QDir().mkpath(dataDir) || !fetched.isValid()) {
        QFile::remove(listPath);
        return Stopped(UpdateOutcome::DiskProblem,
                       QStringLiteral("the folders %1 and %2 cannot be written")
                           .arg(QDir::toNativeSeparators(dataDir), QDir::toNativeSeparators(fetched.path())));
    }
    Tick(progress, UpdateStep::ObtainingData);

    outcome.refused = list.refused;
    for (const ScriptListEntry &entry : list.scripts) {
        // The name was checked as a name; the path it makes must also be a
        // script directly inside the data folder.
        if (!IsEngineScriptPath(appDir, QDir::toNativeSeparators(QDir(dataDir).filePath(entry.fileName)))) {
            outcome.refused.append({entry.fileName, QStringLiteral("the name leaves the data folder")});
            continue;
        }
        if (progress.fetching)
            progress.fetching(entry.engineName);
        const FetchedDocument script = FetchOnce(view, server(QStringLiteral("/wizdata/engs/") + entry.fileName),
                                                 {limits.scriptMs, limits.stallMs}, progress.givenUp);
        if (script.status == FetchedDocument::GivenUp || GaveUp(progress)) {
            QFile::remove(listPath);
            return Stopped(UpdateOutcome::GivenUp);
        }
        if (script.status == FetchedDocument::Arrived && script.bytes.size() <= kMaxScriptBytes
            && WriteFileAtomically(QDir(fetched.path()).filePath(entry.fileName), StoredDocumentBytes(script.bytes)))
            outcome.stored << entry.fileName;
        else
            outcome.missed << entry.fileName;
    }

    if (!InstallScripts(fetched.path(), dataDir, list, outcome, &error)) {
        QFile::remove(listPath);
        outcome.status = UpdateOutcome::DiskProblem;
        outcome.error = error;
        return outcome;
    }
    Tick(progress, UpdateStep::Finished);
    QFile::remove(listPath);
    return outcome;
}

QString UnexpectedDiskProblemText()
{
    return QStringLiteral("The Wizard has encountered an unexpected problem when trying to write to your hard disk.")
        + CR + CR + QStringLiteral("Please re-install the Wizard software in a different directory and try again.");
}

QString UpdateProblemsText(const UpdateOutcome &outcome)
{
    QStringList lines;
    if (outcome.status == UpdateOutcome::ListNotStored)
        lines << QStringLiteral("The engine list could not be stored (%1); no engine script was changed.")
                     .arg(outcome.error);
    if (outcome.status == UpdateOutcome::ListDamaged)
        lines << QStringLiteral("The engine list from the server cannot be used (%1); no engine data was changed.")
                     .arg(outcome.error);
    if (!outcome.manualFileError.isEmpty())
        lines << QStringLiteral("The manual engine file mansub.kvx could not be stored (%1); the old one is kept.")
                     .arg(outcome.manualFileError);
    for (qsizetype i = 0; i < outcome.refused.size() && i < kMaxNamedRefusals; ++i)
        lines << QStringLiteral("The engine list names \"%1\", which was not downloaded: %2.")
                     .arg(outcome.refused[i].name, outcome.refused[i].reason);
    if (outcome.refused.size() > kMaxNamedRefusals)
        lines << QStringLiteral("... and %1 more names that were not downloaded.")
                     .arg(outcome.refused.size() - kMaxNamedRefusals);
    if (!outcome.missed.isEmpty())
        lines << QStringLiteral("These scripts did not arrive and were not changed: %1.")
                     .arg(outcome.missed.join(QStringLiteral(", ")));
    return lines.join(CR);
}
