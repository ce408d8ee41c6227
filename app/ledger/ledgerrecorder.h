#pragma once
// A run kept in the ledger as it goes: the run when its work lists are
// made, each engine (with its evidence) the moment it is judged, the
// engines that were never judged at the end. The window run and the batch
// run record through it alike.
#include "ledger/ledger.h"
#include "submission/outcome.h"
#include "submission/runrecorder.h"

#include <QJsonObject>
#include <QSet>
#include <optional>

// What an outcome counts as for later runs.
Verdict VerdictFor(const EngineOutcome &outcome);

class LedgerRecorder : public RunRecorder {
public:
    // options: what shaped the run (waits, concurrency, selection).
    LedgerRecorder(Ledger &ledger, RunMode mode, const QString &programVersion, const QJsonObject &options);

    // The run's id in the ledger; 0 while (or when) it is not recorded.
    qint64 runId() const { return m_runId; }

    void runStarted(const RunInput &input, const RunLists &lists) override;
    void engineJudged(const RunEngine &engine, const PostRecord &record) override;
    void runEnded(const RunLists &lists) override;
    // Engines judged while earlier ones were being written, each at its
    // place in the run's lists (the outcome on the engine there): one
    // transaction for them all.
    struct Judged {
        int position = 0;
        PostRecord record;
    };
    void enginesJudged(const QVector<Judged> &judged);
    QDateTime lastAccepted(const QString &siteAddress, const QString &engineType) const override;

private:
    void record(const RunEngine &engine, int position, const PostRecord &record);
    // The engine's row with its evidence kept.
    LedgerSubmission submissionFor(const RunEngine &engine, int position, const PostRecord &record);
    // The row alone, and the evidence to keep for it (none: nothing came).
    LedgerSubmission rowFor(const RunEngine &engine, int position, const PostRecord &record) const;
    static std::optional<EvidenceInput> evidenceOf(const RunEngine &engine, const PostRecord &record);

    Ledger &m_ledger;
    RunMode m_mode;
    QString m_programVersion;
    QJsonObject m_options;
    qint64 m_runId = 0;
    const RunLists *m_lists = nullptr;
    QSet<int> m_recorded; // positions already in the ledger
};
