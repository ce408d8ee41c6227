// The main window driven through its controls: start-up fill, Submit's
// checks and hand-over, Exit, Clear, the engine selection buttons, the
// manual-engines box, the filter window, help texts and highlight, and the
// menu commands that open the other windows.
#include "catalogue/datafiles.h"
#include "history/historywindow.h"
#include "ledger/programledger.h"
#include "ledgerfixture.h"
#include "mainwindow/filterwindow.h"
#include "mainwindow/mainwindow.h"
#include "mainwindownames.h"
#include "sessions/indexnowkeys.h"
#include "sessions/sessionfile.h"
#include "sessions/sessionwindow.h"
#include "ui/endprogram.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "windows/options.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {

// Engine i gets kTypes[i % 6], so engine 07 is a SPIDER and engine 06 a DIRECTORY.
const char *const kTypes[] = {"DIRECTORY", "SPIDER", "RANDOM", "FFA", "NEW", "ODD"};

// A catalogue of 57 engines; names in mixed case, in index order.
StartupData SampleStartup()
{
    // The countries are deliberately out of order, and "france" is lower case, so the combo box's
    // case-blind sort can be checked.
    StartupData d;
    d.email = QStringLiteral("owner@example.org");
    d.categories = {"Computers", "Arts", "Business"};
    d.countries = {"Zambia", "United Kingdom", "Albania", "france"};
    d.selectedCountry = QStringLiteral("United Kingdom");
    // Odd indices give "engine", even ones "Engine", padded to two digits: i = 1 gives "engine 01"
    // and i = 10 gives "Engine 10"; only a case-blind sort keeps them in index order.
    for (int i = 0; i < 57; ++i) {
        const QString name = (i % 2 ? QStringLiteral("engine %1") : QStringLiteral("Engine %1")).arg(i, 2, 10,
                                                                                                      QLatin1Char('0'));
        d.catalogue.append({name, QString::fromLatin1(kTypes[i % 6]), QStringLiteral("/data/e%1.edt").arg(i)});
    }
    return d;
}

void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    // A failing QVERIFY returns from this helper only; the calling test then goes on and fails
    // later.
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

} // namespace

// Drives a real MainWindow: init gives each test a fresh temporary program folder, makeWindow
// builds the window from SampleStartup, and hand-overs and program ends are captured in m_runs and
// m_ends instead of taking effect.
class MainWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void initialState();
    void startupFill();
    void indexNowEnginesJoinTheList();
    void categorySelection_data();
    void categorySelection();
    void submit_data();
    void submit();
    void exit_data();
    void exit();
    void closeButtonEndsWithoutQuestion();
    void clear_data();
    void clear();
    void selectionButtons();
    void manualBox();
    void manualBoxWithoutFile();
    void manualRecordsWithoutAWebAddressAreNamed();
    void filterWindowBoxes();
    void filterThroughWindow_data();
    void filterThroughWindow();
    void helpAndHighlight();
    void mouseHelp();
    void highlightSwitch();
    void iconTimerTicks();
    void sessionSaveAndLoad();
    void optionsUpdateEmail();
    void menuMessages_data();
    void menuMessages();
    void skipRecent_data();
    void skipRecent();
    void submissionHistoryMenu();

private:
    // The window built here goes into m_window, which cleanup deletes; with show set it also waits
    // until the window is active, because the focus, key and mouse tests need it.
    MainWindow *makeWindow(bool show = false);
    // Records in the program folder's ledger one run of site whose engines
    // ended as given, judged daysAgo days ago.
    void recordRun(const QString &site, int daysAgo, const QVector<std::pair<QString, Verdict>> &engines);
    QStringList selectedNames(MainWindow &w);
    void fillFields(MainWindow &w);
    // Finds a control by object name; when there is none it logs the name and returns null.
    template <typename T> T *child(MainWindow &w, const char *name)
    {
        T *c = w.findChild<T *>(QString::fromLatin1(name));
        if (!c)
            qWarning("no control %s", name);
        return c;
    }
    QAction *action(MainWindow &w, const char *name) { return child<QAction>(w, name); }
    QString counter(MainWindow &w) { return child<QLabel>(w, kEngineCountLabel)->text(); }

    // A fresh temporary folder for each test, used as the program folder.
    QTemporaryDir *m_dir = nullptr;
    MainWindow *m_window = nullptr;
    // m_ends holds, in order, the codes handed to the end-program handler; m_runs holds the
    // RunInput of each hand-over.
    QList<int> m_ends;
    QList<RunInput> m_runs;
};

void MainWindowTest::init()
{
    // Runs before each test: global state is reset, the previous folder is deleted and a new one
    // made, and ending the program records the code in m_ends.
    resetProgramState();
    delete m_dir;
    m_dir = new QTemporaryDir;
    // The data folder under the program folder is made up front; the session test reads its saved
    // file from there.
    QDir().mkpath(DataDirPath(m_dir->path()));
    programState().AppDir = m_dir->path();
    programState().AppTitle = QStringLiteral("Korvane Postrider V2.01d");
    programState().ServerWaitSeconds = 45;
    programState().FeedbackWaitSeconds = 6;
    m_ends.clear();
    m_runs.clear();
    setEndProgramHandler([this](int code) { m_ends << code; });
}

void MainWindowTest::cleanup()
{
    // Tests that build their own MainWindow on the stack leave m_window null, so deleting it is
    // harmless; the handler is cleared so a later end cannot reach this object's lambda.
    delete m_window;
    m_window = nullptr;
    setEndProgramHandler(nullptr);
}

MainWindow *MainWindowTest::makeWindow(bool show)
{
    m_window = new MainWindow;
    m_window->applyStartup(SampleStartup());
    m_window->setRunLauncher([this](const RunInput &in) { m_runs << in; });
    if (show) {
        m_window->show();
        QApplication::setActiveWindow(m_window);
        if (!QTest::qWaitForWindowActive(m_window))
            qWarning("window not active");
    }
    return m_window;
}

void MainWindowTest::fillFields(MainWindow &w)
{
    // Fills every field that startup does not, so that with the startup e-mail and the default
    // category and country Submit finds no blank field.
    child<QLineEdit>(w, kSubmitterText)->setText(QStringLiteral("Ann"));
    child<QLineEdit>(w, kSiteTitleText)->setText(QStringLiteral("My Site"));
    child<QLineEdit>(w, kSiteUrlText)->setText(QStringLiteral("http://example.org/"));
    child<QLineEdit>(w, kStateText)->setText(QStringLiteral("Kent"));
    child<QPlainTextEdit>(w, kDescriptionText)->setPlainText(QStringLiteral("All about widgets"));
    // The four keyword boxes are named "Keys0" to "Keys3".
    for (int i = 0; i < 4; ++i)
        child<QLineEdit>(w, QStringLiteral("Keys%1").arg(i).toLatin1().constData())
            ->setText(QStringLiteral("kw%1").arg(i));
}

void MainWindowTest::initialState()
{
    MainWindow w;
    QCOMPARE(w.objectName(), QStringLiteral("Form2"));
    QVERIFY(!w.isVisible());
    QCOMPARE(child<QLabel>(w, kEngineCountLabel)->text(), QStringLiteral("Korvane Postrider"));
    QCOMPARE(child<QLabel>(w, kHelpLineLabel)->text(), QStringLiteral("Help Text"));
    QCOMPARE(child<QLineEdit>(w, kSiteUrlText)->text(), QStringLiteral("http://"));
    QVERIFY(action(w, "mnuHigh")->isChecked());
    QVERIFY(w.iconTimer()->isActive());
    QCOMPARE(w.iconTimer()->interval(), 100);
    QCOMPARE(child<QListWidget>(w, kEngineList)->selectionMode(), QAbstractItemView::ExtendedSelection);
    // Each item is "action name:key", split on ':' to compare the action's shortcut with the key.
    const QStringList shortcuts = {"MnuSave:Ctrl+S", "MnuLoad:Ctrl+L", "mnuclear:Ctrl+C", "mnuHigh:Ctrl+H",
                                   "mnuabout:Ctrl+A"};
    for (const QString &s : shortcuts) {
        const QStringList parts = s.split(QLatin1Char(':'));
        QCOMPARE(action(w, parts[0].toLatin1().constData())->shortcut(), QKeySequence(parts[1]));
    }
    for (const char *name : {"mnuoptions", "MnuUpdate", "mnuexit", "mnusearch", "mnufault"})
        QVERIFY(action(w, name));
    QVERIFY(w.findChild<QMenu *>(QStringLiteral("mnuhelp")));
}

void MainWindowTest::startupFill()
{
    MainWindow &w = *makeWindow();
    QCOMPARE(w.windowTitle(), QStringLiteral("Korvane Postrider V2.01d"));
    QCOMPARE(child<QLineEdit>(w, kEmailText)->text(), QStringLiteral("owner@example.org"));
    QCOMPARE(child<QLabel>(w, kHelpLineLabel)->text(), QString());
    // The count is written with a leading space, as in the selection text.
    QCOMPARE(counter(w), QStringLiteral(" 57 engines available"));
    QCOMPARE(w.engineEntryCount(), 57);
    // Sorted without regard to case; the catalogue keeps its index order.
    const QStringList entries = w.engineEntries();
    // "Engine 00" followed by "engine 01" shows that case is ignored; the catalogue comparison
    // shows that sorting the list leaves the catalogue in index order.
    QCOMPARE(entries.first(), QStringLiteral("Engine 00"));
    QCOMPARE(entries[1], QStringLiteral("engine 01"));
    QStringList sorted = entries;
    std::sort(sorted.begin(), sorted.end(), ListTextLess);
    QCOMPARE(entries, sorted);
    QVERIFY(w.catalogue() == SampleStartup().catalogue);

    QComboBox *country = child<QComboBox>(w, kCountryBox);
    // The four countries come out sorted without regard to case, and the startup's selected
    // country is current even though it sorts third.
    QCOMPARE(country->count(), 4);
    QCOMPARE(country->itemText(0), QStringLiteral("Albania"));
    QCOMPARE(country->itemText(1), QStringLiteral("france"));
    QCOMPARE(country->currentText(), QStringLiteral("United Kingdom"));
}

// The IndexNow endpoints are rows of the engine list, drawn by name in its
// order; one is chosen to begin with (they share what they receive), and
// Submit hands the endpoints and the choice to the run.
void MainWindowTest::indexNowEnginesJoinTheList()
{
    // Built by hand rather than through makeWindow, because the endpoints must be in the startup
    // data before applyStartup.
    m_window = new MainWindow;
    StartupData d = SampleStartup();
    d.indexNowEndpoints = {{"IndexNow Zeta", "https://zeta.example"}, {"indexnow alpha", "https://alpha.example"}};
    m_window->applyStartup(d);
    m_window->setRunLauncher([this](const RunInput &in) { m_runs << in; });
    MainWindow &w = *m_window;
    // 57 catalogue engines plus 2 IndexNow endpoints make 59 entries.
    QCOMPARE(w.engineEntryCount(), 59);
    const QStringList entries = w.engineEntries();
    QStringList sorted = entries;
    std::sort(sorted.begin(), sorted.end(), ListTextLess);
    QCOMPARE(entries, sorted);
    const QList<QListWidgetItem *> chosen = child<QListWidget>(w, kEngineList)->selectedItems();
    // Only "IndexNow Zeta" is chosen, although "indexnow alpha" sorts before it.
    QCOMPARE(chosen.size(), 1);
    QCOMPARE(chosen[0]->text(), QStringLiteral("IndexNow Zeta"));

    fillFields(w);
    w.Submit();
    QCOMPARE(m_runs.size(), 1);
    QCOMPARE(m_runs[0].indexNowEndpoints.size(), 2);
    int chosenIndexNow = 0;
    // Adding the bool counts, as 0 or 1, the entries that are the chosen IndexNow Zeta row.
    for (const EngineListEntry &e : m_runs[0].engines)
        chosenIndexNow += e.selected && e.kind == EngineKind::IndexNow && e.name == QStringLiteral("IndexNow Zeta");
    QCOMPARE(chosenIndexNow, 1);
}

void MainWindowTest::categorySelection_data()
{
    QTest::addColumn<QStringList>("categories");
    QTest::addColumn<QString>("selected");
    QTest::newRow("three") << QStringList{"Computers", "Arts", "Business"} << "Business";
    QTest::newRow("one") << QStringList{"Arts"} << "Arts";
    // With no categories the combo box has nothing current, so its text is empty.
    QTest::newRow("none") << QStringList{} << "";
}

void MainWindowTest::categorySelection()
{
    QFETCH(QStringList, categories);
    QFETCH(QString, selected);
    StartupData d = SampleStartup();
    d.categories = categories;
    MainWindow w;
    w.applyStartup(d);
    QCOMPARE(child<QComboBox>(w, kCategoryBox)->currentText(), selected);
}

void MainWindowTest::submit_data()
{
    // Row -1 stands for the first entry whose text ends in '~'.
    QTest::addColumn<QList<int>>("select");      // rows to select
    QTest::addColumn<bool>("manual");            // tick the manual box first
    QTest::addColumn<QString>("emptyField");     // a field to empty ("" none)
    QTest::addColumn<QString>("message");        // "" none
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("handedOver");

    const QString manualQuestion = QStringLiteral("You have chosen to submit to some engines manually.\r\rDo you "
                                                  "still want to do this?");
    // Keys2 is emptied as well, yet only the selection message appears.
    QTest::newRow("nothing selected") << QList<int>{} << false << "Keys2"
                                      << "You need to select at least one search engine for Submission" << 48 << ""
                                      << 0 << false;
    QTest::newRow("a field left empty") << QList<int>{0, 5} << false << "Keys2" << "You cannot leave any fields blank!"
                                        << 48 << "" << 0 << false;
    // Nothing is emptied and the State field holds a single space, so Submit hands over without a
    // message.
    QTest::newRow("a single blank counts") << QList<int>{0, 5} << false << "" << "" << 0 << "" << 0 << true;
    // The manual box is ticked but only automatic row 1 is chosen, so no question is asked.
    QTest::newRow("manual listed, automatic chosen") << QList<int>{1} << true << "" << "" << 0 << "" << 0 << true;
    QTest::newRow("manual chosen, No") << QList<int>{-1} << true << "" << manualQuestion << 36
                                       << "Manual Submission Confirmation" << int(MsgNo) << false;
    // Answering Yes to the manual question hands over; row 3 is selected as well.
    QTest::newRow("manual chosen, Yes") << QList<int>{-1, 3} << true << "" << manualQuestion << 36
                                        << "Manual Submission Confirmation" << int(MsgYes) << true;
}

void MainWindowTest::submit()
{
    QFETCH(QList<int>, select);
    QFETCH(bool, manual);
    QFETCH(QString, emptyField);
    QFETCH(QString, message);
    QFETCH(int, style);
    QFETCH(QString, title);
    QFETCH(int, answer);
    QFETCH(bool, handedOver);

    // Two comma-separated records ended by CRLF: a name, an address and a last field; both become
    // manual entries when the box is ticked.
    WriteFile(QDir(m_dir->path()).filePath(QStringLiteral("mansub.kvx")),
              "Hand Engine,http://hand.example/add,NA\r\nOther Hand,http://other.example/,Type it in\r\n");
    // Shown, because the hand-over checks rely on the window hiding.
    MainWindow &w = *makeWindow(true);
    fillFields(w);
    child<QLineEdit>(w, kStateText)->setText(QStringLiteral(" ")); // a blank is content
    if (manual)
        child<QCheckBox>(w, kManualEnginesBox)->click();
    QListWidget *engines = child<QListWidget>(w, kEngineList);
    for (int row : select) {
        if (row < 0) { // the first manual entry
            for (int i = 0; i < engines->count(); ++i) {
                if (engines->item(i)->text().endsWith(QLatin1Char('~'))) {
                    engines->item(i)->setSelected(true);
                    break;
                }
            }
        } else {
            engines->item(row)->setSelected(true);
        }
    }
    if (!emptyField.isEmpty())
        child<QLineEdit>(w, emptyField.toLatin1().constData())->clear();
    // A snapshot of the selected rows, used to check that a refusal changes nothing and that a
    // hand-over passes the same choice.
    const QList<int> selectedBefore = [&] {
        QList<int> rows;
        for (int i = 0; i < engines->count(); ++i)
            if (engines->item(i)->isSelected())
                rows << i;
        return rows;
    }();

    ScriptedMessages msgs;
    // An answer is queued only for the rows that expect the manual question.
    if (answer)
        msgs.answers = {answer};
    child<QPushButton>(w, kSubmitButton)->click();

    if (message.isEmpty()) {
        QVERIFY(msgs.shown.isEmpty());
    } else {
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, message);
        QCOMPARE(msgs.shown[0].style, style);
        QCOMPARE(msgs.shown[0].title, title);
    }
    QCOMPARE(w.handedOver(), handedOver);
    QCOMPARE(m_runs.size(), handedOver ? 1 : 0);
    // On refusal the window stays visible, the icon timer keeps running and the selection is as it
    // was.
    if (!handedOver) {
        QVERIFY(w.isVisible());
        QVERIFY(w.iconTimer()->isActive());
        QList<int> after;
        for (int i = 0; i < engines->count(); ++i)
            if (engines->item(i)->isSelected())
                after << i;
        QCOMPARE(after, selectedBefore);
        return;
    }
    QVERIFY(!w.isVisible());
    QVERIFY(!w.iconTimer()->isActive());
    const RunInput &in = m_runs.first();
    const SiteData &info = in.site;
    QCOMPARE(info.submitter, QStringLiteral("Ann"));
    // The e-mail comes from the startup data and the category is the one startup made current,
    // since neither is touched by fillFields.
    QCOMPARE(info.email, QStringLiteral("owner@example.org"));
    QCOMPARE(info.siteTitle, QStringLiteral("My Site"));
    QCOMPARE(info.siteUrl, QStringLiteral("http://example.org/"));
    QCOMPARE(info.category, QStringLiteral("Business"));
    QCOMPARE(info.state, QStringLiteral(" "));
    QCOMPARE(info.country, QStringLiteral("United Kingdom"));
    QCOMPARE(info.description, QStringLiteral("All about widgets"));
    QCOMPARE(info.keywords[0], QStringLiteral("kw0"));
    QCOMPARE(info.keywords[3], QStringLiteral("kw3"));

    // One RunInput engine per list row, in list order; EngineListText rebuilds the row's text from
    // name and kind.
    QCOMPARE(in.engines.size(), engines->count());
    for (int i = 0; i < engines->count(); ++i) {
        QCOMPARE(EngineListText(in.engines[i].name, in.engines[i].kind), engines->item(i)->text());
        QCOMPARE(in.engines[i].selected, selectedBefore.contains(i));
    }
    QVERIFY(in.catalogue == SampleStartup().catalogue);
    // The two records of the manual file travel with the run only when the box was ticked.
    QCOMPARE(in.manual.size(), manual ? 2 : 0);
}

void MainWindowTest::exit_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("answer");
    QTest::newRow("button, Yes") << "Command3" << int(MsgYes);
    QTest::newRow("button, No") << "Command3" << int(MsgNo);
    QTest::newRow("menu, Yes") << "mnuexit" << int(MsgYes);
    QTest::newRow("menu, No") << "mnuexit" << int(MsgNo);
}

void MainWindowTest::exit()
{
    QFETCH(QString, control);
    QFETCH(int, answer);
    MainWindow &w = *makeWindow();
    ScriptedMessages msgs;
    msgs.answers = {answer};
    if (control == QLatin1String("mnuexit"))
        action(w, "mnuexit")->trigger();
    else
        child<QPushButton>(w, kExitButton)->click();
    // Button and menu ask the same question; only Yes ends the program, with code 0.
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text,
             QStringLiteral("Using this option will shut down the Postrider.\r\rDo you want to exit now?"));
    QCOMPARE(msgs.shown[0].style, 36);
    QCOMPARE(msgs.shown[0].title, QStringLiteral("Exit Software"));
    QCOMPARE(m_ends, answer == MsgYes ? QList<int>{0} : QList<int>{});
}

void MainWindowTest::closeButtonEndsWithoutQuestion()
{
    MainWindow &w = *makeWindow(true);
    ScriptedMessages msgs;
    w.close();
    QVERIFY(msgs.shown.isEmpty());
    // Closing the window ends with code 0 and shows no message.
    QCOMPARE(m_ends, QList<int>{0});
}

void MainWindowTest::clear_data()
{
    QTest::addColumn<bool>("byKey");
    QTest::newRow("menu entry") << false;
    // Ctrl+C typed in a field clears the form, like the menu entry, instead of copying.
    QTest::newRow("Ctrl+C in a field") << true;
}

void MainWindowTest::clear()
{
    QFETCH(bool, byKey);
    MainWindow &w = *makeWindow(true);
    fillFields(w);
    QListWidget *engines = child<QListWidget>(w, kEngineList);
    engines->item(4)->setSelected(true);
    QComboBox *cat = child<QComboBox>(w, kCategoryBox);
    cat->setCurrentIndex(2);
    if (byKey) {
        QLineEdit *title = child<QLineEdit>(w, kSiteTitleText);
        title->setFocus();
        title->selectAll();
        QTest::keyClick(title, Qt::Key_C, Qt::ControlModifier);
    } else {
        action(w, "mnuclear")->trigger();
    }
    // Every text field is emptied, e-mail and URL included, while the category, the country and
    // the engine selection are kept.
    for (const char *name : {kSubmitterText, kEmailText, kSiteTitleText, kSiteUrlText, kStateText, kKeyword0Text,
                             kKeyword1Text, kKeyword2Text, kKeyword3Text})
        QVERIFY2(child<QLineEdit>(w, name)->text().isEmpty(), name);
    QVERIFY(child<QPlainTextEdit>(w, kDescriptionText)->toPlainText().isEmpty());
    QCOMPARE(cat->currentIndex(), 2);
    QCOMPARE(child<QComboBox>(w, kCountryBox)->currentText(), QStringLiteral("United Kingdom"));
    QVERIFY(engines->item(4)->isSelected());

    // With the URL gone, Submit now finds a blank field.
    ScriptedMessages msgs;
    child<QPushButton>(w, kSubmitButton)->click();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, QStringLiteral("You cannot leave any fields blank!"));
}

void MainWindowTest::selectionButtons()
{
    MainWindow &w = *makeWindow(true);
    QListWidget *engines = child<QListWidget>(w, kEngineList);
    // A click on row 0 and a Shift-click on row 2 select rows 0 to 2, hence 3 selected.
    const QRect r0 = engines->visualItemRect(engines->item(0));
    const QRect r2 = engines->visualItemRect(engines->item(2));
    QTest::mouseClick(engines->viewport(), Qt::LeftButton, {}, r0.center());
    QTest::mouseClick(engines->viewport(), Qt::LeftButton, Qt::ShiftModifier, r2.center());
    QCOMPARE(counter(w), QStringLiteral(" 3 of  57 selected."));

    struct Step {
        const char *button;
        const char *text;
    };
    // Select All gives 57; Invert of everything gives 0, Invert of nothing gives 57 again; Select
    // None gives 0.
    const Step steps[] = {{kSelectAllButton, " 57 of  57 selected."},
                          {kInvertButton, " 0 of  57 selected."},
                          {kInvertButton, " 57 of  57 selected."},
                          {kSelectNoneButton, " 0 of  57 selected."}};
    for (const Step &s : steps) {
        child<QPushButton>(w, s.button)->click();
        QCOMPARE(counter(w), QString::fromLatin1(s.text));
    }
    // Invert of a partial selection flips each entry.
    engines->item(10)->setSelected(true);
    child<QPushButton>(w, kInvertButton)->click();
    // Row 10 alone selected, inverted: 57 - 1 = 56.
    QCOMPARE(counter(w), QStringLiteral(" 56 of  57 selected."));
    QVERIFY(!engines->item(10)->isSelected());
    QVERIFY(engines->item(11)->isSelected());
}

void MainWindowTest::manualBox()
{
    // The second name starts with "zz", so it must sort to the very end of the list.
    WriteFile(QDir(m_dir->path()).filePath(QStringLiteral("mansub.kvx")),
              "Hand Engine,http://hand.example/add,NA\r\nzz Other Hand,http://other.example/,Type it in\r\n");
    MainWindow &w = *makeWindow();
    QListWidget *engines = child<QListWidget>(w, kEngineList);
    // The first and last rows are selected before ticking, to check that the selection survives
    // manual rows being added and removed.
    engines->item(0)->setSelected(true);
    engines->item(56)->setSelected(true);
    const QString firstSelected = engines->item(0)->text();
    const QString lastSelected = engines->item(56)->text();
    QCheckBox *box = child<QCheckBox>(w, kManualEnginesBox);
    ScriptedMessages msgs;

    const auto manualEntries = [&] {
        QStringList out;
        for (const QString &e : w.engineEntries())
            if (e.endsWith(QLatin1Char('~')))
                out << e;
        return out;
    };
    struct Step {
        bool tick;
        int rows;
        int entries;
    };
    // Tick adds 2 entries; untick removes them while manualEngines keeps its 2 rows; ticking again
    // makes 4 rows, yet the list still shows only 2 manual entries. The counter follows the row
    // count, as " 2 of  59 selected." when ticked.
    for (const Step s : {Step{true, 2, 2}, Step{false, 2, 0}, Step{true, 4, 2}}) {
        box->click();
        QCOMPARE(box->isChecked(), s.tick);
        QCOMPARE(programState().ManualPending, s.tick);
        QCOMPARE(w.manualEngines().size(), s.rows);
        QCOMPARE(manualEntries().size(), s.entries);
        QCOMPARE(engines->count(), 57 + s.entries);
        QCOMPARE(counter(w), QStringLiteral(" 2 of %1 selected.").arg(SpacedNumber(57 + s.entries)));
    }
    QCOMPARE(w.manualEngineCount(), 2);
    QCOMPARE(manualEntries(), (QStringList{"Hand Engine~", "zz Other Hand~"}));
    // Sorted in among the automatic entries; the earlier selection stays.
    QStringList sorted = w.engineEntries();
    std::sort(sorted.begin(), sorted.end(), ListTextLess);
    QCOMPARE(w.engineEntries(), sorted);
    QCOMPARE(engines->item(engines->count() - 1)->text(), QStringLiteral("zz Other Hand~"));
    QStringList selectedNow;
    for (QListWidgetItem *i : engines->selectedItems())
        selectedNow << i->text();
    selectedNow.sort();
    QCOMPARE(selectedNow, (QStringList{firstSelected, lastSelected}));
    QStringList manualNames;
    for (const ManualEngine &m : w.manualEngines())
        manualNames << m.name;
    // Each tick appends the file's records again, so the second tick repeats both names.
    QCOMPARE(manualNames, (QStringList{"Hand Engine", "zz Other Hand", "Hand Engine", "zz Other Hand"}));
    QVERIFY(msgs.shown.isEmpty());
}

// Records of the manual engine file whose address is not a web address are
// left out of the list and named in one message; the others are listed.
void MainWindowTest::manualRecordsWithoutAWebAddressAreNamed()
{
    // Only the last record has an http address; the file: and javascript: records must be left
    // out.
    WriteFile(QDir(m_dir->path()).filePath(QStringLiteral("mansub.kvx")),
              "Local Folder,file:///proc/self/cwd/,NA\r\n"
              "Script,\"javascript:new Image().src='http://x/'\",NA\r\n"
              "Hand Engine,http://hand.example/add,NA\r\n");
    MainWindow &w = *makeWindow();
    ScriptedMessages msgs;
    child<QCheckBox>(w, kManualEnginesBox)->click();
    QStringList manual;
    for (const QString &e : w.engineEntries())
        if (e.endsWith(QLatin1Char('~')))
            manual << e;
    QCOMPARE(manual, QStringList{"Hand Engine~"});
    QVERIFY(programState().ManualPending);
    // One message names both rejected records rather than one message each.
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].title, QStringLiteral("Manual Engines"));
    QCOMPARE(msgs.shown[0].style, 48);
    QCOMPARE(msgs.shown[0].text,
             QStringLiteral("2 manual engines could not be used and have been left out:\r\r"
                            "Local Folder: its address is not a web address (http or https)\r"
                            "Script: its address is not a web address (http or https)\r\r"
                            "Every other manual engine is listed as usual. 'Update Engine Data Files' in the File menu "
                            "downloads a fresh copy."));
}

void MainWindowTest::manualBoxWithoutFile()
{
    // No manual file was written in this test's fresh folder.
    MainWindow &w = *makeWindow();
    const QStringList before = w.engineEntries();
    ScriptedMessages msgs;
    QCheckBox *box = child<QCheckBox>(w, kManualEnginesBox);
    box->click();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, QStringLiteral("The data file for manual submissions in not available."));
    QCOMPARE(msgs.shown[0].style, 48);
    QCOMPARE(msgs.shown[0].title, QStringLiteral("Data File Not Present"));
    QVERIFY(!box->isChecked());
    QVERIFY(!programState().ManualPending);
    QCOMPARE(w.engineEntries(), before);

    // A file that is there but is not text: told, and no entry is added.
    static const char binary[] = "Hand\0Engine,\x01,\x02\r\n";
    // Subtracting one drops the terminating NUL but keeps the one inside the name, which building
    // from the char pointer alone would cut at.
    WriteFile(QDir(m_dir->path()).filePath(QStringLiteral("mansub.kvx")), QByteArray(binary, sizeof binary - 1));
    box->click();
    QCOMPARE(msgs.shown.size(), 2);
    QCOMPARE(msgs.shown[1].title, QStringLiteral("Manual Engines"));
    QVERIFY(msgs.shown[1].text.contains(QStringLiteral("it is not a text file")));
    QVERIFY(!box->isChecked());
    QVERIFY(!programState().ManualPending);
    QCOMPARE(w.engineEntries(), before);
}

void MainWindowTest::filterWindowBoxes()
{
    programState().AppTitle = QStringLiteral("Title For Test");
    // The constructor flag tells whether manual engines are listed: box 4 then starts checked,
    // otherwise partly checked and stays so across clicks.
    for (bool pending : {false, true}) {
        FilterWindow f(pending);
        QCOMPARE(f.windowTitle(), QStringLiteral("Title For Test"));
        for (int i : {0, 1, 2, 3, 5})
            QCOMPARE(f.box(i)->checkState(), Qt::Checked);
        QCOMPARE(f.box(4)->checkState(), pending ? Qt::Checked : Qt::PartiallyChecked);
        // Clicking the manual box: greyed again while no manual engines are listed.
        f.box(4)->click();
        QCOMPARE(f.box(4)->checkState(), pending ? Qt::Unchecked : Qt::PartiallyChecked);
        f.box(4)->click();
        QCOMPARE(f.box(4)->checkState(), pending ? Qt::Checked : Qt::PartiallyChecked);
        // The type boxes tick and clear freely.
        f.box(1)->click();
        QCOMPARE(f.box(1)->checkState(), Qt::Unchecked);
        // Box 4 reads as ticked only when manual engines are listed.
        QCOMPARE(f.ticked(), (FilterBoxes{true, false, true, true, pending, true}));
    }
}

void MainWindowTest::filterThroughWindow_data()
{
    QTest::addColumn<bool>("cancel");
    QTest::newRow("Web Spiders only") << false;
    QTest::newRow("Cancel after changing boxes") << true;
}

void MainWindowTest::filterThroughWindow()
{
    QFETCH(bool, cancel);
    // One manual engine, so the list has 57 + 1 = 58 rows.
    WriteFile(QDir(m_dir->path()).filePath(QStringLiteral("mansub.kvx")), "Hand Engine,http://h.example/,NA\r\n");
    MainWindow &w = *makeWindow(true);
    child<QCheckBox>(w, kManualEnginesBox)->click();
    QListWidget *engines = child<QListWidget>(w, kEngineList);
    engines->item(0)->setSelected(true); // a directory
    engines->item(w.engineEntries().indexOf(QStringLiteral("Hand Engine~")))->setSelected(true);
    const QList<QListWidgetItem *> before = engines->selectedItems();

    bool seen = false;
    // Clicking the filter button opens a modal window and returns only after it closes, so the box
    // clicks are queued to run inside its event loop; seen proves they ran.
    QTimer::singleShot(0, this, [&] {
        auto *f = qobject_cast<FilterWindow *>(QApplication::activeModalWidget());
        if (!f)
            return;
        seen = true;
        // Box 4 is clicked too, which clears the manual box since manual engines are listed.
        for (int i : {0, 2, 3, 4, 5})
            f->box(i)->click(); // leaves only Web Spiders ticked
        f->findChild<QPushButton *>(cancel ? QStringLiteral("Command2") : QStringLiteral("Command1"))->click();
    });
    child<QPushButton>(w, kFilterButton)->click();
    QVERIFY(seen);

    if (cancel) {
        // Cancel leaves exactly the earlier selection.
        QCOMPARE(engines->selectedItems(), before);
        return;
    }
    QStringList chosen;
    for (QListWidgetItem *i : engines->selectedItems())
        chosen << i->text();
    QStringList spiders;
    // After OK the selection is exactly the catalogue's SPIDER rows: the directory row and the
    // manual entry chosen before are dropped.
    for (const EngineRow &row : w.catalogue())
        if (row.type == QLatin1String("SPIDER"))
            spiders << row.name;
    chosen.sort();
    spiders.sort();
    QCOMPARE(chosen, spiders);
    QCOMPARE(counter(w), QStringLiteral(" %1 of  58 selected.").arg(spiders.size()));
}

void MainWindowTest::helpAndHighlight()
{
    MainWindow &w = *makeWindow(true);
    QLineEdit *title = child<QLineEdit>(w, kSiteTitleText);
    QLineEdit *url = child<QLineEdit>(w, kSiteUrlText);
    // The Base colour of a field's palette shows whether it is highlighted.
    const auto base = [](QWidget *x) { return x->palette().color(QPalette::Base); };

    // The first box has the focus, and the highlight, when the window appears.
    QTRY_COMPARE(QApplication::focusWidget(), child<QWidget>(w, kSubmitterText));
    QCOMPARE(base(QApplication::focusWidget()), MainWindow::highlightColour());

    // Focus arrives through events, so each change is awaited with a QTRY macro before checking.
    title->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(title->hasFocus());
    QCOMPARE(w.helpText(), QStringLiteral("Enter your site name"));
    QCOMPARE(base(title), MainWindow::highlightColour());
    QTest::keyClick(title, Qt::Key_Tab);
    QTRY_VERIFY(url->hasFocus());
    QCOMPARE(base(title), MainWindow::fieldColour());
    QCOMPARE(base(url), MainWindow::highlightColour());
    QCOMPARE(w.helpText(), QStringLiteral("Enter your site URL"));

    // Fields with no focus text leave the line as it was.
    struct Case {
        const char *field;
        const char *help; // nullptr: unchanged
    };
    const Case cases[] = {{kSubmitterText, nullptr},
                          {kEmailText, "Make sure the email you enter is valid before you start submission."},
                          {kCategoryBox, "Choose a category for your site"},
                          {kCountryBox, nullptr},
                          {kStateText, "Enter your State or County"},
                          {kDescriptionText, "Enter a description from your site"},
                          {kKeyword2Text, "Enter the keywords you would like your site to be found under."},
                          {kEngineList, "All trademarks are acknowledged"}};
    for (const Case &c : cases) {
        const QString before = w.helpText();
        QWidget *field = child<QWidget>(w, c.field);
        field->setFocus(Qt::TabFocusReason);
        QTRY_VERIFY2(field->hasFocus(), c.field);
        // A field with no text of its own leaves the help line as the previous field set it.
        QCOMPARE(w.helpText(), c.help ? QString::fromLatin1(c.help) : before);
        QCOMPARE(base(field), MainWindow::highlightColour());
    }
}

void MainWindowTest::mouseHelp()
{
    MainWindow &w = *makeWindow(true);
    struct Case {
        const char *field;
        const char *help; // nullptr: unchanged
    };
    const Case cases[] = {{kEmailText, "Enter the email you would like returns sent to"},
                          {kCategoryBox, nullptr},
                          {kSiteTitleText, "Enter your site name"},
                          {kSubmitterText, nullptr},
                          {kKeyword0Text, "Enter the keywords you would like your site to be found under."},
                          {kEngineList, "All trademarks are acknowledged"},
                          {kDescriptionText, "Enter a description from your site"}};
    for (const Case &c : cases) {
        const QString before = w.helpText();
        QWidget *field = child<QWidget>(w, c.field);
        // For the list and the description box the mouse is moved over the viewport, the widget
        // that receives mouse events inside a scroll area.
        if (auto *area = qobject_cast<QAbstractScrollArea *>(field))
            field = area->viewport();
        QTest::mouseMove(field, field->rect().center());
        // Hover text arrives through events, hence the QTRY wait.
        QTRY_COMPARE(w.helpText(), c.help ? QString::fromLatin1(c.help) : before);
    }
}

void MainWindowTest::highlightSwitch()
{
    MainWindow &w = *makeWindow(true);
    QLineEdit *title = child<QLineEdit>(w, kSiteTitleText);
    QLineEdit *url = child<QLineEdit>(w, kSiteUrlText);
    const auto base = [](QWidget *x) { return x->palette().color(QPalette::Base); };
    title->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(title->hasFocus());
    QCOMPARE(base(title), MainWindow::highlightColour());

    // Ctrl+H switches it off; the highlighted box keeps its colour until it
    // loses the focus, and the next box stays white.
    QTest::keyClick(title, Qt::Key_H, Qt::ControlModifier);
    // Ctrl+H in a field unchecks the menu entry.
    QVERIFY(!action(w, "mnuHigh")->isChecked());
    QCOMPARE(base(title), MainWindow::highlightColour());
    url->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(url->hasFocus());
    QCOMPARE(base(title), MainWindow::fieldColour());
    QCOMPARE(base(url), MainWindow::fieldColour());

    action(w, "mnuHigh")->trigger();
    QVERIFY(action(w, "mnuHigh")->isChecked());
    QCOMPARE(base(url), MainWindow::fieldColour()); // nothing repainted at once
    title->setFocus(Qt::TabFocusReason);
    QTRY_VERIFY(title->hasFocus());
    QCOMPARE(base(title), MainWindow::highlightColour());
}

void MainWindowTest::iconTimerTicks()
{
    MainWindow &w = *makeWindow();
    // After one tick the interval is 95, the first step of the sequence the logic test checks, and
    // the icon frame advances by one modulo 8.
    const int frame = programState().IconFrame;
    QTRY_COMPARE(w.iconTimerState().interval, 95);
    QCOMPARE(w.iconTimer()->interval(), 95);
    QCOMPARE(programState().IconFrame, (frame + 1) % 8);
}

void MainWindowTest::sessionSaveAndLoad()
{
    MainWindow &w = *makeWindow(true);
    fillFields(w);
    // A description over three lines, to see how line breaks survive the session file.
    child<QPlainTextEdit>(w, kDescriptionText)->setPlainText(QStringLiteral("one\ntwo\nthree"));
    child<QComboBox>(w, kCategoryBox)->setCurrentIndex(0); // Arts
    const QString siteUrl = child<QLineEdit>(w, kSiteUrlText)->text();
    // A key kept for the site's URL before saving, so it goes into the session file.
    QVERIFY(KeepIndexNowKey(m_dir->path(), siteUrl, QStringLiteral("roses-1234567890")));
    ScriptedMessages msgs;
    action(w, "MnuSave")->trigger();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, SessionSavedText());
    // The file takes its name from the site title: "My Site" becomes "my site.sav".
    const QString file = QDir(DataDirPath(m_dir->path())).filePath(QStringLiteral("my site.sav"));
    QVERIFY(QFile::exists(file));
    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray bytes = f.readAll();
    f.close();
    // The key kept for the site travels with the session.
    QVERIFY(bytes.contains("[INDEXNOW KEY]\r\nroses-1234567890\r\n"));

    // The saved category is then dropped from the file's point of view:
    // rewrite it to one the list does not hold.
    bytes.replace("[CAT]\r\nArts\r\n", "[CAT]\r\nNo Such Category\r\n");
    // A different key, to show that loading replaces the kept one.
    bytes.replace("roses-1234567890", "tulips-0987654321");
    WriteFile(file, bytes);

    // After Clear the category is moved to index 2, so an unknown saved category can be seen to
    // leave it there.
    action(w, "mnuclear")->trigger();
    child<QComboBox>(w, kCategoryBox)->setCurrentIndex(2);
    bool seen = false;
    // The load window is modal, so choosing the first session and pressing Command1 is queued to
    // run inside it.
    QTimer::singleShot(0, this, [&] {
        auto *d = qobject_cast<SessionWindow *>(QApplication::activeModalWidget());
        if (!d)
            return;
        seen = true;
        d->list()->item(0)->setSelected(true);
        d->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    });
    action(w, "MnuLoad")->trigger();
    QVERIFY(seen);
    QCOMPARE(child<QLineEdit>(w, kSubmitterText)->text(), QStringLiteral("Ann"));
    QCOMPARE(child<QLineEdit>(w, kSiteTitleText)->text(), QStringLiteral("My Site"));
    QCOMPARE(child<QLineEdit>(w, kEmailText)->text(), QStringLiteral("owner@example.org"));
    QCOMPARE(child<QLineEdit>(w, kKeyword0Text)->text(), QStringLiteral("kw0"));
    QCOMPARE(child<QLineEdit>(w, kKeyword3Text)->text(), QStringLiteral("kw3"));
    // The three lines come back joined as "one two three " with a trailing space.
    QCOMPARE(child<QPlainTextEdit>(w, kDescriptionText)->toPlainText(), QStringLiteral("one two three "));
    QCOMPARE(child<QComboBox>(w, kCategoryBox)->currentIndex(), 2); // unknown category: unchanged
    QCOMPARE(child<QComboBox>(w, kCountryBox)->currentText(), QStringLiteral("United Kingdom"));
    // The loaded session's key is the one now kept for its site.
    QCOMPARE(KeptIndexNowKey(m_dir->path(), siteUrl), QStringLiteral("tulips-0987654321"));

    // The same title again is refused.
    action(w, "MnuSave")->trigger();
    // Saving under a title that already has a session brings a "Warning!" message.
    QCOMPARE(msgs.shown.last().title, QStringLiteral("Warning!"));
}

void MainWindowTest::optionsUpdateEmail()
{
    MainWindow &w = *makeWindow(true);
    // The options window must show the e-mail typed here, not one read from file.
    child<QLineEdit>(w, kEmailText)->setText(QStringLiteral("typed@example.org"));
    QString shownEmail;
    QTimer::singleShot(0, this, [&] {
        auto *d = qobject_cast<OptionsForm *>(QApplication::activeModalWidget());
        if (!d)
            return;
        auto *email = d->findChild<QLineEdit *>(QStringLiteral("Text1_0"));
        shownEmail = email->text();
        email->setText(QStringLiteral("saved@example.org"));
        // 1000 is typed as the server wait; afterwards the program state holds 600.
        d->findChild<QLineEdit *>(QStringLiteral("Text1_2"))->setText(QStringLiteral("1000"));
        d->findChild<QPushButton *>(QStringLiteral("Command1"))->click();
    });
    ScriptedMessages msgs;
    action(w, "mnuoptions")->trigger();
    QCOMPARE(shownEmail, QStringLiteral("typed@example.org"));
    QCOMPARE(child<QLineEdit>(w, kEmailText)->text(), QStringLiteral("saved@example.org"));
    QCOMPARE(programState().ServerWaitSeconds, 600);
    UserData back;
    // The e-mail saved in the options window is written to the user data file in the program
    // folder and copied back into the main window.
    QCOMPARE(ReadUserDataFile(m_dir->path(), back), ReadStatus::Ok);
    QCOMPARE(back.email, QStringLiteral("saved@example.org"));
    QVERIFY(msgs.shown.isEmpty());
}

void MainWindowTest::menuMessages_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("textStart");
    QTest::addColumn<int>("style");
    QTest::addColumn<QString>("title");
    QTest::newRow("new engines") << "mnusearch" << "Please help us to help you" << 32 << "Help Us";
    QTest::newRow("faults") << "mnufault" << "If you find faults in this software" << 32 << "Help Us";
    QTest::newRow("update") << "MnuUpdate" << "Updating the engine data files is not available" << 64
                            << "Korvane Postrider V2.01d";
}

void MainWindowTest::menuMessages()
{
    QFETCH(QString, entry);
    QFETCH(QString, textStart);
    QFETCH(int, style);
    QFETCH(QString, title);
    // A contact is set so that the help messages can be checked to end with it.
    programState().MakerContact = QStringLiteral("help@maker.example");
    MainWindow &w = *makeWindow();
    ScriptedMessages msgs;
    action(w, entry.toLatin1().constData())->trigger();
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY2(msgs.shown[0].text.startsWith(textStart), qPrintable(msgs.shown[0].text));
    if (style == 32)
        QVERIFY(msgs.shown[0].text.endsWith(QStringLiteral(" help@maker.example")));
    QCOMPARE(msgs.shown[0].style, style);
    QCOMPARE(msgs.shown[0].title, title);
}

// QTEST_MAIN supplies main(); the members defined after it compile because the class already
// declares them.
QTEST_MAIN(MainWindowTest)
#include "mainwindow_test.moc"

void MainWindowTest::recordRun(const QString &site, int daysAgo, const QVector<std::pair<QString, Verdict>> &engines)
{
    // The ledger in the program folder, the same one ProgramLedger later opens; each call adds one
    // new run whose engines take positions 0, 1, 2 in order.
    Ledger ledger(m_dir->path());
    // Judged time is now minus daysAgo days; both the run start and every engine share it.
    const QDateTime when = QDateTime::currentDateTimeUtc().addDays(-daysAgo);
    LedgerRun run = SampleRun(site, when);
    const qint64 id = ledger.beginRun(run);
    QVERIFY(id > 0);
    int position = 0;
    for (const auto &[name, verdict] : engines) {
        LedgerSubmission s = SampleSubmission(id, position++, name, verdict, when);
        QVERIFY(ledger.recordSubmission(s));
    }
}

QStringList MainWindowTest::selectedNames(MainWindow &w)
{
    QStringList names;
    // engineChoices lists every entry in list order with its selected flag.
    for (const EngineListEntry &e : w.engineChoices())
        if (e.selected)
            names << e.name;
    return names;
}

void MainWindowTest::skipRecent_data()
{
    QTest::addColumn<int>("days");
    QTest::addColumn<QStringList>("chosen");
    QTest::addColumn<int>("answer");
    QTest::addColumn<QString>("question");
    QTest::addColumn<QStringList>("handedOver"); // empty: nothing handed over
    // Engine 00 accepted 2 days ago, Engine 06 8 days ago, engine 01 40 days ago; Engine 02 only
    // failed and Engine 04 only accepted another site.
    const QStringList five{"Engine 00", "engine 01", "Engine 02", "Engine 04", "Engine 06"};
    const QString two = "2 of the chosen engines have accepted this site within the last 30 days.\r\r"
                        "Leave them out of this submission? Click No to keep them selected.";
    const QString one = "1 of the chosen engines has accepted this site within the last 5 days.\r\r"
                        "Leave them out of this submission? Click No to keep them selected.";
    // Engine 00 accepted the site 2 days ago, Engine 06 8 days ago, engine
    // 01 40 days ago; Engine 02 failed; Engine 04 accepted another site.
    QTest::newRow("yes leaves them out") << 30 << five << int(MsgYes) << two
                                         << QStringList{"engine 01", "Engine 02", "Engine 04"};
    // With a 30-day reach Engine 00 and Engine 06 count, so 2; No keeps all five chosen.
    QTest::newRow("no keeps them") << 30 << five << int(MsgNo) << two << five;
    // A 5-day reach counts only Engine 00, and Yes drops just that one.
    QTest::newRow("a shorter reach") << 5 << five << int(MsgYes) << one
                                     << QStringList{"engine 01", "Engine 02", "Engine 04", "Engine 06"};
    // A reach of 0 asks nothing and hands over all five.
    QTest::newRow("off") << 0 << five << 0 << QString() << five;
    // Neither engine accepted the site within 30 days, so no question is asked.
    QTest::newRow("none recent") << 30 << QStringList{"engine 01", "Engine 02"} << 0 << QString()
                                 << QStringList{"engine 01", "Engine 02"};
    // The only chosen engine is dropped, leaving nothing, so Submit then shows the no-selection
    // message instead of handing over.
    QTest::newRow("nothing left") << 5 << QStringList{"Engine 00"} << int(MsgYes) << one << QStringList{};
}

// Before the hand-over, one question for the engines that accepted the
// site lately; the answer decides whether they stay selected.
void MainWindowTest::skipRecent()
{
    QFETCH(int, days);
    QFETCH(QStringList, chosen);
    QFETCH(int, answer);
    QFETCH(QString, question);
    QFETCH(QStringList, handedOver);

    recordRun("http://EXAMPLE.org", 2, {{"Engine 00", Verdict::Succeeded}, {"Engine 02", Verdict::Failed}});
    recordRun("http://example.org/", 8, {{"Engine 06", Verdict::Succeeded}});
    recordRun("http://example.org/", 40, {{"engine 01", Verdict::Succeeded}});
    recordRun("http://elsewhere.example/", 1, {{"Engine 04", Verdict::Succeeded}});
    // The first setting is the reach in days used by Submit's question.
    Ledger(m_dir->path()).saveSettings({days, 200});

    ProgramLedger ledger(m_dir->path());
    MainWindow &w = *makeWindow(true);
    w.setLedger(&ledger);
    fillFields(w);
    QListWidget *engines = child<QListWidget>(w, kEngineList);
    // Rows are selected by position: row i is chosen when its name in engineChoices is in the
    // chosen list.
    for (int i = 0; i < engines->count(); ++i)
        engines->item(i)->setSelected(chosen.contains(w.engineChoices()[i].name));

    ScriptedMessages msgs;
    if (answer)
        msgs.answers = {answer};
    child<QPushButton>(w, kSubmitButton)->click();
    if (question.isEmpty()) {
        QVERIFY(msgs.shown.isEmpty());
    } else {
        QVERIFY(!msgs.shown.isEmpty());
        QCOMPARE(msgs.shown[0].text, question);
        QCOMPARE(msgs.shown[0].style, int(MsgYesNoQuestion));
        QCOMPARE(msgs.shown[0].title, QString("Submitted Recently"));
    }
    // When every chosen engine is dropped, the window stays, the selection is empty and a second
    // message reports that nothing is selected.
    if (handedOver.isEmpty()) {
        QCOMPARE(m_runs.size(), 0);
        QCOMPARE(msgs.shown.size(), 2);
        QCOMPARE(msgs.shown[1].text, NoSelectionText());
        QVERIFY(w.isVisible());
        QVERIFY(selectedNames(w).isEmpty());
        return;
    }
    QCOMPARE(m_runs.size(), 1);
    QStringList sent;
    for (const EngineListEntry &e : m_runs.first().engines)
        if (e.selected)
            sent << e.name;
    QCOMPARE(sent, handedOver);
}

// "Submission History" opens the window for the site in the URL field.
void MainWindowTest::submissionHistoryMenu()
{
    // Two runs for the form's site and one for another site, so the window should show 2 runs.
    recordRun("http://example.org", 3, {{"Engine 00", Verdict::Succeeded}});
    recordRun("http://example.org", 1, {{"Engine 00", Verdict::Failed}});
    recordRun("http://elsewhere.example", 1, {{"Engine 00", Verdict::Failed}});
    ProgramLedger ledger(m_dir->path());
    MainWindow &w = *makeWindow(true);
    w.setLedger(&ledger);
    fillFields(w);
    int runsShown = -1;
    // The history window is looked for among visible top-level windows, then closed with accept so
    // the trigger returns.
    QTimer::singleShot(0, this, [&] {
        for (QWidget *top : QApplication::topLevelWidgets())
            if (auto *history = qobject_cast<HistoryWindow *>(top); history && history->isVisible()) {
                runsShown = int(history->shownRuns().size());
                history->accept();
            }
    });
    action(w, "MnuHistory")->trigger();
    QCOMPARE(runsShown, 2);
}
