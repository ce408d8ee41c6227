#pragma once
// The main window's rules that need no window: the icon timer's period, the
// filter's choice of engines and the checks of Submit. The lists' order is
// catalogue/listorder.h.
#include "catalogue/datafiles.h"
#include "catalogue/engines.h"
#include "submission/runinput.h"
#include "catalogue/listorder.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

// The icon timer's state: the period in ms and whether it is rising.
struct IconTimerState {
    int interval = 100;
    bool rising = false;
};
// One tick of the timer: the new period (within 50..300).
int NextIconInterval(IconTimerState &state);

// The filter window's boxes, by index: 0 directories, 1 web spiders,
// 2 random link pages, 3 free-for-all pages, 4 manual submissions,
// 5 what's-new pages.
using FilterBoxes = std::array<bool, 6>;
// The engine type each box selects ("" for the manual box).
const char *FilterBoxType(int box);
// The selection the filter gives the engine list (entries in list order;
// their selection is not read).
QVector<bool> FilterSelection(const QVector<EngineListEntry> &entries, const EngineCatalogue &catalogue,
                              const FilterBoxes &ticked);

// Skip recent: the rows of the selected entries whose engine accepted the
// site lately (recent: the engines' names, as the ledger gives them).
QVector<int> RecentlyAcceptedRows(const QVector<EngineListEntry> &entries, const QStringList &recent);
// The one question before a run with such engines: Yes leaves them out,
// No keeps them selected.
QString SkipRecentQuestion(int count, int days);
inline const QString kSkipRecentTitle = QStringLiteral("Submitted Recently");

// The result of Submit's checks.
enum class SubmitCheck { NoSelection, BlankField, AskManual, Go };
// anyFieldEmpty: one of the twelve fields is empty; anyManualSelected: a
// selected entry ends with "~".
SubmitCheck CheckSubmit(bool anySelected, bool anyFieldEmpty, bool manualPending, bool anyManualSelected);

QString NoSelectionText();
QString BlankFieldsText();
QString ManualConfirmText();
QString ExitQuestionText();
QString SelectionCountText(int selected, int total);
QString ManualFileMissingText();
// The records of the manual engine file that were left out, each named with
// the reason, for one message.
QString SkippedManualEnginesText(const QVector<SkippedManualEngine> &skipped);
