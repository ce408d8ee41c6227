#pragma once
// Before the first post of a run: the category file is fetched afresh from
// the maker's server, and every chosen script that the maker's checklist
// does not name is sent to the maker.
#include "catalogue/engines.h"
#include "run/submitpage.h"

#include <QSet>
#include <QString>
#include <QStringList>
#include <functional>

class HtmlView;

// The script's file name: the part of its path after the last separator.
QString ScriptFileName(const QString &path);
// Whether the checklist names fileName in one of its "[...]" items (exact,
// letter case included; an item without "]" runs to the end).
bool ChecklistHolds(const QString &checklist, const QString &fileName);
// Every "[...]" item of the checklist, read once: a run asks about each of
// its scripts, and the checklist can be long.
QSet<QString> ChecklistItems(const QString &checklist);

// Fetches "/wizard/wizdata.kvx" with view and replaces the local category
// file with it. Nothing is replaced when nothing arrives within
// CategoryRefreshSeconds, when the transfer fails or the server answers
// with an error status, or when the document is not a category file.
// Returns whether the file was replaced.
bool RefreshCategoryFile(HtmlView *view);

// Where a script upload's page is written and whose address it carries.
struct ScriptUpload {
    QString pagePath; // the run's page file
    QString pageUrl;  // its address for the working view
    QString email;    // the user's e-mail address
    QString appDir;   // only scripts of its data folder are ever sent
};
// Posts a page (the run's PageSubmitter in the program).
using PagePoster = std::function<EngineOutcome(const PagePost &)>;

// Posts one script to the maker: the page holds the script's lines in a text
// area. Nothing is sent (false) when the script is not a script of the data
// folder, is larger than a script can be, cannot be read, is empty or not
// text, or the page cannot be written; refused then names it with the
// reason.
bool UploadScript(const QString &scriptPath, const ScriptUpload &upload, const PagePoster &post,
                  QStringList *refused = nullptr);

// Fetches the checklist with view and uploads each script of the automatic
// work list that it does not name. Nothing is uploaded when the checklist
// does not arrive within ChecklistSeconds. Returns the number of scripts
// uploaded; refused names those that could not be sent.
int UploadNewScripts(HtmlView *view, const QVector<EngineRow> &work, const ScriptUpload &upload,
                     const PagePoster &post, QStringList *refused = nullptr);
