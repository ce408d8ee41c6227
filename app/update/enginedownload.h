#pragma once
// The engine data download: the download list, the manual engine file and
// every listed script, fetched one after another through one view. Scripts
// are fetched into a temporary folder beside the data folder and replace
// the installed ones only once the list has arrived whole; a script that
// does not arrive keeps its installed copy, so a failed download never
// leaves fewer engines than before.
#include "update/documentfetch.h"
#include "update/downloadlist.h"

#include <QString>
#include <QStringList>
#include <functional>

class HtmlView;

struct UpdateLimits {
    qint64 retryMs = 15000;  // the list and the manual file: asked again after this
    qint64 scriptMs = 18000; // a script that has not begun to arrive is given up
    qint64 stallMs = 60000;  // a document that stops arriving is given up
};

// The four ticks of the progress dialog, in order.
enum class UpdateStep { Connecting, ObtainingIndex, ObtainingData, Finished };

// What the download reports while it runs, and how it learns that the user
// gave up.
struct UpdateProgress {
    std::function<void(UpdateStep)> tick;
    std::function<void(const QString &engineName)> fetching;
    GiveUpCheck givenUp;
};

// Where a path of the maker's web server is fetched from.
using ServerAddress = std::function<QString(const QString &path)>;

struct UpdateOutcome {
    enum Status {
        Finished,      // scripts replaced (possibly with some missed)
        GivenUp,       // the user gave up; no script was touched
        ListNotStored, // engtmp.kvx could not be written; no script was touched
        ListDamaged,   // the list is not text or far too long; nothing was touched
        DiskProblem,   // the data folder could not be listed or changed
    };
    Status status = Finished;
    QStringList stored;                 // scripts installed from this download
    QStringList missed;                 // listed but not arrived: installed copy kept
    QStringList removed;                // installed scripts the list no longer names
    QVector<RefusedScriptName> refused; // unsafe names from the list, not fetched
    QString manualFileError;            // mansub.kvx could not be written
    QString error;                      // for ListNotStored, ListDamaged and DiskProblem
};

// Runs the whole download for the program folder appDir.
UpdateOutcome DownloadEngineData(HtmlView *view, const QString &appDir, const ServerAddress &server,
                                 const UpdateLimits &limits, const UpdateProgress &progress);

// Texts the windows show about an outcome.
QString UnexpectedDiskProblemText();
// Empty when there is nothing to tell beyond the usual end of an update.
QString UpdateProblemsText(const UpdateOutcome &outcome);
