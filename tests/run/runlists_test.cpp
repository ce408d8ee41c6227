// The sorting and compiling passes: which entries reach SubStatus, the
// manual queue and the automatic work list, and how the bar moves.
#include "gtest_qt.h"
#include "run/runlists.h"

#include <gtest/gtest.h>

namespace {
// A selection string shorter than the list leaves the remaining entries unselected. The catalogue
// names Acme Search twice with different files, so the passes must take the first row. Hand Late
// is the third manual row.
RunInput makeInput(const QStringList &entries, const QString &selected)
{
    // selected: one character per entry, 'x' = selected.
    RunInput in;
    for (int i = 0; i < entries.size(); ++i)
        in.engines.push_back({entries[i], i < selected.size() && selected[i] == QLatin1Char('x')});
    in.catalogue.AutoName = {"Acme Search", "Bravo Links", "Zulu Index", "Acme Search"};
    in.catalogue.AutoType = {"SPIDER", "FFA", "DIRECTORY", "NEW"};
    in.catalogue.AutoFile = {"/d/acme.edt", "/d/bravo.edt", "/d/zulu.edt", "/d/acme2.edt"};
    in.manual.EngManName = {"Hand One", "Hand Two", "Hand Late"};
    in.manual.EngManUrl = {"http://one/", "http://two/", "http://late/"};
    in.manual.EngManDes = {"One", "NA", "Late"};
    return in;
}

struct PassCase {
    const char *what;
    QStringList entries;
    QString selected;
    int manualCount;
    QStringList subStatus;
    QStringList manName;
    QStringList autoName;
    QStringList autoFile;
};

class PassTable : public ::testing::TestWithParam<PassCase> {};

// Both passes run in order on the same lists. The parallel manual and automatic lists must stay
// the same length as their name lists.
TEST_P(PassTable, FillsTheListsInEngineListOrder)
{
    const PassCase &c = GetParam();
    const RunInput in = makeInput(c.entries, c.selected);
    RunLists lists;
    SortingPass(in, c.manualCount, lists);
    CompilingPass(in, lists);
    EXPECT_EQ(lists.SubStatus, c.subStatus) << c.what;
    EXPECT_EQ(lists.ManName, c.manName) << c.what;
    EXPECT_EQ(lists.AutoNameA, c.autoName) << c.what;
    EXPECT_EQ(lists.AutoFileA, c.autoFile) << c.what;
    EXPECT_EQ(lists.ManUrl.size(), lists.ManName.size());
    EXPECT_EQ(lists.ManDes.size(), lists.ManName.size());
    EXPECT_EQ(lists.AutoTypeA.size(), lists.AutoNameA.size());
}

// In the third case ManualEngineCount is 2, so Hand Late, the third manual row, is not queued, and
// Nobody~ has no row; both still reach SubStatus as selected entries. The exact-name case shows no
// case folding or trimming.
INSTANTIATE_TEST_SUITE_P(
    Cases, PassTable,
    ::testing::Values(
        PassCase{"mixed selection",
                 {"Acme Search", "Bravo Links", "Hand One~", "Hand Two~", "Zulu Index"},
                 "x.xxx",
                 3,
                 {"Acme Search", "Hand One~", "Hand Two~", "Zulu Index"},
                 {"Hand One", "Hand Two"},
                 {"Acme Search", "Zulu Index"},
                 {"/d/acme.edt", "/d/zulu.edt"}},
        PassCase{"only manual engines: no automatic work",
                 {"Acme Search", "Hand One~"}, ".x", 3, {"Hand One~"}, {"Hand One"}, {}, {}},
        PassCase{"manual entry without a row and one beyond ManualEngineCount stay unqueued",
                 {"Hand Late~", "Nobody~", "Hand One~"}, "xxx", 2,
                 {"Hand Late~", "Nobody~", "Hand One~"}, {"Hand One"}, {}, {}},
        PassCase{"an automatic entry without a catalogue row is not compiled; the first row wins",
                 {"Acme Search", "Lost Engine"}, "xx", 0, {"Acme Search", "Lost Engine"}, {},
                 {"Acme Search"}, {"/d/acme.edt"}},
        PassCase{"names compare exactly", {"acme search", "Acme Search "}, "xx", 0,
                 {"acme search", "Acme Search "}, {}, {}, {}},
        PassCase{"nothing selected", {"Acme Search"}, ".", 0, {}, {}, {}, {}}));

// The width is i/count of 1785: 1 of 4 gives 446.25 and 4 of 4 the full 1785. A count of zero or
// below gives -1 instead of a division.
TEST(ProgressBar, MovesByEqualStepsAndNeverDividesByZero)
{
    struct {
        int i, count;
        double width;
    } cases[] = {{0, 4, 0}, {1, 4, 446.25}, {4, 4, 1785}, {0, 0, -1}, {3, -1, -1}};
    for (const auto &c : cases)
        EXPECT_DOUBLE_EQ(ProgressBarWidth(c.i, c.count, 1785), c.width) << c.i << "/" << c.count;
}

TEST(ProgressBar, SortingPassMovesOnlyAfterManualEntries)
{
    const RunInput in = makeInput({"Acme Search", "Hand One~", "Zulu Index", "Hand Two~"}, "xxxx");
    RunLists lists;
    QVector<int> sorted, compiled;
    // The second member of each callback pair gets every entry index at which the bar moves.
    // Sorting reports only the manual entries 1 and 3; compiling reports every index.
    SortingPass(in, 3, lists, {nullptr, [&](int i) { sorted << i; }});
    CompilingPass(in, lists, {nullptr, [&](int i) { compiled << i; }});
    EXPECT_EQ(sorted, (QVector<int>{1, 3}));
    EXPECT_EQ(compiled, (QVector<int>{0, 1, 2, 3}));
}

TEST(SubStatus, OneSuccessClearsEveryEntryOfThatName)
{
    RunLists lists;
    lists.SubStatus = {"Acme", "Bravo", "Acme"};
    // All three entries start selected. Clearing by name clears both Acme entries and leaves
    // Bravo.
    lists.selectAll();
    lists.clearSelection("Acme");
    EXPECT_EQ(lists.SubSelected, (QVector<bool>{false, true, false}));
}
} // namespace
