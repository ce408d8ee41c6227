/*
 * Fills the run's entry list and queues from the main window's input, records outcomes, and paces
 * yielding and the progress bar while the passes run.
 */
#include "run/runlists.h"

void RunLists::selectAll()
{
    for (RunEntry &e : entries)
        e.selected = true;
}

void RunLists::setSelected(const QString &name, bool selected)
{
    for (RunEntry &e : entries)
        if (e.text == name)
            e.selected = selected;
}

// Every entry with this name gets the outcome; a success also deselects it, so selected entries
// are the ones still to succeed.
void RunLists::recordOutcome(const QString &name, const EngineOutcome &outcome)
{
    for (RunEntry &e : entries) {
        if (e.text != name)
            continue;
        e.outcome = outcome;
        if (outcome.succeeded())
            e.selected = false;
    }
}


double ProgressBarWidth(int i, int lastIndex, double fullWidth)
{
    // With lastIndex 0 or below there is no span to divide; e.g. i 2, lastIndex 4, fullWidth 1000
    // gives 500.
    if (lastIndex <= 0)
        return -1;
    return i * (fullWidth / lastIndex);
}

bool YieldPacer::due(qint64 nowMs)
{
    // The first call (m_lastMs below zero) is always due; after that, e.g. with period 100 and
    // last 1000, now 1050 is not due and 1100 is, which becomes the new last.
    if (m_lastMs >= 0 && nowMs - m_lastMs < m_periodMs)
        return false;
    m_lastMs = nowMs;
    return true;
}

void SortingPass(const RunInput &input, RunLists &lists, const PassHooks &hooks)
{
    // Only the first manualEngineCount manual rows, bounded by the table's size, are searched; a
    // manual entry's name is its text without the trailing '~'.
    const int rows = qMin(input.manualEngineCount, int(input.manual.size()));
    const QHash<QString, int> manualRow = FirstRowByName(input.manual, rows);
    for (int i = 0; i < input.engines.size(); ++i) {
        const EngineListEntry &e = input.engines[i];
        if (!e.selected)
            continue;
        lists.entries.append({e.text, false, {}});
        if (!e.text.endsWith(QLatin1Char('~')))
            continue;
        const auto row = manualRow.constFind(e.text.left(e.text.size() - 1));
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
    for (int a = 0; a < input.engines.size(); ++a) {
        const EngineListEntry &e = input.engines[a];
        if (e.selected) {
            const auto row = catalogueRow.constFind(e.text);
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
    for (RunEntry &e : lists.entries) {
        // Manual entries get NotVisited; automatic entries with no row in the compiled work list
        // get NoScript; all others keep their outcome.
        if (e.text.endsWith(QLatin1Char('~')))
            e.outcome = {EngineOutcome::NotVisited, 0};
        else if (!compiled.contains(e.text))
            e.outcome = {EngineOutcome::NoScript, 0};
    }
}
