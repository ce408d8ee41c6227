#include "submission/runlists.h"

#include <algorithm>

const RunEngine *RunLists::recordOutcome(const QString &name, const EngineOutcome &outcome, EngineKind kind)
{
    engines.detach(); // the writes below must not move the engines the index points into
    if (m_indexedCount != engines.size() || m_indexedData != engines.constData()) {
        m_firstByName.clear();
        m_firstByName.reserve(engines.size());
        m_nextOfName.fill(-1, engines.size());
        // From the last to the first, so that each name's chain runs in
        // list order.
        for (int i = int(engines.size()) - 1; i >= 0; --i) {
            if (engines[i].isManual())
                continue;
            const auto later = m_firstByName.constFind(engines[i].name);
            m_nextOfName[i] = later != m_firstByName.cend() ? *later : -1;
            m_firstByName.insert(engines[i].name, i);
        }
        m_indexedCount = engines.size();
        m_indexedData = engines.constData();
    }
    const auto found = m_firstByName.constFind(name);
    if (found == m_firstByName.cend())
        return nullptr;
    const RunEngine *first = nullptr;
    for (int i = *found; i >= 0; i = m_nextOfName[i]) {
        if (engines[i].kind != kind)
            continue;
        engines[i].outcome = outcome;
        if (!first)
            first = &engines[i];
    }
    return first;
}

bool RunLists::allSucceeded() const
{
    return std::all_of(engines.begin(), engines.end(), [](const RunEngine &e) { return e.succeeded(); });
}

double ProgressBarWidth(int i, int lastIndex, double fullWidth)
{
    if (lastIndex <= 0)
        return -1;
    return i * (fullWidth / lastIndex);
}

bool YieldPacer::due(qint64 nowMs)
{
    if (m_lastMs >= 0 && nowMs - m_lastMs < m_periodMs)
        return false;
    m_lastMs = nowMs;
    return true;
}

void SortingPass(const RunInput &input, RunLists &lists, const PassHooks &hooks)
{
    const int rows = qMin(input.manualEngineCount, int(input.manual.size()));
    const QHash<QString, int> manualRow = FirstRowByName(input.manual, rows);
    lists.engines.reserve(lists.engines.size() + input.engines.size());
    for (int i = 0; i < input.engines.size(); ++i) {
        const EngineListEntry &e = input.engines[i];
        if (!e.selected)
            continue;
        lists.engines.append({e.name, e.kind, {}, {}, {}});
        if (e.kind != EngineKind::Manual)
            continue;
        const auto row = manualRow.constFind(e.name);
        if (row != manualRow.cend())
            lists.manualQueue.append(input.manual[*row]);
        if (hooks.yield)
            hooks.yield();
        if (hooks.progress)
            hooks.progress(i);
    }
}

void CompilingPass(const RunInput &input, RunLists &lists, const PassHooks &hooks)
{
    const QHash<QString, int> catalogueRow = FirstRowByName(input.catalogue, int(input.catalogue.size()));
    const QHash<QString, int> endpointRow =
        FirstRowByName(input.indexNowEndpoints, int(input.indexNowEndpoints.size()));
    lists.automatic.reserve(lists.automatic.size() + input.engines.size());
    for (int a = 0; a < input.engines.size(); ++a) {
        const EngineListEntry &e = input.engines[a];
        if (e.selected && e.kind == EngineKind::IndexNow) {
            const auto row = endpointRow.constFind(e.name);
            if (row != endpointRow.cend())
                lists.indexNow.append(input.indexNowEndpoints[*row]);
        } else if (e.selected) {
            const auto row = e.kind == EngineKind::Automatic ? catalogueRow.constFind(e.name) : catalogueRow.cend();
            if (row != catalogueRow.cend())
                lists.automatic.append(input.catalogue[*row]);
            if (hooks.yield)
                hooks.yield();
        }
        if (hooks.progress)
            hooks.progress(a);
    }
}

void MarkUnpostedEntries(RunLists &lists)
{
    const QHash<QString, int> compiled = FirstRowByName(lists.automatic, int(lists.automatic.size()));
    const QHash<QString, int> endpoints = FirstRowByName(lists.indexNow, int(lists.indexNow.size()));
    for (RunEngine &e : lists.engines) {
        if (e.isManual()) {
            e.outcome = {EngineOutcome::NotVisited, 0};
            continue;
        }
        if (e.isIndexNow()) {
            e.type = QString::fromLatin1(kIndexNowEngineType);
            if (!endpoints.contains(e.name))
                e.outcome = {EngineOutcome::NoScript, 0};
            continue;
        }
        const auto row = compiled.constFind(e.name);
        if (row == compiled.cend()) {
            e.outcome = {EngineOutcome::NoScript, 0};
            continue;
        }
        e.type = lists.automatic[*row].type;
        e.script = lists.automatic[*row].file;
    }
}
