/*
 * Turns the ledger's run histories into the texts the history window shows: a summary line per
 * run, a row per engine submission, a saved answer with a note on what was kept, the run to
 * select, the export file name, the site line and the clear question. Each function works from its
 * arguments alone and touches no widget, so the window can call them again after every reload or
 * selection.
 */
#include "history/historylogic.h"

#include "state/messagestyle.h"
#include "state/textfile.h"

#include <QUrl>

namespace {
// Converts to the local zone before formatting; an invalid time, such as the end of an unfinished
// run, gives an empty string.
QString localTime(const QDateTime &t, const QString &format)
{
    return t.isValid() ? t.toLocalTime().toString(format) : QString();
}
} // namespace

QString RunLine(const LedgerRunHistory &run)
{
    int failed = 0;
    for (const LedgerSubmission &s : run.submissions)
        failed += s.verdict == Verdict::Failed;
    QString line = localTime(run.run.started, QStringLiteral("yyyy-MM-dd HH:mm")) + QStringLiteral("  ")
        + RunModeName(run.run.mode) + QStringLiteral("  ");
    // One submission reads "1 engine"; three with one failed read "3 engines, 1 failed".
    line += run.submissions.size() == 1 ? QStringLiteral("1 engine")
                                        : QStringLiteral("%1 engines").arg(run.submissions.size());
    if (failed)
        line += QStringLiteral(", %1 failed").arg(failed);
    if (!run.run.ended.isValid())
        line += QStringLiteral("  (not ended)");
    return line;
}

QVector<EngineLine> EngineLines(const LedgerRunHistory &run)
{
    QVector<EngineLine> lines;
    for (const LedgerSubmission &s : run.submissions) {
        EngineLine l;
        l.engine = OneLineText(s.engineName);
        l.outcome = s.outcome;
        l.reason = OneLineText(s.reason);
        // A status of 0 means no HTTP answer was recorded, so the column stays empty instead of
        // showing "0".
        l.status = s.httpStatus ? QString::number(s.httpStatus) : QString();
        // Always two decimals: 1.25 shows as "1.25" and 3 as "3.00".
        l.seconds = QString::number(s.seconds, 'f', 2);
        l.judged = localTime(s.judged, QStringLiteral("HH:mm:ss"));
        l.failed = s.verdict == Verdict::Failed;
        // Carried so the window can find this submission again when its row is selected, whatever
        // the row order.
        l.submissionId = s.id;
        lines.append(l);
    }
    return lines;
}

QString EvidenceText(const LedgerSubmission &s, const EvidenceContent &content)
{
    QString note;
    // Every state but Kept has nothing to read, so it returns a fixed sentence and the content is
    // never looked at.
    switch (s.evidence.state) {
    case EvidenceState::None: return QStringLiteral("No answer was kept for this engine.");
    case EvidenceState::Pruned:
        return QStringLiteral("The answer was removed to keep the saved answers within their size limit.");
    case EvidenceState::OverBudget:
        return QStringLiteral("The answer was not kept: the saved answers had reached their size limit.");
    case EvidenceState::Failed: return QStringLiteral("The answer could not be saved.");
    case EvidenceState::Kept: break;
    }
    // A read problem is told, but whatever was read still follows it.
    if (!content.problem.isEmpty())
        note = QStringLiteral("The saved answer could not be read: %1\n\n").arg(content.problem);
    // With 4096 of 10000 bytes kept this reads "The first 4096 of 10000 bytes of the answer were
    // kept."
    if (s.evidence.answerKeptBytes < s.answerBytes)
        note += QStringLiteral("The first %1 of %2 bytes of the answer were kept.\n\n")
                    .arg(s.evidence.answerKeptBytes)
                    .arg(s.answerBytes);
    QString text = note;
    if (!content.headers.isEmpty())
        text += DecodeFileText(content.headers).trimmed() + QStringLiteral("\n\n");
    text += DecodeFileText(content.answer);
    return text;
}

int RunIndexToOpen(const QVector<LedgerRunHistory> &shown, qint64 runId)
{
    for (int i = 0; i < shown.size(); ++i)
        if (shown[i].run.id == runId)
            return i;
    // A run id not among the shown runs, 0 included, falls back to the first shown run; -1 only
    // when nothing is shown.
    return shown.isEmpty() ? -1 : 0;
}

QString ExportFileName(const QString &siteKey, const QString &extension)
{
    // Only the host is used; a key QUrl cannot parse gives an empty host.
    QString host = QUrl(siteKey).host();
    QString safe;
    for (QChar ch : host)
        if ((ch >= 'a' && ch <= 'z') || (ch >= '0' && ch <= '9') || ch == '-' || (ch == '.' && !safe.isEmpty()))
            safe += ch;
    // With nothing kept the name is plain "history.csv" for extension "csv".
    return safe.isEmpty() ? QStringLiteral("history.") + extension
                          : QStringLiteral("history-%1.%2").arg(safe, extension);
}

QString SiteLine(const QString &siteTitle, const QString &siteKey, const QString &ledgerProblem)
{
    // A ledger problem wins over the site's own description.
    if (!ledgerProblem.isEmpty())
        return ledgerProblem;
    if (siteKey.isEmpty())
        return QStringLiteral("No site address given.");
    return siteTitle.isEmpty() ? siteKey : QStringLiteral("%1  (%2)").arg(OneLineText(siteTitle), siteKey);
}

QString ClearHistoryQuestion(const QString &siteTitle, const QString &siteKey)
{
    const QString site = siteTitle.isEmpty() ? siteKey : QStringLiteral("%1 (%2)").arg(siteTitle, siteKey);
    return QStringLiteral("Remove every run of %1 from the submission history, with the answers and screenshots "
                          "kept for them?")
               .arg(site)
        + CR + CR + QStringLiteral("This cannot be undone.");
}
