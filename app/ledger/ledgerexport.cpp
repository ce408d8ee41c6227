/*
 * Turns the ledger's run histories into filtered lists and into CSV, indented JSON and plain-text
 * exports. FilterHistory narrows runs with MatchesFilter and drops runs left with no submissions,
 * and EngineNames gathers the distinct engine names. HistoryCsv writes one row per submission with
 * CRLF line ends, passing free text through csvText, which guards formula starts and then quotes
 * through CsvField. HistoryJson and HistoryText walk runs and submissions in the order given, and
 * all three exports return UTF-8 bytes.
 */
#include "ledger/ledgerexport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>

namespace {
// An invalid time becomes an empty string; a valid one is written in UTC with milliseconds, so the
// export does not depend on the local time zone.
QString timeText(const QDateTime &t) { return t.isValid() ? t.toUTC().toString(Qt::ISODateWithMs) : QString(); }

// Always three decimals, so 1.5 seconds is written as "1.500".
QString secondsText(double seconds) { return QString::number(seconds, 'f', 3); }

QString csvText(const QString &value)
{
    // A cell starting with one of these characters gets a leading apostrophe so that a spreadsheet
    // does not take it as a formula, e.g. "=SUM(A1)" becomes "'=SUM(A1)". Quoting then follows
    // CsvField's rules.
    static const QString formulaStarts = QStringLiteral("=+-@");
    if (!value.isEmpty() && formulaStarts.contains(value.at(0)))
        return CsvField(QLatin1Char('\'') + value);
    return CsvField(value);
}

QJsonObject submissionJson(const LedgerSubmission &s)
{
    QJsonObject o;
    o.insert(QStringLiteral("position"), s.position);
    o.insert(QStringLiteral("judged"), timeText(s.judged));
    o.insert(QStringLiteral("engine"), s.engineName);
    o.insert(QStringLiteral("type"), s.engineType);
    o.insert(QStringLiteral("kind"), EngineKindName(s.kind));
    o.insert(QStringLiteral("postedTo"), s.postedTo);
    o.insert(QStringLiteral("method"), s.method);
    o.insert(QStringLiteral("outcome"), s.outcome);
    o.insert(QStringLiteral("verdict"), VerdictName(s.verdict));
    o.insert(QStringLiteral("reason"), s.reason);
    o.insert(QStringLiteral("httpStatus"), s.httpStatus);
    o.insert(QStringLiteral("finalAddress"), s.finalAddress);
    o.insert(QStringLiteral("seconds"), s.seconds);
    o.insert(QStringLiteral("answerBytes"), double(s.answerBytes));
    o.insert(QStringLiteral("evidence"), EvidenceStateName(s.evidence.state));
    return o;
}

QJsonObject runJson(const LedgerRunHistory &h)
{
    QJsonObject o;
    o.insert(QStringLiteral("id"), double(h.run.id));
    o.insert(QStringLiteral("started"), timeText(h.run.started));
    // A run that did not end gets JSON null here, whereas an invalid started time would be an
    // empty string.
    o.insert(QStringLiteral("ended"), h.run.ended.isValid() ? QJsonValue(timeText(h.run.ended)) : QJsonValue());
    o.insert(QStringLiteral("mode"), RunModeName(h.run.mode));
    o.insert(QStringLiteral("version"), h.run.programVersion);
    o.insert(QStringLiteral("siteTitle"), h.run.siteTitle);
    o.insert(QStringLiteral("siteAddress"), h.run.siteAddress);
    o.insert(QStringLiteral("site"), h.run.siteData);
    o.insert(QStringLiteral("options"), h.run.options);
    QJsonArray subs;
    for (const LedgerSubmission &s : h.submissions)
        subs.append(submissionJson(s));
    o.insert(QStringLiteral("submissions"), subs);
    return o;
}
} // namespace

bool MatchesFilter(const LedgerSubmission &s, const HistoryFilter &filter)
{
    // failedOnly keeps only Verdict::Failed. An empty engine name matches every engine; otherwise
    // the name must match exactly.
    if (filter.failedOnly && s.verdict != Verdict::Failed)
        return false;
    return filter.engine.isEmpty() || s.engineName == filter.engine;
}

QVector<LedgerRunHistory> FilterHistory(const QVector<LedgerRunHistory> &runs, const HistoryFilter &filter)
{
    // An empty filter returns the runs unchanged, without copying them run by run.
    if (filter.isEmpty())
        return runs;
    QVector<LedgerRunHistory> out;
    for (const LedgerRunHistory &h : runs) {
        // Each kept run starts with no submissions. A run in which none match is dropped, so the
        // result can hold fewer runs than the input.
        LedgerRunHistory kept{h.run, {}};
        for (const LedgerSubmission &s : h.submissions)
            if (MatchesFilter(s, filter))
                kept.submissions.append(s);
        if (!kept.submissions.isEmpty())
            out.append(kept);
    }
    return out;
}

QStringList EngineNames(const QVector<LedgerRunHistory> &runs)
{
    QStringList names;
    for (const LedgerRunHistory &h : runs)
        for (const LedgerSubmission &s : h.submissions)
            names << s.engineName;
    // std::unique removes only adjacent duplicates, so the sort must come first. The names end up
    // in ascending, case-sensitive QString order.
    std::sort(names.begin(), names.end());
    names.erase(std::unique(names.begin(), names.end()), names.end());
    return names;
}

QString CsvField(const QString &value)
{
    // A value with no comma, quote, CR or LF is written as is. Otherwise it is wrapped in quotes
    // with each inner quote doubled, so say "hi" becomes "say ""hi""".
    if (!value.contains(QLatin1Char(',')) && !value.contains(QLatin1Char('"')) && !value.contains(QLatin1Char('\r'))
        && !value.contains(QLatin1Char('\n')))
        return value;
    QString quoted = value;
    quoted.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QByteArray HistoryCsv(const QVector<LedgerRunHistory> &runs)
{
    // The header's column order must match the order of the fields built below.
    QString out = QStringLiteral("run,started,mode,position,judged,engine,type,kind,posted_to,method,outcome,verdict,"
                                 "reason,http_status,final_address,seconds,answer_bytes,evidence\r\n");
    for (const LedgerRunHistory &h : runs)
        for (const LedgerSubmission &s : h.submissions) {
            // Free-text fields go through csvText. Numbers, times and enum names are written as
            // they are.
            const QStringList fields{QString::number(h.run.id),
                                     timeText(h.run.started),
                                     RunModeName(h.run.mode),
                                     QString::number(s.position),
                                     timeText(s.judged),
                                     csvText(s.engineName),
                                     csvText(s.engineType),
                                     EngineKindName(s.kind),
                                     csvText(s.postedTo),
                                     csvText(s.method),
                                     csvText(s.outcome),
                                     VerdictName(s.verdict),
                                     csvText(s.reason),
                                     QString::number(s.httpStatus),
                                     csvText(s.finalAddress),
                                     secondsText(s.seconds),
                                     QString::number(s.answerBytes),
                                     EvidenceStateName(s.evidence.state)};
            // Fields are joined with commas, and each row ends in CRLF like the header.
            out += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
        }
    return out.toUtf8();
}

QByteArray HistoryJson(const QString &siteKey, const QVector<LedgerRunHistory> &runs)
{
    QJsonObject o;
    // The site key sits once at the top level, and each run object still carries its own address
    // and site data.
    o.insert(QStringLiteral("site"), siteKey);
    QJsonArray list;
    for (const LedgerRunHistory &h : runs)
        list.append(runJson(h));
    o.insert(QStringLiteral("runs"), list);
    return QJsonDocument(o).toJson(QJsonDocument::Indented);
}

QByteArray HistoryText(const QVector<LedgerRunHistory> &runs)
{
    QString out;
    for (const LedgerRunHistory &h : runs) {
        // When ended is invalid the header line says "did not end" in place of an end time.
        out += QStringLiteral("Run %1, %2 run, started %3, %4\n")
                   .arg(h.run.id)
                   .arg(RunModeName(h.run.mode), timeText(h.run.started),
                        h.run.ended.isValid() ? QStringLiteral("ended ") + timeText(h.run.ended)
                                              : QStringLiteral("did not end"));
        for (const LedgerSubmission &s : h.submissions) {
            QString line = QStringLiteral("  %1: %2").arg(s.engineName, s.outcome);
            // The HTTP status is shown only when it is non-zero, and the reason only when it is
            // non-empty.
            if (s.httpStatus)
                line += QStringLiteral(", HTTP %1").arg(s.httpStatus);
            line += QStringLiteral(", %1 s").arg(secondsText(s.seconds));
            if (!s.reason.isEmpty())
                line += QStringLiteral(" (%1)").arg(s.reason);
            out += line + QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}
