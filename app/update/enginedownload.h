#pragma once
// The engine data update: the download list, the manual engine file and
// every listed script, fetched one after another through one view. Scripts
// and the manual engine file are fetched into a temporary folder beside
// the data folder and replace the installed ones together at the end, each
// only once it reads as what it claims to be; a script that does not
// arrive keeps its installed copy, so a failed or cancelled download never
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
    // A script must arrive whole this long after it was asked for, however
    // steadily it trickles in (a script is a few kilobytes).
    qint64 scriptTotalMs = 4 * 18000;
    // The list or the manual file, per request: room for the largest list
    // on a slow line.
    qint64 listTotalMs = 180000;
    // The list or the manual file is asked for again until this has passed
    // since the first request.
    qint64 listGiveUpMs = 600000;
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
        GivenUp,       // the user gave up; nothing was touched
        NotArrived,    // the list never arrived whole; nothing was touched
        ListNotStored, // engtmp.kvx could not be written; nothing was touched
        ListDamaged,   // the list is not text, names no script or far too many; nothing was touched
        DiskProblem,   // the data folder could not be listed or changed
    };
    Status status = Finished;
    QStringList stored;                    // scripts installed from this download
    QStringList missed;                    // listed but not arrived: installed copy kept
    QStringList removed;                   // installed scripts the list no longer names
    QVector<RefusedScriptName> refused;    // unsafe names from the list, not fetched
    QVector<RefusedScriptName> notScripts; // arrived but not a script: installed copy kept
    QStringList unwritten;                 // arrived but could not be written: installed copy kept
    QString diskError;                     // why they could not be written, naming the disk
    QString manualFileError;               // mansub.kvx was not replaced: why
    bool manualFileKept = false;           // ... and an earlier mansub.kvx stays
    QString indexNowFileError;             // indexnow.kvx was not replaced: why
    bool indexNowFileKept = false;         // ... and an earlier indexnow.kvx stays
    QString error;                         // for NotArrived, ListNotStored, ListDamaged and DiskProblem
};

// Runs the whole download for the program folder appDir.
UpdateOutcome DownloadEngineData(HtmlView *view, const QString &appDir, const ServerAddress &server,
                                 const UpdateLimits &limits, const UpdateProgress &progress);

// Removes what an update that was cut short (the program ended during it)
// left in appDir: engtmp.kvx and the engtmp-XXXXXX folders of partial
// downloads.
void RemoveUpdateLeftovers(const QString &appDir);

// Why a downloaded script may not replace the installed one: empty when it
// reads as a script (its engine's name and type as start-up reads them, and
// the "[ENGINE INFO]" line the run needs).
QString DownloadedScriptProblem(const QByteArray &bytes);
// Why a downloaded manual engine file may not replace mansub.kvx: empty
// when it is text, not a web page, and its every record gives a web address.
QString ManualFileProblem(const QByteArray &bytes);

// Why a downloaded IndexNow endpoint list may not replace indexnow.kvx:
// empty when it reads as a list of at least one endpoint.
QString IndexNowFileProblem(const QByteArray &bytes);

// Texts the windows show about an outcome.
QString UnexpectedDiskProblemText();
// Empty when there is nothing to tell beyond the usual end of an update.
QString UpdateProblemsText(const UpdateOutcome &outcome);
