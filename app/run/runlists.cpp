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

bool RunLists::hasAutomatic(const QString &name) const
{
    for (const EngineRow &row : automatic)
        if (row.name == name)
            return true;
    return false;
}

double ProgressBarWidth(int i, int lastIndex, double fullWidth)
{
    if (lastIndex <= 0)
        return -1;
    return i * (fullWidth / lastIndex);
}

void SortingPass(const RunInput &input, RunLists &lists, const PassHooks &hooks)
{
    const int rows = qMin(input.manualEngineCount, int(input.manual.size()));
    for (int i = 0; i < input.engines.size(); ++i) {
        const EngineListEntry &e = input.engines[i];
        if (!e.selected)
            continue;
        lists.entries.append({e.text, false, {}});
        if (!e.text.endsWith(QLatin1Char('~')))
            continue;
        const QString name = e.text.left(e.text.size() - 1);
        for (int r = 0; r < rows; ++r) {
            if (input.manual[r].name == name) {
                lists.manualQueue.append(input.manual[r]);
                break;
            }
            if (hooks.yield)
                hooks.yield();
        }
        if (hooks.progress)
            hooks.progress(i);
    }
}

void CompilingPass(const RunInput &input, RunLists &lists, const PassHooks &hooks)
{
    for (int a = 0; a < input.engines.size(); ++a) {
        const EngineListEntry &e = input.engines[a];
        if (e.selected) {
            for (const EngineRow &row : input.catalogue) {
                if (row.name == e.text) {
                    lists.automatic.append(row);
                    break;
                }
                if (hooks.yield)
                    hooks.yield();
            }
        }
        if (hooks.progress)
            hooks.progress(a);
    }
}
