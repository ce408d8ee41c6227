#pragma once
// The run's working memory: the outcome list SubStatus, the manual queue,
// the automatic work list and the three site fields, and the two passes that
// fill them from the main window's selection.
#include "run/runinput.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <functional>

struct RunLists {
    // One entry per chosen engine, as the engine list shows it. Selected
    // means "not (yet) successful".
    QStringList SubStatus;
    QVector<bool> SubSelected;

    // The manual queue, consumed from the front by the manual window.
    QStringList ManName;
    QStringList ManUrl;
    QStringList ManDes;

    // The automatic work list, parallel rows.
    QStringList AutoNameA;
    QStringList AutoTypeA;
    QStringList AutoFileA;

    // Site URL, site title and e-mail address as typed in the main window.
    QStringList List1;
    QStringList List2;
    QStringList List3;

    void selectAll() { SubSelected.fill(true, SubStatus.size()); }
    // Clears the selection of every entry whose text equals name.
    void clearSelection(const QString &name);
    void setSelected(const QString &name, bool selected);
};

// Called by the passes: yield once to the event loop, and report that the
// inner progress bar should move to index i of the engine list.
struct PassHooks {
    std::function<void()> yield;
    std::function<void(int index)> progress;
};

// Sorting pass: every selected entry goes to SubStatus; a manual entry (its
// text ends in "~") whose name is found among the first manualEngineCount
// rows of the manual table is queued for the manual window.
void SortingPass(const RunInput &input, int manualEngineCount, RunLists &lists, const PassHooks &hooks = {});
// Compiling pass: every selected entry with a catalogue row of exactly the
// same name goes to the automatic work list, in engine-list order.
void CompilingPass(const RunInput &input, RunLists &lists, const PassHooks &hooks = {});

// Width of the inner progress bar (twips) after index i of a list whose
// last index is engineCount; -1 when the bar must not move (engineCount 0).
double ProgressBarWidth(int i, int engineCount, double fullWidth);
