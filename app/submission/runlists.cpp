/*
 * Fills the run's working lists and records outcomes on them. SortingPass turns each selected
 * engine-list entry into a RunEngine and queues the manual ones. CompilingPass then adds the
 * catalogue rows of automatic engines and the chosen IndexNow endpoints. MarkUnpostedEntries runs
 * after both, giving each engine its type and script, or an outcome saying it will not be posted.
 * During posting, recordOutcome writes results through a name index that it rebuilds whenever the
 * engines vector has a new size or buffer.
 */
#include "submission/runlists.h"

#include <algorithm>

const RunEngine *RunLists::recordOutcome(const QString &name, const EngineOutcome &outcome, EngineKind kind)
{
    // If engines shares its buffer with a copy, the first non-const access copies and moves the
    // elements. Detaching first makes constData() the address that the writes below actually use.
    engines.detach(); // the writes below must not move the engines the index points into
    if (m_indexedCount != engines.size() || m_indexedData != engines.constData()) {
        m_firstByName.clear();
        m_firstByName.reserve(std::size_t(engines.size()));
        m_nextOfName.fill(-1, engines.size());
        // From the last to the first, so that each name's chain runs in
        // list order.
        for (int i = int(engines.size()) - 1; i >= 0; --i) {
            // Manual engines never enter the index, so recordOutcome cannot reach them.
            if (engines[i].isManual())
                continue;
            const auto [first, isNew] = m_firstByName.try_emplace(engines[i].name, i);
            if (!isNew) {
                m_nextOfName[i] = first->second;
                first->second = i;
            }
        }
        m_indexedCount = engines.size();
        m_indexedData = engines.constData();
    }
    const int firstOfName = RowOfName(m_firstByName, name);
    if (firstOfName < 0)
        return nullptr;
    const RunEngine *first = nullptr;
    for (int i = firstOfName; i >= 0; i = m_nextOfName[i]) {
        // One name can be chosen both as an automatic engine and as an IndexNow endpoint. Only
        // entries of the asked kind take the outcome.
        if (engines[i].kind != kind)
            continue;
        engines[i].outcome = outcome;
        if (!first)
            first = &engines[i];
    }
    // The first entry of that name and kind in list order, or nullptr when none of that kind is in
    // the chain.
    return first;
}

bool RunLists::allSucceeded() const
{
    // True for an empty list. An engine still at None counts as not succeeded.
    return std::all_of(engines.begin(), engines.end(), [](const RunEngine &e) { return e.succeeded(); });
}

double ProgressBarWidth(int i, int lastIndex, double fullWidth)
{
    // A list with one entry or none leaves the bar unmoved. Otherwise index 3 of last index 6 with
    // a width of 1200 gives 600.
    if (lastIndex <= 0)
        return -1;
    return i * (fullWidth / lastIndex);
}

bool YieldPacer::due(qint64 nowMs)
{
    // m_lastMs starts at -1, so the first call is always due. With a 16 ms period, calls at 0, 10
    // and 16 give true, false, true.
    if (m_lastMs >= 0 && nowMs - m_lastMs < m_periodMs)
        return false;
    m_lastMs = nowMs;
    return true;
}

void SortingPass(const RunInput &input, RunLists &lists, const PassHooks &hooks)
{
    // Rows past manualEngineCount are copies from earlier ticks. The table size caps the count in
    // case it is shorter.
    const int rows = qMin(input.manualEngineCount, int(input.manual.size()));
    const TextMap<int> manualRow = FirstRowByName(input.manual, rows);
    lists.engines.reserve(lists.engines.size() + input.engines.size());
    for (int i = 0; i < input.engines.size(); ++i) {
        const EngineListEntry &e = input.engines[i];
        if (!e.selected)
            continue;
        // The engine is added before the manual lookup, so a manual engine missing from the table
        // is still reported but is never queued.
        lists.engines.append({e.name, e.kind, {}, {}, {}});
        if (e.kind != EngineKind::Manual)
            continue;
        if (const int row = RowOfName(manualRow, e.name); row >= 0)
            lists.manualQueue.append(input.manual[row]);
        if (hooks.yield)
            hooks.yield();
        if (hooks.progress)
            hooks.progress(i);
    }
}

void CompilingPass(const RunInput &input, RunLists &lists, const PassHooks &hooks)
{
    const TextMap<int> catalogueRow = FirstRowByName(input.catalogue, int(input.catalogue.size()));
    const TextMap<int> endpointRow = FirstRowByName(input.indexNowEndpoints, int(input.indexNowEndpoints.size()));
    lists.automatic.reserve(lists.automatic.size() + input.engines.size());
    for (int a = 0; a < input.engines.size(); ++a) {
        const EngineListEntry &e = input.engines[a];
        // An IndexNow entry without an endpoint is dropped here, and MarkUnpostedEntries later
        // gives it NoScript.
        if (e.selected && e.kind == EngineKind::IndexNow) {
            if (const int row = RowOfName(endpointRow, e.name); row >= 0)
                lists.indexNow.append(input.indexNowEndpoints[row]);
        } else if (e.selected) {
            // A selected manual entry gets row -1 and adds nothing here, but it still triggers a
            // yield.
            const int row = e.kind == EngineKind::Automatic ? RowOfName(catalogueRow, e.name) : -1;
            if (row >= 0)
                lists.automatic.append(input.catalogue[row]);
            if (hooks.yield)
                hooks.yield();
        }
        // Progress fires for every entry of the engine list, selected or not.
        if (hooks.progress)
            hooks.progress(a);
    }
}

void MarkUnpostedEntries(RunLists &lists)
{
    const TextMap<int> compiled = FirstRowByName(lists.automatic, int(lists.automatic.size()));
    const TextMap<int> endpoints = FirstRowByName(lists.indexNow, int(lists.indexNow.size()));
    for (RunEngine &e : lists.engines) {
        if (e.isManual()) {
            // Every manual engine starts as NotVisited, whatever outcome it held before.
            e.outcome = {EngineOutcome::NotVisited, 0};
            continue;
        }
        if (e.isIndexNow()) {
            // IndexNow engines take the shared type code even when their endpoint is missing.
            e.type = QString::fromLatin1(kIndexNowEngineType);
            if (RowOfName(endpoints, e.name) < 0)
                e.outcome = {EngineOutcome::NoScript, 0};
            continue;
        }
        // The lookup is in the compiled list, so only names that CompilingPass kept get a type and
        // a script.
        const int row = RowOfName(compiled, e.name);
        if (row < 0) {
            e.outcome = {EngineOutcome::NoScript, 0};
            continue;
        }
        e.type = lists.automatic[row].type;
        e.script = lists.automatic[row].file;
    }
}
