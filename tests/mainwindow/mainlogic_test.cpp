// Rules of the main window that need no window: the icon timer's period,
// the filter's choice, list order and Submit's checks.
#include "mainwindow/mainlogic.h"
#include "state/sitedata.h"

#include <QtTest>

// Each private slot is one QtTest case; a slot ending in _data supplies the rows its namesake runs
// once per row.
class MainLogicTest : public QObject {
    Q_OBJECT
private slots:
    void iconPeriodSequence();
    void filterSelection_data();
    void filterSelection();
    void listOrder_data();
    void listOrder();
    void submitChecks_data();
    void submitChecks();
    void selectionCountText();
};

void MainLogicTest::iconPeriodSequence()
{
    IconTimerState s;
    QCOMPARE(s.interval, 100);
    QList<int> seq;
    // 400 ticks is enough for the interval to swing between both ends several times, and every one
    // of them must stay within 50 to 300 ms.
    for (int i = 0; i < 400; ++i) {
        seq << NextIconInterval(s);
        QVERIFY2(seq.last() >= 50 && seq.last() <= 300, qPrintable(QString::number(seq.last())));
    }
    // The first 18 intervals, starting from the 100 ms the state begins with: falling in shrinking
    // steps down to 50, then turning and rising again.
    const QList<int> start = {95, 90, 86, 82, 78, 74, 70, 67, 64, 61, 58, 55, 52, 50, 51, 54, 57, 60};
    QCOMPARE(seq.mid(0, start.size()), start);

    // Slides a window the size of part along seq and reports whether part appears anywhere as a
    // consecutive run.
    const auto contains = [&seq](const QList<int> &part) {
        for (int i = 0; i + part.size() <= seq.size(); ++i) {
            if (seq.mid(i, part.size()) == part)
                return true;
        }
        return false;
    };
    // Turning points: at the top the interval reaches 299 twice and then falls back, and at the
    // bottom it reaches 51 twice and then rises.
    QVERIFY(contains({285, 299, 299, 285, 271}));
    QVERIFY(contains({54, 51, 51, 54}));
    // It keeps swinging: both ends are reached again and again.
    QVERIFY(seq.mid(200).contains(299));
    QVERIFY(seq.mid(200).contains(51));
}

void MainLogicTest::filterSelection_data()
{
    QTest::addColumn<QList<int>>("boxes");    // ticked boxes
    QTest::addColumn<QList<bool>>("expected"); // per entry of the list below
    // Entries: Alpha(DIRECTORY) Beta(SPIDER) Delta~ Gamma(ODD) Omega(NEW) Pi(SPIDER) Zed~
    QTest::newRow("web spiders only") << QList<int>{1} << QList<bool>{false, true, false, false, false, true, false};
    // Box 4 picks the entries marked manual, whose names have no catalogue row at all.
    QTest::newRow("manual only") << QList<int>{4} << QList<bool>{false, false, true, false, false, false, true};
    // Gamma's type "ODD" matches none of the six boxes, so it stays unchosen even with every box
    // ticked, while Omega's "NEW" is picked.
    QTest::newRow("every box: unknown type never chosen")
        << QList<int>{0, 1, 2, 3, 4, 5} << QList<bool>{true, true, true, false, true, true, true};
    QTest::newRow("nothing ticked clears all") << QList<int>{} << QList<bool>(7, false);
}

void MainLogicTest::filterSelection()
{
    QFETCH(QList<int>, boxes);
    QFETCH(QList<bool>, expected);
    // The catalogue is in a different order from the list and lacks Delta and Zed, so the expected
    // results hold only if entries are matched to rows by name; for example Pi is first in the
    // catalogue but sixth in the list.
    EngineCatalogue cat;
    cat = {{"Pi", "SPIDER", "p"},  {"Alpha", "DIRECTORY", "a"}, {"Beta", "SPIDER", "b"},
           {"Gamma", "ODD", "g"}, {"Omega", "NEW", "o"}};
    const auto automatic = EngineKind::Automatic, manual = EngineKind::Manual;
    const QVector<EngineListEntry> entries = {{"Alpha", automatic}, {"Beta", automatic}, {"Delta", manual},
                                              {"Gamma", automatic}, {"Omega", automatic}, {"Pi", automatic},
                                              {"Zed", manual}};
    // Value-initialised, so every box starts unticked and only the indices in the row are set.
    FilterBoxes ticked{};
    for (int b : boxes)
        ticked[b] = true;
    QCOMPARE(FilterSelection(entries, cat, ticked), QVector<bool>(expected.begin(), expected.end()));
}

void MainLogicTest::listOrder_data()
{
    QTest::addColumn<QStringList>("input");
    QTest::addColumn<QStringList>("sorted");
    // Case is ignored, so "beta" lands between "Alpha" and "Delta" instead of after both.
    QTest::newRow("case does not matter") << QStringList{"beta", "Alpha", "gamma", "Delta"}
                                          << QStringList{"Alpha", "beta", "Delta", "gamma"};
    // The '~' on a manual name does not push it aside: "AltaVista~" still sorts before "excite"
    // and "Lycos~" before "Yahoo".
    QTest::newRow("manual names sort in") << QStringList{"Yahoo", "AltaVista~", "excite", "Lycos~"}
                                          << QStringList{"AltaVista~", "excite", "Lycos~", "Yahoo"};
}

void MainLogicTest::listOrder()
{
    QFETCH(QStringList, input);
    QFETCH(QStringList, sorted);
    // Inserting one by one gives the same order as sorting at once.
    QStringList built;
    for (const QString &s : input)
        built.insert(SortedInsertPosition(built, s), s);
    QCOMPARE(built, sorted);
    std::sort(input.begin(), input.end(), ListTextLess);
    QCOMPARE(input, sorted);
}

void MainLogicTest::submitChecks_data()
{
    QTest::addColumn<bool>("anySelected");
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<bool>("manualPending");
    QTest::addColumn<bool>("manualSelected");
    QTest::addColumn<int>("result");
    // Twelve fields in the order SiteData's constructor takes them: eight text fields followed by
    // the four keywords, so index 10 is a keyword.
    const QStringList full(12, QStringLiteral("x"));
    QStringList blank = full;
    blank[10].clear();
    QStringList spaces = full;
    spaces[3] = QStringLiteral(" ");
    // Every field is empty here, yet NoSelection is returned, so the selection check comes before
    // the blank check.
    QTest::newRow("selection checked first") << false << QStringList(12) << false << false
                                             << int(SubmitCheck::NoSelection);
    // Manual engines are both listed and chosen, yet BlankField wins, so the blank check comes
    // before the manual question.
    QTest::newRow("one field empty") << true << blank << true << true << int(SubmitCheck::BlankField);
    // A single space counts as content, not as an empty field.
    QTest::newRow("a blank is content") << true << spaces << false << false << int(SubmitCheck::Go);
    // Manual engines in the list ask nothing unless one of them is chosen.
    QTest::newRow("manual listed, none chosen") << true << full << true << false << int(SubmitCheck::Go);
    QTest::newRow("manual chosen") << true << full << true << true << int(SubmitCheck::AskManual);
}

void MainLogicTest::submitChecks()
{
    QFETCH(bool, anySelected);
    QFETCH(QStringList, fields);
    QFETCH(bool, manualPending);
    QFETCH(bool, manualSelected);
    QFETCH(int, result);
    const SiteData site{fields[0], fields[1], fields[2], fields[3], fields[4], fields[5], fields[6], fields[7],
                        {fields[8], fields[9], fields[10], fields[11]}};
    QCOMPARE(int(CheckSubmit(anySelected, site.anyFieldEmpty(), manualPending, manualSelected)), result);
}

void MainLogicTest::selectionCountText()
{
    // Each count gets one leading space, so 3 of 57 reads " 3 of  57 selected.", with the doubled
    // space before 57.
    QCOMPARE(SelectionCountText(3, 57), QStringLiteral(" 3 of  57 selected."));
    QCOMPARE(SelectionCountText(0, 0), QStringLiteral(" 0 of  0 selected."));
}

QTEST_MAIN(MainLogicTest)
#include "mainlogic_test.moc"
