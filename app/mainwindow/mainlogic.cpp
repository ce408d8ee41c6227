/*
 * Pure helpers behind the main window: the icon timer's next period, the engine selection a filter
 * produces, the ordered checks of Submit and the texts of its messages. None of them touch a
 * widget. The window passes in plain values (list entries, the catalogue, flags) and acts on what
 * comes back, so each can be called on its own and in any order. The only state kept between calls
 * is the IconTimerState that the caller owns and passes to NextIconInterval.
 */
#include "mainwindow/mainlogic.h"

#include "state/messagestyle.h"
#include "state/programstate.h"

#include <QHash>
#include <QSet>
#include <algorithm>
#include <cmath>

// Moves the period 5% per tick in the current direction and turns at the ends. A turn above 300 is
// taken back in the same call, because the falling branch runs right after the rising one.
// Starting from the default 100 and falling, the periods are 95, 90, 86 and so on down to 52, then
// 50. Since 50 is not below 50, the next call gives 48, turns to rising and is lifted to 51.
int NextIconInterval(IconTimerState &s)
{
    // Halves round to the even neighbour.
    if (s.rising) {
        s.interval = static_cast<int>(std::nearbyint(s.interval * 1.05));
        if (s.interval > 300)
            s.rising = false;
    }
    if (!s.rising) {
        s.interval = static_cast<int>(std::nearbyint(s.interval / 1.05));
        if (s.interval < 50)
            s.rising = true;
    }
    // A fall below 50 only flips the flag in the falling branch, so the period itself is lifted
    // here. As a result the returned value is never below 50.
    if (s.interval < 50) {
        s.rising = true;
        s.interval = 51;
    }
    return s.interval;
}

// Box 4 and any index outside 0..5 give the empty string. FilterSelection handles box 4 before it
// asks for a type.
const char *FilterBoxType(int box)
{
    switch (box) {
    case 0: return "DIRECTORY";
    case 1: return "SPIDER";
    case 2: return "RANDOM";
    case 3: return "FFA";
    case 5: return "NEW";
    default: return "";
    }
}

// Builds a fresh selection that starts all false, so rows not named by any ticked box end up
// unselected. Ticked boxes add to each other.
QVector<bool> FilterSelection(const QVector<EngineListEntry> &entries, const EngineCatalogue &catalogue,
                              const FilterBoxes &ticked)
{
    QVector<bool> selected(entries.size(), false);
    // The first automatic entry of the list with a given name.
    QHash<QString, int> firstEntry;
    // Walking backwards lets an earlier row overwrite a later one, so the hash keeps the lowest
    // row for each name. Only Automatic entries are keyed, so IndexNow entries are never chosen by
    // a type box.
    for (int i = entries.size() - 1; i >= 0; --i)
        if (entries[i].kind == EngineKind::Automatic)
            firstEntry.insert(entries[i].name, i);

    for (int box : {0, 1, 2, 3, 4, 5}) {
        if (!ticked[box])
            continue;
        // Box 4 takes every Manual entry directly, without consulting the catalogue.
        if (box == 4) {
            for (int i = 0; i < entries.size(); ++i) {
                if (entries[i].kind == EngineKind::Manual)
                    selected[i] = true;
            }
            continue;
        }
        const QLatin1String type(FilterBoxType(box));
        // A catalogue row of the box's type selects the list entry with the same name. A name that
        // has no automatic entry in the list is skipped.
        for (const EngineRow &row : catalogue) {
            if (row.type != type)
                continue;
            const auto it = firstEntry.constFind(row.name);
            if (it != firstEntry.constEnd())
                selected[it.value()] = true;
        }
    }
    return selected;
}

// The checks run in a fixed order and the first failure wins. No selection is reported even when
// fields are also blank, and the manual question is only reached when both earlier checks pass.
SubmitCheck CheckSubmit(bool anySelected, bool anyFieldEmpty, bool manualPending, bool anyManualSelected)
{
    if (!anySelected)
        return SubmitCheck::NoSelection;
    if (anyFieldEmpty)
        return SubmitCheck::BlankField;
    if (manualPending && anyManualSelected)
        return SubmitCheck::AskManual;
    return SubmitCheck::Go;
}

QString NoSelectionText() { return QStringLiteral("You need to select at least one search engine for Submission"); }

QString BlankFieldsText() { return QStringLiteral("You cannot leave any fields blank!"); }

QString ManualConfirmText()
{
    return QStringLiteral("You have chosen to submit to some engines manually.") + CR + CR
        + QStringLiteral("Do you still want to do this?");
}

QString ExitQuestionText()
{
    return QStringLiteral("Using this option will shut down the Postrider.") + CR + CR
        + QStringLiteral("Do you want to exit now?");
}

QString SelectionCountText(int selected, int total)
{
    return SpacedNumber(selected) + QStringLiteral(" of ") + SpacedNumber(total) + QStringLiteral(" selected.");
}

QString ManualFileMissingText() { return QStringLiteral("The data file for manual submissions in not available."); }

// With 18 skipped records the text has the plural heading, 15 named lines and '... and 3 more.'.
// With exactly 15, every name is listed and there is no tail.
QString SkippedManualEnginesText(const QVector<SkippedManualEngine> &skipped)
{
    constexpr int kMaxNamed = 15;
    QString text = skipped.size() == 1
        ? QStringLiteral("One manual engine could not be used and has been left out:")
        : QStringLiteral("%1 manual engines could not be used and have been left out:").arg(skipped.size());
    text += CR;
    for (int i = 0; i < skipped.size() && i < kMaxNamed; ++i)
        text += CR + skipped[i].name + QStringLiteral(": ") + skipped[i].reason;
    if (skipped.size() > kMaxNamed)
        text += CR + QStringLiteral("... and %1 more.").arg(skipped.size() - kMaxNamed);
    return text + CR + CR
        + QStringLiteral("Every other manual engine is listed as usual. 'Update Engine Data Files' in the File menu downloads a fresh copy.");
}

// Matches the entries' plain names against the ledger's names. Unselected entries are never
// returned, and rows come out in list order.
QVector<int> RecentlyAcceptedRows(const QVector<EngineListEntry> &entries, const QStringList &recent)
{
    QVector<int> rows;
    if (recent.isEmpty())
        return rows;
    const QSet<QString> names(recent.cbegin(), recent.cend());
    for (int row = 0; row < entries.size(); ++row)
        if (entries[row].selected && names.contains(entries[row].name))
            rows << row;
    return rows;
}

// With count 3 and days 1 the text reads '3 of the chosen engines have accepted this site within
// the last day.'
QString SkipRecentQuestion(int count, int days)
{
    const QString engines = count == 1 ? QStringLiteral("1 of the chosen engines has")
                                       : QStringLiteral("%1 of the chosen engines have").arg(count);
    const QString within = days == 1 ? QStringLiteral("the last day") : QStringLiteral("the last %1 days").arg(days);
    return QStringLiteral("%1 accepted this site within %2.").arg(engines, within) + CR + CR
        + QStringLiteral("Leave them out of this submission? Click No to keep them selected.");
}
