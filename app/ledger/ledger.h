#pragma once
// The submission ledger: what was sent where, when, what came back. An
// SQLite file in the program folder (ledger.sqlite, WAL, one transaction per
// engine, so that a crash or a kill loses at most the engine in flight) and
// the evidence folder beside it (evidence/<run id>/). The batch run writes
// from a thread of its own, where the engines judged within a few
// milliseconds of each other go in one transaction (recordSubmissions), so
// that a run of engines answering faster than a transaction each can be
// written never falls behind; a kill loses at most those waiting (see
// BackgroundLedgerRecorder).
//
// A run that records itself does this:
//
//   Ledger ledger(programFolder, evidenceBudgetBytes);   // once per run
//   LedgerRun run{...};            // started, mode, version, site, options
//   const qint64 runId = ledger.beginRun(run);           // 0: not recorded
//   for each engine as it is judged:
//       LedgerSubmission s{...};   // runId, position, engine, outcome, ...
//       s.evidence = ledger.keepEvidence(runId, s.position, s.engineName, evidence);
//       ledger.recordSubmission(s);
//   ledger.endRun(runId, endTime);
//   if (QString why = ledger.takeProblem(); !why.isEmpty()) tell the user once
//
// Nothing here throws or stops a run: a ledger that cannot be opened or
// written answers false, 0 or nothing, and says why once (takeProblem). A
// damaged file is kept aside as ledger.sqlite.damaged-<time> and a fresh
// ledger is started. A folder that cannot be written turns the ledger off
// with the reason. Every value reaches SQL as a bound parameter.
//
// The ledger keeps its own settings (settings(): how many days "skip
// recent" looks back, the evidence budget), so that the window and the
// batch run read the same; a ledger opened without a budget uses the one
// kept there.
//
// Before a run, recentSuccesses(site, now.addDays(-days)) gives the engines
// that "skip recent" leaves out, lastFailed(site) those "retry failed" takes
// again. The history window and `--history` read siteHistory(); the exports
// are in ledgerexport.h. A batch run puts beginRun's id in its JSON.
#include "ledger/evidencestore.h"
#include "ledger/ledgerrows.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

#include <memory>
#include <optional>
#include <span>

class QSqlQuery;

// What the user chose for the ledger.
struct LedgerSettings {
    static constexpr int kMaxSkipRecentDays = 3650;
    static constexpr int kMaxEvidenceBudgetMegabytes = 1024 * 1024;
    int skipRecentDays = 30; // engines that accepted the site this recently are left out; 0: off
    int evidenceBudgetMegabytes = int(kDefaultEvidenceBudgetBytes / (1024 * 1024));
    qint64 evidenceBudgetBytes() const { return qint64(evidenceBudgetMegabytes) * 1024 * 1024; }
    bool operator==(const LedgerSettings &) const = default;
};

class Ledger {
public:
    // 2: the settings table; 3: answers as parts of the run's answers file;
    // 4: an index of the IndexNow announcements that were accepted; 5: the
    // engines' table made again, its verdict checked by plain comparisons.
    static constexpr int kSchemaVersion = 5;
    static QString fileName() { return QStringLiteral("ledger.sqlite"); }

    // How much of the file is read for damage when it is opened. Reading
    // every page takes longer the more history the ledger holds (about
    // 70 ms for 40,000 engines), so it is done once a day, the time kept in
    // the ledger; other opens read the header, the schema and the newest
    // rows of each table, where the next rows go.
    enum class Check {
        Daily,       // every page if the last such check is a day old or more
        JustChecked, // a second connection of a process whose first was just opened
    };

    // Opens (or starts) <programFolder>/ledger.sqlite. now names a damaged
    // file set aside; evidenceBudgetBytes caps the evidence folder (none
    // given: the budget kept in the ledger's settings).
    explicit Ledger(const QString &programFolder, std::optional<qint64> evidenceBudgetBytes = std::nullopt,
                    const QDateTime &now = QDateTime::currentDateTimeUtc(), Check check = Check::Daily);
    ~Ledger();
    Ledger(const Ledger &) = delete;
    Ledger &operator=(const Ledger &) = delete;

    // False when the ledger is off (see problem()).
    bool isOpen() const;
    QString path() const { return m_path; }
    QString folder() const { return m_folder; }
    // The latest problem (empty when none), always readable.
    QString problem() const { return m_problem; }
    // The first problem not yet told, once; empty afterwards.
    QString takeProblem();
    // Where a damaged ledger was kept (empty when none was found).
    QString damagedKeptAs() const { return m_damagedKeptAs; }

    // Records a run's start: fills run.id and run.siteKey. 0 when not recorded.
    qint64 beginRun(LedgerRun &run);
    bool endRun(qint64 runId, const QDateTime &ended);
    // Writes one engine's evidence within the budget (pruning the oldest
    // other runs' evidence first). The result goes into the submission.
    EvidenceFiles keepEvidence(qint64 runId, int position, const QString &engineName, const EvidenceInput &input);
    // Several engines' evidence at once, each within the budget as if kept
    // one after the other; the results in the items' order.
    QVector<EvidenceFiles> keepEvidence(qint64 runId, const QVector<EvidenceItem> &items);
    // One engine, one transaction. Fills s.id.
    bool recordSubmission(LedgerSubmission &s);
    // Engines judged while the ones before them were written, in one
    // transaction: all are recorded or none. Fills each s.id.
    bool recordSubmissions(std::span<LedgerSubmission> rows);

    // The site's runs, newest first, each with its submissions in order.
    QVector<LedgerRunHistory> siteHistory(const QString &siteAddress) const;
    std::optional<LedgerRunHistory> runHistory(qint64 runId) const;
    // Engines that succeeded for the site at or after since, sorted.
    QStringList recentSuccesses(const QString &siteAddress, const QDateTime &since) const;
    // When an engine of the type last succeeded for the site (invalid:
    // never).
    QDateTime lastSuccessOfType(const QString &siteAddress, const QString &engineType) const;
    // Engines whose last judged outcome for the site was a failure, sorted.
    QStringList lastFailed(const QString &siteAddress) const;
    EvidenceContent readEvidence(const LedgerSubmission &s) const;

    // Prunes the oldest runs' evidence until the folder fits the budget;
    // keepRunId's evidence is never pruned.
    bool pruneEvidence(qint64 keepRunId = 0);
    // Removes the rows and the evidence of one site (all sites when the
    // address is empty).
    bool clearHistory(const QString &siteAddress = QString());

    // The settings kept in the ledger (the defaults while it is off or
    // none were saved). Saving a smaller budget prunes at once.
    LedgerSettings settings() const;
    bool saveSettings(const LedgerSettings &settings);
    qint64 evidenceBudgetBytes() const { return m_budget; }

    EvidenceStore &evidence() { return m_evidence; }

private:
    struct Statements;
    enum class OpenResult { Open, Damaged, Off };
    void open(const QDateTime &now, Check check);
    OpenResult tryOpen(const QDateTime &now, Check check);
    bool wholeCheckDue(const QDateTime &now);
    void noteWholeCheck(const QDateTime &now);
    bool keepDamagedAside(const QDateTime &now);
    bool migrate();
    bool continueRunIdsAfterEvidence(QSqlQuery &q);
    void close();
    bool fail(const QString &what, const QString &why);
    bool pruneFor(qint64 incomingBytes, qint64 keepRunId);
    QVector<LedgerSubmission> submissionsOf(qint64 runId) const;

    QString m_folder;
    QString m_path;
    QString m_connection;
    QString m_problem;
    QString m_damagedKeptAs;
    bool m_told = false;
    bool m_open = false;
    qint64 m_budget;
    qint64 m_evidenceBytes = -1; // -1: not measured yet
    qint64 m_fullWithRun = 0;    // the run whose evidence alone fills the budget
    EvidenceStore m_evidence;
    std::unique_ptr<Statements> m_statements;
};
