#include "ledger/ledgerrecorder.h"

#include "ledger/ledgersite.h"

Verdict VerdictFor(const EngineOutcome &outcome)
{
    switch (outcome.kind) {
    case EngineOutcome::Success: return Verdict::Succeeded;
    // Never sent, or set aside by the user: nothing was learnt of the engine.
    case EngineOutcome::None:
    case EngineOutcome::Skipped:
    case EngineOutcome::NotVisited:
    // An IndexNow endpoint that received the addresses but has still to
    // check the key, or to which nothing was sent (its key file missing or
    // wrong, an address refused): a later run asks again.
    case EngineOutcome::Pending:
    case EngineOutcome::KeyFileMissing:
    case EngineOutcome::KeyFileWrong:
    case EngineOutcome::Refused: return Verdict::NotJudged;
    case EngineOutcome::TryLater:
    case EngineOutcome::TimedOut:
    case EngineOutcome::ScriptError:
    case EngineOutcome::TransferError:
    case EngineOutcome::HttpError:
    case EngineOutcome::PageError:
    case EngineOutcome::PageNotLoaded:
    case EngineOutcome::PageNotResponding:
    case EngineOutcome::NoScript:
    case EngineOutcome::MarkedFailed: return Verdict::Failed;
    }
    return Verdict::NotJudged;
}

namespace {

QByteArray headerText(const PostRecord &record, int httpStatus)
{
    if (record.answerHeaders.isEmpty())
        return {};
    qsizetype size = 16;
    for (const auto &[name, value] : record.answerHeaders)
        size += name.size() + value.size() + 4;
    QByteArray text;
    text.reserve(size);
    text.append("Status: ").append(QByteArray::number(httpStatus)).append("\r\n");
    for (const auto &[name, value] : record.answerHeaders)
        text.append(name).append(": ").append(value).append("\r\n");
    return text;
}

} // namespace

LedgerRecorder::LedgerRecorder(Ledger &ledger, RunMode mode, const QString &programVersion, const QJsonObject &options)
    : m_ledger(ledger), m_mode(mode), m_programVersion(programVersion), m_options(options)
{
}

void LedgerRecorder::runStarted(const RunInput &input, const RunLists &lists)
{
    m_lists = &lists;
    LedgerRun run;
    run.mode = m_mode;
    run.programVersion = m_programVersion;
    run.siteAddress = input.site.siteUrl;
    run.siteTitle = input.site.siteTitle;
    run.siteData = SiteDataJson(input.site);
    run.options = m_options;
    m_runId = m_ledger.beginRun(run);
}

void LedgerRecorder::engineJudged(const RunEngine &engine, const PostRecord &record)
{
    if (!m_lists)
        return;
    const qsizetype position = &engine - m_lists->engines.constData();
    if (position < 0 || position >= m_lists->engines.size())
        return;
    this->record(engine, int(position), record);
}

void LedgerRecorder::runEnded(const RunLists &lists)
{
    // The engines never judged (not posted, skipped, left by a stop): one
    // transaction for them all, however many a stop left.
    QVector<LedgerSubmission> rows;
    for (int i = 0; i < lists.engines.size(); ++i) {
        if (m_recorded.contains(i))
            continue;
        m_recorded.insert(i);
        const RunEngine &engine = lists.engines[i];
        PostRecord none;
        none.reason = engine.succeeded() ? QString() : engine.outcome.note();
        if (m_runId)
            rows.append(submissionFor(engine, i, none));
    }
    if (!rows.isEmpty())
        m_ledger.recordSubmissions({rows.data(), size_t(rows.size())});
    if (m_runId)
        m_ledger.endRun(m_runId, QDateTime::currentDateTimeUtc());
}

QDateTime LedgerRecorder::lastAccepted(const QString &siteAddress, const QString &engineType) const
{
    return m_ledger.lastSuccessOfType(siteAddress, engineType);
}

void LedgerRecorder::record(const RunEngine &engine, int position, const PostRecord &record)
{
    m_recorded.insert(position);
    if (!m_runId)
        return;
    LedgerSubmission s = submissionFor(engine, position, record);
    m_ledger.recordSubmission(s);
}

void LedgerRecorder::enginesJudged(const QVector<Judged> &judged)
{
    if (!m_lists)
        return;
    QVector<LedgerSubmission> rows;
    rows.reserve(judged.size());
    // The group's evidence goes to its file in one write, then the rows
    // that name it in one transaction.
    QVector<EvidenceItem> evidence;
    QVector<qsizetype> rowOf;
    for (const Judged &one : judged) {
        if (one.position < 0 || one.position >= m_lists->engines.size())
            continue;
        m_recorded.insert(one.position);
        if (!m_runId)
            continue;
        const RunEngine &engine = m_lists->engines[one.position];
        rows.append(rowFor(engine, one.position, one.record));
        if (std::optional<EvidenceInput> input = evidenceOf(engine, one.record)) {
            evidence.append({one.position, engine.name, std::move(*input)});
            rowOf.append(rows.size() - 1);
        }
    }
    const QVector<EvidenceFiles> kept = m_ledger.keepEvidence(m_runId, evidence);
    for (qsizetype k = 0; k < kept.size(); ++k)
        rows[rowOf[k]].evidence = kept[k];
    if (!rows.isEmpty())
        m_ledger.recordSubmissions({rows.data(), size_t(rows.size())});
}

LedgerSubmission LedgerRecorder::submissionFor(const RunEngine &engine, int position, const PostRecord &record)
{
    LedgerSubmission s = rowFor(engine, position, record);
    if (const std::optional<EvidenceInput> input = evidenceOf(engine, record))
        s.evidence = m_ledger.keepEvidence(m_runId, position, engine.name, *input);
    return s;
}

LedgerSubmission LedgerRecorder::rowFor(const RunEngine &engine, int position, const PostRecord &record) const
{
    LedgerSubmission s;
    s.runId = m_runId;
    s.position = position;
    s.engineName = engine.name;
    s.engineType = engine.type;
    // The ledger knows automatic and manual engines; an IndexNow endpoint
    // is posted by the run and told apart by its type.
    s.kind = engine.isIndexNow() ? EngineKind::Automatic : engine.kind;
    s.postedTo = record.postedTo;
    s.method = QString::fromLatin1(record.method);
    // A post a stop cut off went out: the record says so rather than "not
    // posted", though nothing was judged.
    s.outcome = record.interrupted ? QStringLiteral("interrupted") : engine.outcome.code();
    s.verdict = VerdictFor(engine.outcome);
    s.reason = record.reason;
    s.httpStatus = engine.outcome.httpStatus;
    s.finalAddress = record.finalAddress;
    s.seconds = record.seconds;
    s.answerBytes = record.answerBytes;
    return s;
}

std::optional<EvidenceInput> LedgerRecorder::evidenceOf(const RunEngine &engine, const PostRecord &record)
{
    EvidenceInput evidence{headerText(record, engine.outcome.httpStatus), record.answerHead, record.answerBytes,
                           record.screenshotPng};
    if (evidence.headers.isEmpty() && evidence.answerHead.isEmpty() && evidence.screenshotPng.isEmpty())
        return std::nullopt;
    return evidence;
}
