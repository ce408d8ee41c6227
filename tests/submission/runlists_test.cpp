// The sorting and compiling passes: which entries reach the run, the
// manual queue and the automatic work list, and how the bar moves.
#include "gtest_qt.h"
#include "submission/runlists.h"
#include "enginelistentry.h"

#include <gtest/gtest.h>

namespace {
// Every name in entries becomes a list entry; an entry past the end of selected counts as
// unselected.
RunInput makeInput(const QStringList &entries, const QString &selected)
{
    // selected: one character per entry, 'x' = selected.
    RunInput in;
    for (int i = 0; i < entries.size(); ++i)
        in.engines.push_back(ListEntry(entries[i], i < selected.size() && selected[i] == QLatin1Char('x')));
    // Acme Search appears twice with different script files, so the cases can check that the first
    // row wins.
    in.catalogue = {{"Acme Search", "SPIDER", "/d/acme.edt"},
                    {"Bravo Links", "FFA", "/d/bravo.edt"},
                    {"Zulu Index", "DIRECTORY", "/d/zulu.edt"},
                    {"Acme Search", "NEW", "/d/acme2.edt"}};
    // Hand Late is the third manual row, so a manual engine count of 2 leaves it out of the queue.
    in.manual = {{"Hand One", "http://one/", "One"}, {"Hand Two", "http://two/", "NA"}, {"Hand Late", "http://late/", "Late"}};
    return in;
}

// Collects the list text of each engine that reached the run, in order, for comparison with
// subStatus.
QStringList entryTexts(const RunLists &lists)
{
    QStringList out;
    for (const RunEngine &e : lists.engines)
        out << e.listText();
    return out;
}

// One row of the table: subStatus lists the entries expected to reach the run, manName the manual
// queue, and autoName with autoFile the automatic work list and each engine's script file.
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

TEST_P(PassTable, FillsTheListsInEngineListOrder)
{
    const PassCase &c = GetParam();
    RunInput in = makeInput(c.entries, c.selected);
    in.manualEngineCount = c.manualCount;
    RunLists lists;
    SortingPass(in, lists);
    CompilingPass(in, lists);
    EXPECT_EQ(entryTexts(lists), c.subStatus) << c.what;
    QStringList manName, autoName, autoFile;
    for (const ManualEngine &m : lists.manualQueue)
        manName << m.name;
    for (const EngineRow &row : lists.automatic) {
        autoName << row.name;
        autoFile << row.file;
    }
    EXPECT_EQ(manName, c.manName) << c.what;
    EXPECT_EQ(autoName, c.autoName) << c.what;
    EXPECT_EQ(autoFile, c.autoFile) << c.what;
}

// In the first case "x.xxx" chooses every entry but Bravo Links; the entries ending in "~" join
// the manual queue without the "~", and the others the automatic list with the file of their first
// catalogue row.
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
        PassCase{"manual entry without a row and one beyond the manual engine count stay unqueued",
                 {"Hand Late~", "Nobody~", "Hand One~"}, "xxx", 2,
                 {"Hand Late~", "Nobody~", "Hand One~"}, {"Hand One"}, {}, {}},
        PassCase{"an automatic entry without a catalogue row is not compiled; the first row wins",
                 {"Acme Search", "Lost Engine"}, "xx", 0, {"Acme Search", "Lost Engine"}, {},
                 {"Acme Search"}, {"/d/acme.edt"}},
        PassCase{"names compare exactly", {"acme search", "Acme Search "}, "xx", 0,
                 {"acme search", "Acme Search "}, {}, {}, {}},
        PassCase{"nothing selected", {"Acme Search"}, ".", 0, {}, {}, {}, {}}));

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
    RunInput in = makeInput({"Acme Search", "Hand One~", "Zulu Index", "Hand Two~"}, "xxxx");
    in.manualEngineCount = 3;
    RunLists lists;
    QVector<int> sorted, compiled;
    // The hooks hold a yield callback, then a progress callback; only progress is recorded here,
    // and sorting reports it just at indices 1 and 3, the two manual entries.
    SortingPass(in, lists, {nullptr, [&](int i) { sorted << i; }});
    CompilingPass(in, lists, {nullptr, [&](int i) { compiled << i; }});
    EXPECT_EQ(sorted, (QVector<int>{1, 3}));
    EXPECT_EQ(compiled, (QVector<int>{0, 1, 2, 3}));
}

// A large catalogue costs lookups, not yields: the passes offer one yield per
// chosen engine, however many catalogue rows lie before its own.
TEST(Passes, YieldOncePerChosenEngineNotPerCatalogueRow)
{
    RunInput in;
    for (int r = 0; r < 2000; ++r)
        in.catalogue.append({QStringLiteral("Engine %1").arg(r), "SPIDER", QStringLiteral("/d/%1.edt").arg(r)});
    for (int r = 0; r < 500; ++r)
        in.manual.append({QStringLiteral("Hand %1").arg(r), "http://h/", "H"});
    in.manualEngineCount = 500;
    // Only Engine 7 is unselected; Missing matches neither a catalogue row nor a manual row.
    in.engines = {ListEntry("Engine 1999"), ListEntry("Engine 7", false), ListEntry("Hand 499~"), ListEntry("Missing")};
    RunLists lists;
    int yields = 0;
    const PassHooks hooks{[&] { ++yields; }, nullptr};
    SortingPass(in, lists, hooks);
    // The sorting pass yielded once, for its single chosen manual entry, Hand 499~.
    EXPECT_EQ(yields, 1);
    CompilingPass(in, lists, hooks);
    // Compiling adds three yields, one per chosen entry, Missing included although it compiles to
    // nothing.
    EXPECT_EQ(yields, 4);
    ASSERT_EQ(lists.automatic.size(), 1);
    EXPECT_EQ(lists.automatic[0].file, QStringLiteral("/d/1999.edt"));
    ASSERT_EQ(lists.manualQueue.size(), 1);
    EXPECT_EQ(lists.manualQueue[0].name, QStringLiteral("Hand 499"));
}

TEST(YieldPacer, IsDueOnceAFrame)
{
    YieldPacer pacer(16);
    const struct {
        qint64 now;
        bool due;
    } steps[] = {{1000, true}, {1001, false}, {1015, false}, {1016, true}, {1017, false}, {1100, true}, {1110, false}};
    for (const auto &s : steps)
        EXPECT_EQ(pacer.due(s.now), s.due) << s.now;
}

TEST(RunEngines, OneSuccessCountsForEveryAutomaticEngineOfThatName)
{
    RunLists lists;
    lists.engines = {RunEngineOf("Acme"), RunEngineOf("Bravo"), RunEngineOf("Acme"), RunEngineOf("Acme~")};
    // recordOutcome returns the first engine of that name, and the success reaches index 2 as
    // well, but not Acme~, a manual entry.
    EXPECT_EQ(lists.recordOutcome("Acme", {EngineOutcome::Success, 200}), &lists.engines[0]);
    QVector<bool> succeeded;
    for (const RunEngine &e : lists.engines)
        succeeded << e.succeeded();
    EXPECT_EQ(succeeded, (QVector<bool>{true, false, true, false}));
    // Bravo and Acme~ have not succeeded, so the run as a whole has not.
    EXPECT_FALSE(lists.allSucceeded());
}
// An IndexNow endpoint chosen in the list joins the IndexNow list by name
// (not the automatic work list), takes the type INDEXNOW, and its outcome
// never lands on an automatic engine of the same name.
TEST(RunEngines, IndexNowEndpointsApartFromFormEngines)
{
    RunInput input;
    input.catalogue = {{"Shared", "SPIDER", "/s.edt"}};
    input.indexNowEndpoints = {{"Shared", "https://a.example"},
                               {"Gone", "https://g.example"},
                               {"Unchosen", "https://u.example"}};
    input.engines = {{"Gone", EngineKind::IndexNow, true},
                     {"Shared", EngineKind::Automatic, true},
                     {"Shared", EngineKind::IndexNow, true},
                     {"Unchosen", EngineKind::IndexNow, false},
                     {"Vanished", EngineKind::IndexNow, true}};
    input.indexNowEndpoints.removeAt(1); // "Gone" is no longer in the list
    RunLists lists;
    SortingPass(input, lists);
    CompilingPass(input, lists);
    // The chosen entries are, in order, Gone, Shared as automatic, Shared as IndexNow and
    // Vanished; Unchosen never reaches the run, and Gone and Vanished, having no endpoint, end up
    // NoScript.
    MarkUnpostedEntries(lists);
    ASSERT_EQ(lists.indexNow.size(), 1);
    EXPECT_EQ(lists.indexNow[0].base, QString("https://a.example"));
    ASSERT_EQ(lists.automatic.size(), 1);
    EXPECT_EQ(lists.engines[2].type, QString(kIndexNowEngineType));
    EXPECT_EQ(lists.engines[0].outcome.kind, EngineOutcome::NoScript);
    EXPECT_EQ(lists.engines[3].outcome.kind, EngineOutcome::NoScript);

    // Naming the kind keeps the pending 202 outcome on the IndexNow entry, while the automatic
    // Shared entry stays at None.
    const RunEngine *recorded = lists.recordOutcome("Shared", {EngineOutcome::Pending, 202}, EngineKind::IndexNow);
    ASSERT_NE(recorded, nullptr);
    EXPECT_TRUE(recorded->isIndexNow());
    EXPECT_EQ(lists.engines[1].outcome.kind, EngineOutcome::None);
    EXPECT_TRUE(lists.engines[2].outcome.pending());
    EXPECT_FALSE(lists.engines[2].outcome.failed());
}
} // namespace
