#pragma once
// Before the first post of a run: the category file is fetched afresh from
// the maker's server, and every chosen script that the maker's checklist
// does not name is sent to the maker.
#include "catalogue/engines.h"
#include "submission/documentfetch.h"
#include "submission/outcome.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

// The script's file name: the part of its path after the last separator.
QString ScriptFileName(const QString &path);
// Whether the checklist names fileName in one of its "[...]" items (exact,
// letter case included; an item without "]" runs to the end).
bool ChecklistHolds(const QString &checklist, const QString &fileName);
// Every "[...]" item of the checklist, read once: a run asks about each of
// its scripts, and the checklist can be long.
QSet<QString> ChecklistItems(const QString &checklist);

// Fetches one of the maker's documents: the answer must begin within
// startMs (each run bounds the whole download its own way). Nothing when no
// document came whole.
using DocumentFetcher = std::function<std::optional<DownloadedDocument>(const QString &address, qint64 startMs)>;

// Fetches "/wizard/wizdata.kvx" and replaces the category file of appDir
// with it. Nothing is replaced when nothing arrives within
// CategoryRefreshSeconds, when the server answers with an error status, or
// when the document is not a category file. Returns whether the file was
// replaced; storeProblem tells why a good document could not be stored.
bool RefreshCategoryFile(const DocumentFetcher &fetch, const QString &appDir, QString *storeProblem = nullptr);

// A page the run posts to the maker (the log entry, a script upload), and
// what the run window says meanwhile.
struct MakerPage {
    QStringList lines;
    QString engineName; // "Posting Site to: " + engineName
    QString displayUrl; // "Submitting URL: " + displayUrl (not for an upload)
    bool upload = false;
};
using MakerPagePoster = std::function<EngineOutcome(const MakerPage &)>;

// Whose scripts are sent.
struct ScriptUpload {
    QString email;  // the user's e-mail address
    QString appDir; // only scripts of its data folder are ever sent
};

// Posts one script to the maker: the page holds the script's lines in a text
// area. Nothing is sent (false) when the script is not a script of the data
// folder, is larger than a script can be, cannot be read, is empty or not
// text; refused then names it with the reason.
bool UploadScript(const QString &scriptPath, const ScriptUpload &upload, const MakerPagePoster &post,
                  QStringList *refused = nullptr);

// Fetches the checklist and uploads each script of the automatic work list
// that it does not name, until stopped says so. Nothing is uploaded when the
// checklist does not arrive within ChecklistSeconds. Returns the number of
// scripts uploaded; refused names those that could not be sent.
int UploadNewScripts(const DocumentFetcher &fetch, const QVector<EngineRow> &work, const ScriptUpload &upload,
                     const MakerPagePoster &post, QStringList *refused = nullptr,
                     const std::function<bool()> &stopped = {});
