#pragma once
// The rows of the submission ledger: one per run, one per judged engine,
// and what an engine's evidence is made of. Plain values; the ledger reads
// and writes them, the history window and the exports show them.
#include "catalogue/engines.h"

#include <QByteArray>
#include <QDateTime>
#include <QJsonObject>
#include <QString>
#include <QVector>

enum class RunMode { Window, Batch };
// What an outcome means for the choices of later runs: an engine that
// succeeded is left out by "skip recent", one whose last judged outcome
// failed is taken again by "retry failed"; an engine that was not judged
// (not posted, stopped on its way) changes neither. The caller maps its
// outcomes: a success is Succeeded; an engine the run judged and found
// wanting (no answer in time, an HTTP error, a refused connection, a broken
// script, a manual engine marked failed) is Failed; one that never went out
// or was cut off by Stop is NotJudged.
enum class Verdict { Succeeded, Failed, NotJudged };
// What became of an engine's evidence files.
enum class EvidenceState {
    None,       // nothing was kept (none given, or the run kept none)
    Kept,       // the files named in the row are on disk
    Pruned,     // removed to keep all evidence within its size budget
    OverBudget, // not written: the run alone already filled the budget
    Failed,     // could not be written (the reason went to the ledger's problem)
};

// An engine's evidence, as files relative to the evidence folder
// ("12/answers.dat", "12/003-acorn-web-index-screen.png"); empty when there
// is none. The answer and the headers are parts of the run's answers file,
// from their offset on; an offset of -1 (rows written before that file)
// means the whole file is the part.
struct EvidenceFiles {
    QString answer;
    QString headers;
    QString screenshot;
    qint64 answerKeptBytes = 0;  // how much of the answer was kept
    qint64 answerTotalBytes = 0; // how much the answer had in all
    qint64 answerOffset = -1;
    qint64 headersOffset = -1;
    qint64 headersBytes = 0;
    EvidenceState state = EvidenceState::None;
};

// What a caller hands over per engine. Nothing here needs the GUI: the
// screenshot comes as encoded PNG bytes.
struct EvidenceInput {
    QByteArray headers;          // the answer's status line and headers, as text
    QByteArray answerHead;       // the start of the answer as received; only the first kEvidenceHeadBytes are kept
    qint64 answerTotalBytes = 0; // the answer's whole size (counted; may exceed the head)
    QByteArray screenshotPng;    // the view as judged, PNG-encoded; empty for none
};
inline constexpr qint64 kEvidenceHeadBytes = 256 * 1024;
inline constexpr qint64 kDefaultEvidenceBudgetBytes = 200LL * 1024 * 1024;

struct LedgerRun {
    qint64 id = 0; // given by the ledger
    QDateTime started; // now, when not given
    QDateTime ended; // invalid until the run ends (or when it never did)
    RunMode mode = RunMode::Window;
    QString programVersion;
    QString siteAddress; // as sent; the ledger keeps its normalised form as the site's key
    QString siteKey;     // NormalisedSiteAddress(siteAddress), filled by the ledger
    QString siteTitle;
    QJsonObject siteData; // the rest of the site data as sent (see SiteDataJson)
    QJsonObject options;  // what shaped the run: waits, concurrency, selection
};

struct LedgerSubmission {
    qint64 id = 0; // given by the ledger
    qint64 runId = 0;
    int position = 0; // the engine's place in the run, from 0
    QDateTime judged; // now, when not given
    QString engineName;
    QString engineType;
    EngineKind kind = EngineKind::Automatic;
    QString postedTo; // the address the form went to
    QString method;   // as the form says ("POST", "GET")
    QString outcome;  // the program's own outcome name ("success", "timeout", ...)
    Verdict verdict = Verdict::NotJudged;
    QString reason; // the report's wording; empty on success
    int httpStatus = 0;
    QString finalAddress; // after redirects
    double seconds = 0;
    qint64 answerBytes = 0;
    EvidenceFiles evidence;
};

// A run with its submissions, as the queries give it.
struct LedgerRunHistory {
    LedgerRun run;
    QVector<LedgerSubmission> submissions;
};

// The names the ledger stores and the exports write for the enums.
QString RunModeName(RunMode mode);
QString EngineKindName(EngineKind kind);
QString VerdictName(Verdict verdict);
QString EvidenceStateName(EvidenceState state);
bool RunModeFromName(const QString &name, RunMode &mode);
bool EngineKindFromName(const QString &name, EngineKind &kind);
bool VerdictFromName(const QString &name, Verdict &verdict);
bool EvidenceStateFromName(const QString &name, EvidenceState &state);
