#pragma once
// The ledger's rows as a person or a script takes them away: filtered as
// the history window shows them, and written as CSV (RFC 4180), JSON or
// plain text (what a batch run prints for its site's history).
#include "ledger/ledgerrows.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

struct HistoryFilter {
    bool failedOnly = false; // only engines whose outcome was a failure
    QString engine;          // only this engine (exact name); empty: all
    bool isEmpty() const { return !failedOnly && engine.isEmpty(); }
};

bool MatchesFilter(const LedgerSubmission &s, const HistoryFilter &filter);
// The runs with only the submissions that pass; with a filter set, runs
// left with none are dropped.
QVector<LedgerRunHistory> FilterHistory(const QVector<LedgerRunHistory> &runs, const HistoryFilter &filter);
// Every engine name of the runs, sorted, once each.
QStringList EngineNames(const QVector<LedgerRunHistory> &runs);

// One header line, then one line per submission with its run's id, start
// and mode; CR LF line ends; a field holding a comma, a double quote or a
// line break is quoted. A text field that a spreadsheet would take for a
// formula (=, +, -, @ first) gets a leading apostrophe: the texts come from
// engines' servers.
QByteArray HistoryCsv(const QVector<LedgerRunHistory> &runs);
// {"site": ..., "runs": [{..., "submissions": [...]}]}
QByteArray HistoryJson(const QString &siteKey, const QVector<LedgerRunHistory> &runs);
// A few lines per run, one per engine.
QByteArray HistoryText(const QVector<LedgerRunHistory> &runs);

// One CSV field as written.
QString CsvField(const QString &value);
