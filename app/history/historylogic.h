#pragma once
// What the history window shows, worked out without widgets: a line per
// run, the rows of a run's engines, the text of a saved answer, and the
// name an export is offered under.
#include "ledger/evidencestore.h"
#include "ledger/ledgerexport.h"
#include "ledger/ledgerrows.h"

#include <QString>
#include <QStringList>
#include <QVector>

// "2026-03-01 12:00  window  3 engines, 1 failed" (local time; "not ended"
// when the run never finished).
QString RunLine(const LedgerRunHistory &run);

// One engine of a run as the table shows it.
struct EngineLine {
    QString engine;
    QString outcome;
    QString reason;
    QString status;  // the HTTP status, empty when there was none
    QString seconds; // "1.25"
    QString judged;  // local time of day
    bool failed = false;
    qint64 submissionId = 0;
};
QVector<EngineLine> EngineLines(const LedgerRunHistory &run);
inline const QStringList kEngineColumns{QStringLiteral("Engine"), QStringLiteral("Outcome"), QStringLiteral("Reason"),
                                        QStringLiteral("Status"), QStringLiteral("Seconds"), QStringLiteral("Time")};

// The saved answer as the window shows it: a note on what was kept, the
// headers, then the answer decoded as text (never as markup).
QString EvidenceText(const LedgerSubmission &s, const EvidenceContent &content);

// Where the window opens: the run asked for when it is shown, else the newest.
int RunIndexToOpen(const QVector<LedgerRunHistory> &shown, qint64 runId);

// "history-garden.example.csv": a file name from the site's host.
QString ExportFileName(const QString &siteKey, const QString &extension);

// The window's first line: the site's title and address, or why there is
// no history to show.
QString SiteLine(const QString &siteTitle, const QString &siteKey, const QString &ledgerProblem);

// What "Clear History" asks before it removes the site's runs.
QString ClearHistoryQuestion(const QString &siteTitle, const QString &siteKey);
