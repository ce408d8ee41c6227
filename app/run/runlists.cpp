#include "run/runlists.h"

void RunLists::clearSelection(const QString &name) { setSelected(name, false); }

void RunLists::setSelected(const QString &name, bool selected)
{
    for (int i = 0; i < SubStatus.size() && i < SubSelected.size(); ++i)
        if (SubStatus[i] == name)
            SubSelected[i] = selected;
}

double ProgressBarWidth(int i, int engineCount, double fullWidth)
{
    if (engineCount <= 0)
        return -1;
    return i * (fullWidth / engineCount);
}

void SortingPass(const RunInput &input, int manualEngineCount, RunLists &lists, const PassHooks &hooks)
{
    const ManualEngineList &man = input.manual;
    // Never look past the rows the table really holds.
    const int rows = qMin(manualEngineCount, qMin(man.EngManName.size(),
                                                   qMin(man.EngManUrl.size(), man.EngManDes.size())));
    for (int i = 0; i < input.engines.size(); ++i) {
        const EngineListEntry &e = input.engines[i];
        if (!e.selected)
            continue;
        lists.SubStatus.append(e.text);
        lists.SubSelected.append(false);
        if (!e.text.endsWith(QLatin1Char('~')))
            continue;
        const QString name = e.text.left(e.text.size() - 1);
        for (int r = 0; r < rows; ++r) {
            if (man.EngManName[r] == name) {
                lists.ManName.append(man.EngManName[r]);
                lists.ManDes.append(man.EngManDes[r]);
                lists.ManUrl.append(man.EngManUrl[r]);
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
    const EngineCatalogue &cat = input.catalogue;
    const int rows = qMin(cat.AutoName.size(), qMin(cat.AutoType.size(), cat.AutoFile.size()));
    for (int a = 0; a < input.engines.size(); ++a) {
        const EngineListEntry &e = input.engines[a];
        if (e.selected) {
            for (int b = 0; b < rows; ++b) {
                if (cat.AutoName[b] == e.text) {
                    lists.AutoNameA.append(cat.AutoName[b]);
                    lists.AutoTypeA.append(cat.AutoType[b]);
                    lists.AutoFileA.append(cat.AutoFile[b]);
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
