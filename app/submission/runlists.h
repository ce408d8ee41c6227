#pragma once
// The run's working lists: one entry per chosen engine with its outcome, the
// manual queue and the automatic work list, and the two passes that fill
// them from the main window's selection.
#include "state/textmap.h"
#include "submission/outcome.h"
#include "submission/runinput.h"

#include <QString>
#include <QVector>
#include <functional>

// One chosen engine, from the engine list to the report: what it is, which
// script posts it, and how its submission ended.
struct RunEngine {
    QString name;
    EngineKind kind = EngineKind::Automatic;
    QString type;   // the engine index's type code (automatic engines)
    QString script; // the script's path (automatic engines with a row in the index)
    EngineOutcome outcome = {};

    bool succeeded() const { return outcome.succeeded(); }
    bool isManual() const { return kind == EngineKind::Manual; }
    bool isIndexNow() const { return kind == EngineKind::IndexNow; }
    // The text the engine list and the report show.
    QString listText() const { return EngineListText(name, kind); }
};

struct RunLists {
    QVector<RunEngine> engines; // every chosen engine, in engine-list order
    // The manual queue, consumed from the front by the manual window.
    QVector<ManualEngine> manualQueue;
    // The automatic work list, in engine-list order.
    QVector<EngineRow> automatic;
    // The chosen IndexNow endpoints, in engine-list order.
    QVector<IndexNowEndpoint> indexNow;

    // Records how the post to an automatic engine (or the announcement to
    // an IndexNow endpoint) ended, on every chosen engine of that name and
    // kind; returns the first of them (none: nullptr).
    const RunEngine *recordOutcome(const QString &name, const EngineOutcome &outcome,
                                   EngineKind kind = EngineKind::Automatic);
    // Whether every chosen engine succeeded.
    bool allSucceeded() const;

private:
    // The posted engines by name, found at once among thousands: the first
    // entry of each name, and from each entry the next of the same name
    // (-1: none), with no array per name. Made again when the list has
    // changed.
    TextMap<int> m_firstByName;
    QVector<int> m_nextOfName;
    qsizetype m_indexedCount = -1;
    const RunEngine *m_indexedData = nullptr;
};

// Called by the passes: yield once to the event loop (once per entry of the
// engine list; the caller decides how often it really lets events through),
// and report that the inner progress bar should move to index i of the
// engine list.
struct PassHooks {
    std::function<void()> yield;
    std::function<void(int index)> progress;
};

// Tells when a long loop on the user-interface thread should next let the
// window redraw and the events through: about once a frame, however many
// items the loop works through in between.
class YieldPacer {
public:
    explicit YieldPacer(qint64 periodMs = 16) : m_periodMs(periodMs) {}
    // True on the first call and whenever periodMs have passed since the
    // last call that returned true.
    bool due(qint64 nowMs);

private:
    qint64 m_periodMs;
    qint64 m_lastMs = -1;
};

// The row of each name, looked up in constant time; where several rows bear
// the same name, the first wins.
template <typename Row>
TextMap<int> FirstRowByName(const QVector<Row> &rows, int count)
{
    TextMap<int> index;
    index.reserve(std::size_t(count));
    // From the last row to the first: one store a row, and the first row
    // of a name is the one left standing.
    for (int r = count - 1; r >= 0; --r)
        index[rows[r].name] = r;
    return index;
}

// Sorting pass: every selected entry becomes an engine of the run; a manual
// engine whose name is found among the first input.manualEngineCount rows of
// the manual table is queued for the manual window.
void SortingPass(const RunInput &input, RunLists &lists, const PassHooks &hooks = {});
// Compiling pass: every selected automatic entry with a catalogue row of
// exactly the same name goes to the automatic work list, in engine-list
// order, and its engine of the run takes the row's type and script; every
// selected IndexNow entry with an endpoint of that name goes to the
// IndexNow list.
void CompilingPass(const RunInput &input, RunLists &lists, const PassHooks &hooks = {});
// Before the first post: an automatic engine without a catalogue row is
// never posted ("no script"), nor is an IndexNow entry whose endpoint the
// list no longer holds; a manual engine counts as not visited until the
// manual window shows it.
void MarkUnpostedEntries(RunLists &lists);

// Width of the inner progress bar (twips) after index i of a list whose
// last index is lastIndex; -1 when the bar must not move (lastIndex 0).
double ProgressBarWidth(int i, int lastIndex, double fullWidth);
