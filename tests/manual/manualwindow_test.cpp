// The manual submission window with a scripted view: the queue walked with
// its buttons, the marks it leaves on the run's entries, leaving it, its
// size limits and its keys.
#include "manual/keystrokes.h"
#include "manual/manuallogic.h"
#include "manual/manualwindow.h"
#include "manualwindownames.h"
#include "enginelistentry.h"
#include "fakehtmlview.h"
#include "state/programstate.h"
#include "state/textfile.h"
#include "ui/messages.h"
#include "ui/window.h"

#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

namespace {

// Drives the manual submission window through a fake page view that records its loads, restarts,
// cancels and image-deferral calls. Each test clicks the window's buttons, triggers its menu
// actions or sends keys, then checks the heading, hint and status texts, the run's engine entries
// and the messages shown. ManualFakeView adds a settable transfer state and a log of
// setDeferImages calls to FakeHtmlView. Window builds a ManualWindow over given RunLists, passes
// it a factory that creates this view, then loads and shows it. Every test starts from a reset
// program state with a known title and ManualPending set.
class ManualFakeView : public FakeHtmlView {
public:
    using FakeHtmlView::FakeHtmlView;
    // Returned by TransferState. The status timer reads it, so a test sets it before starting the
    // timer to choose the status text shown.
    int state = 0;
    // One entry per setDeferImages call, in call order. Empty means the window never changed the
    // view's own default.
    QVector<bool> deferImages;
    int TransferState() const override { return state; }
    void setDeferImages(bool defer) override { deferImages << defer; }
};

// The title, URL and description hold characters the auto-fill keystroke text must wrap in braces
// (plus, percent, tilde, parentheses, brackets and braces), and also ones that pass unchanged,
// such as the ampersand, the apostrophe and an accented letter.
SiteData Site()
{
    SiteData s;
    s.submitter = "Ann Author";
    s.email = "ann@example.com";
    s.siteTitle = "Roses (and more)";
    s.siteUrl = "http://garden.example/?a=1&b=2";
    s.description = QString::fromUtf8("+ % ~ ( ) [ ] { } & ' café");
    return s;
}

// A run's lists: no engine has succeeded yet, as the run leaves them.
RunLists Lists(const QStringList &entries, const QVector<ManualEngine> &queue)
{
    RunLists lists;
    for (const QString &text : entries) {
        // Entries are built from their list text alone, so none has succeeded yet and Selected
        // returns every one of them.
        lists.engines.push_back(RunEngineOf(text));
    }
    lists.manualQueue = queue;
    return lists;
}

// The engines that have not succeeded, as the list draws them.
QStringList Selected(const RunLists &lists)
{
    QStringList out;
    for (const RunEngine &e : lists.engines)
        if (!e.succeeded())
            out << e.listText();
    return out;
}

// Owns the window under test and keeps a raw pointer to the view the window asked for. The view is
// created with the parent the window passes to the factory.
struct Window {
    std::unique_ptr<ManualWindow> window;
    ManualFakeView *view = nullptr;

    explicit Window(RunLists &lists, const SiteData &site = Site())
    {
        // The factory lambda captures this, so a Window must not be moved or copied once built.
        // view is set only when the window calls the factory.
        window = std::make_unique<ManualWindow>(lists, site, [this](QWidget *parent) {
            view = new ManualFakeView(parent);
            return view;
        });
        // Load runs before show. Afterwards the view exists but nothing has been loaded until Next
        // is clicked.
        window->Load();
        window->show();
    }
    // Returns null when no child has that name, so a wrong name fails at the dereference in the
    // helpers below.
    template <typename T> T *child(const char *name) const { return window->findChild<T *>(name); }
    QPushButton *next() const { return child<QPushButton>(kManualNextButton); }
    QPushButton *failed() const { return child<QPushButton>(kManualFailedButton); }
    QString heading() const { return child<QLabel>(kManualHeadingLabel)->text(); }
    QString hint() const { return child<QLabel>(kManualHintLabel)->text(); }
    QString status() const { return child<QLabel>(kManualStatusLabel)->text(); }
};

} // namespace

class ManualWindowTest : public QObject {
    Q_OBJECT

private slots:
    // QtTest calls this before each test function. The program state is shared by the window and
    // the tests, so it is reset here. Its title is reused in the window title, and ManualPending
    // is set because completing or leaving the window clears it.
    void init()
    {
        resetProgramState();
        programState().AppTitle = "Korvane Postrider V2.01d";
        programState().ManualPending = true;
    }

    void loadShowsTheWindowBeforeAnyEngine()
    {
        // One queued engine: the window opens on its start screen, with no page loaded and no
        // current engine.
        RunLists lists = Lists({"Hand~"}, {{"Hand", "http://hand/", "NA"}});
        Window w(lists);
        QCOMPARE(w.window->windowTitle(), QString("Korvane Postrider V2.01d - Manual Submission"));
        QCOMPARE(w.next()->text(), QString("Start Submission"));
        QCOMPARE(w.heading(), QString("Manual Submission"));
        QCOMPARE(w.hint(), StartHint());
        QVERIFY(w.view->loads.isEmpty());
        QVERIFY(w.window->currentEngineName().isEmpty());
        const QStringList captions = {"F2 - Your Name", "F3 -  E-Mail", "F4 - Site Name", "F5 - URL",
                                      "F6 - Description"};
        for (int i = 0; i < 5; ++i)
            QCOMPARE(w.child<QPushButton>(qPrintable(QString("Command4%1").arg(i)))->text(), captions[i]);
        QCOMPARE(w.child<QPushButton>(kManualReloadButton)->text(), QString("F8 - Reload Form"));
        // Plus, percent, tilde, parentheses, brackets and braces are each wrapped in braces. The
        // ampersand, the apostrophe and accented letters are kept as they are.
        QCOMPARE(w.window->autoFillKeys().description, QString::fromUtf8("{+} {%} {~} {(} {)} {[} {]} {{} {}} & ' café"));
        QCOMPARE(w.window->autoFillKeys().title, QString("Roses {(}and more{)}"));
    }

    // A CR LF pair becomes one blank, and a lone LF or CR becomes one blank each. So
    // "a\nb\rc\n\nd" gives "a b c  d", with two blanks for the two LFs.
    void descriptionOnOneLine_data()
    {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("oneLine");
        QTest::newRow("CR LF") << "Roses\r\nand tulips" << "Roses and tulips";
        QTest::newRow("LF, CR, two in a row") << "a\nb\rc\n\nd" << "a b c  d";
        QTest::newRow("no break") << "Roses ~ (tulips)" << "Roses ~ (tulips)";
    }
    void descriptionOnOneLine()
    {
        QFETCH(QString, description);
        QFETCH(QString, oneLine);
        QCOMPARE(OneLineText(description), oneLine);
        SiteData site = Site();
        site.description = description;
        // Both forms are kept, each passed through KeystrokeText, so F6 can choose by the kind of
        // field that has focus.
        const AutoFillKeys keys = BuildAutoFillKeys(site);
        QCOMPARE(keys.descriptionOneLine, KeystrokeText(oneLine));
        QCOMPARE(keys.description, KeystrokeText(description));
    }

    // A page busy for ever in its script is replaced before the next
    // engine's page (or the same one again) is loaded; a page that answers
    // is left alone.
    void aHungPageIsReplacedBeforeTheNextLoad()
    {
        RunLists lists = Lists({"One~", "Two~"}, {{"One", "http://one/", "NA"}, {"Two", "http://two/", "NA"}});
        Window w(lists);
        w.next()->click();
        QCOMPARE(w.view->restarts, 0);
        // Set after the first page loads, so the next click finds that page hung. The view is
        // restarted once and Two's page is still loaded.
        w.view->responds = false;
        w.next()->click();
        QCOMPARE(w.view->restarts, 1);
        QCOMPARE(w.view->loads, (QStringList{"http://one/", "http://two/"}));
        // Reload checks the same way: a second hang gives a second restart before Two's page loads
        // again.
        w.view->responds = false;
        w.child<QPushButton>(kManualReloadButton)->click();
        QCOMPARE(w.view->restarts, 2);
        QCOMPARE(w.view->loads.last(), QString("http://two/"));
    }

    // Start, Failed and Next through a queue of two engines, one of which
    // has two entries of its name, then the completion message.
    void theQueueWalkedWithStartFailedAndNext()
    {
        // Hand Two appears twice in the list. A queue item whose third field is NA is headed
        // "Submission to:" and its name, while any other text is shown as the heading itself.
        RunLists lists = Lists({"Alpha", "Hand One~", "Hand Two~", "Hand Two~"},
                               {{"Hand One", "http://one/", "NA"}, {"Hand Two", "http://two/", "Two's own words"}});
        Window w(lists);
        // Messages shown from here on are recorded in msgs.shown.
        ScriptedMessages msgs;

        // Start takes Hand One from the queue, loads its address and marks its entry succeeded,
        // which removes it from Selected.
        w.next()->click();
        QCOMPARE(w.next()->text(), QString("Next Engine ->"));
        QCOMPARE(w.heading(), QString("Submission to: Hand One"));
        QCOMPARE(w.hint(), PageHint());
        QCOMPARE(w.view->loads, QStringList{"http://one/"});
        QCOMPARE(w.window->currentStartUrl(), QString("http://one/"));
        QCOMPARE(Selected(lists), (QStringList{"Alpha", "Hand Two~", "Hand Two~"}));
        QCOMPARE(lists.manualQueue.size(), 1);

        w.failed()->click(); // Hand One failed; Hand Two is next
        QCOMPARE(w.heading(), QString("Two's own words"));
        QCOMPARE(w.view->loads.last(), QString("http://two/"));
        // Starting clears only the first entry of the name.
        QCOMPARE(Selected(lists), (QStringList{"Alpha", "Hand One~", "Hand Two~"}));
        // engines[1] is Hand One. Failed reselects it and leaves a note on its outcome.
        QCOMPARE(lists.engines[1].outcome.note(), QString("marked failed"));

        // With the queue empty, this Failed reselects both Hand Two entries, then shows the
        // completion message once, clears ManualPending and hides the window.
        w.failed()->click(); // Failed selects every entry of the name
        QCOMPARE(Selected(lists), (QStringList{"Alpha", "Hand One~", "Hand Two~", "Hand Two~"}));
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, QString("Manual Submission has been completed - click ok to complete Automatic Submission."));
        QCOMPARE(msgs.shown[0].style, int(MsgInformation));
        QCOMPARE(msgs.shown[0].title, QString("Finished Manual Submissions!"));
        QVERIFY(!programState().ManualPending);
        QVERIFY(!w.window->isVisible());
    }

    void nextOnTheLastEngineKeepsItsSuccess()
    {
        RunLists lists = Lists({"Hand~"}, {{"Hand", "http://hand/", "NA"}});
        Window w(lists);
        ScriptedMessages msgs;
        // The first click starts Hand, and ManualPending stays set while an engine is on screen.
        // The second click, with the queue empty, completes without marking Hand failed, so
        // Selected ends empty.
        w.next()->click();
        QVERIFY(programState().ManualPending);
        w.next()->click();
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(Selected(lists).isEmpty());
        QVERIFY(!programState().ManualPending);
    }

    void failedBeforeTheFirstStartSelectsNothing()
    {
        // An entry whose name is empty would match an empty current engine.
        RunLists lists = Lists({"~", "Hand~"}, {{"Hand", "http://hand/", "NA"}});
        // Marked succeeded so that Selected would show it if Failed wrongly matched it against the
        // empty current engine name.
        lists.engines[0].outcome = {EngineOutcome::Success, 0};
        Window w(lists);
        // With no engine current, Failed marks nothing and starts the first queued engine, as
        // Start would.
        w.failed()->click();
        QCOMPARE(Selected(lists), QStringList{}); // "~" untouched, Hand started
        QCOMPARE(w.window->currentEngineName(), QString("Hand"));
        QCOMPARE(w.next()->text(), QString("Next Engine ->"));
    }

    void anEmptyQueueCompletesAtTheFirstStart()
    {
        // An entry missing from the queue is never started and stays unsucceeded. With nothing to
        // start, the first click goes straight to the completion message.
        RunLists lists = Lists({"Lost~"}, {});
        Window w(lists);
        ScriptedMessages msgs;
        w.next()->click();
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, QString("Finished Manual Submissions!"));
        QVERIFY(!programState().ManualPending);
        QCOMPARE(Selected(lists), QStringList{"Lost~"});
    }

    void leavingTheWindow_data()
    {
        // how picks the way out and left says whether the window closes. Only Exit asks a
        // question; the menu item and the close box leave at once.
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("left");
        QTest::newRow("Exit, No") << "exit-no" << false;
        QTest::newRow("Exit, Yes") << "exit-yes" << true;
        QTest::newRow("menu Exit") << "menu" << true;
        QTest::newRow("close box") << "close" << true;
    }
    void leavingTheWindow()
    {
        QFETCH(QString, how);
        QFETCH(bool, left);
        RunLists lists = Lists({"Hand One~", "Hand Two~"},
                               {{"Hand One", "http://one/", "NA"}, {"Hand Two", "http://two/", "NA"}});
        Window w(lists);
        ScriptedMessages msgs;
        w.next()->click();
        if (how == "exit-no" || how == "exit-yes") {
            // The scripted answer goes to the confirmation that Exit shows.
            msgs.answers = {how == "exit-yes" ? MsgYes : MsgNo};
            w.child<QPushButton>(kManualExitButton)->click();
            QCOMPARE(msgs.shown.size(), 1);
            QCOMPARE(msgs.shown[0].text, QString("Are you sure you want to exit?"));
            QCOMPARE(msgs.shown[0].style, int(MsgYesNo));
            QCOMPARE(msgs.shown[0].title, QString());
            QCOMPARE(msgs.shown[0].over, w.window.get()); // centred over this window, not the run's
        } else if (how == "menu") {
            w.child<QAction>("mnuexit")->trigger();
            QVERIFY(msgs.shown.isEmpty());
        } else {
            // close returns true when the close event is accepted.
            QVERIFY(w.window->close());
        }
        // Leaving clears ManualPending and hides the window; answering No keeps both.
        QCOMPARE(programState().ManualPending, !left);
        QCOMPARE(w.window->isVisible(), !left);
        // The engine on screen keeps its success; the one not visited stays failed.
        QCOMPARE(Selected(lists), QStringList{"Hand Two~"});
    }

    void resizeSnapsAndLaysOut_data()
    {
        // Sizes are in twips. Width below 4300 becomes 4300 and height below 1900 becomes 1900;
        // larger sizes stay as asked. For example, 3000 by 7000 gives 4300 by 7000.
        QTest::addColumn<QSize>("asked");
        QTest::addColumn<QSize>("got");
        QTest::newRow("large") << QSize(9000, 7000) << QSize(9000, 7000);
        QTest::newRow("too narrow") << QSize(3000, 7000) << QSize(4300, 7000);
        QTest::newRow("too low") << QSize(9000, 1000) << QSize(9000, 1900);
        QTest::newRow("both") << QSize(100, 100) << QSize(4300, 1900);
    }
    void resizeSnapsAndLaysOut()
    {
        QFETCH(QSize, asked);
        QFETCH(QSize, got);
        QCOMPARE(SnappedManualSize(asked), got);
        RunLists lists = Lists({}, {});
        Window w(lists);
        // TwipsSize and Twips turn twips into pixels, and the window applies the same snap when it
        // is resized.
        w.window->resize(TwipsSize(asked.width(), asked.height()));
        QCOMPARE(w.window->size(), TwipsSize(got.width(), got.height()));
        // The next button keeps its place at the right-hand edge.
        // (within a pixel: the size goes from pixels to twips and back)
        QVERIFY(qAbs(w.next()->geometry().left() - Twips(got.width() - 1550)) <= 1);
        // Next sits 1550 twips left of the right edge, and the view is 100 twips narrower than the
        // window. For a width of 9000 that is 7450 and 8900 twips.
        QVERIFY(qAbs(w.view->widget()->width() - Twips(got.width() - 100)) <= 1);
        QVERIFY(w.next()->isVisible());
    }

    void aMinimisedWindowIsNotLaidOut()
    {
        RunLists lists = Lists({}, {});
        Window w(lists);
        const QRect next = w.next()->geometry();
        w.window->showMinimized();
        if (!w.window->isMinimized())
            QSKIP("this platform does not minimise windows");
        // A minimised window takes the unsnapped 3000 by 1000, and its controls keep the geometry
        // they had before.
        w.window->resize(TwipsSize(3000, 1000));
        QCOMPARE(w.window->size(), TwipsSize(3000, 1000));
        QCOMPARE(w.next()->geometry(), next);
    }

    void transferStatusTexts()
    {
        // Codes 0, 1, 3, 4 and 5 have texts. Code 2 gives none.
        const QVector<QPair<int, QString>> table = {
            {0, "No transfer is in progress at present"},
            {1, "Form Transfer has been initiated"},
            {3, "Data is being transferred from Search Engine"},
            {4, "An error occured during the data transfer!"},
            {5, "Document received."},
        };
        for (const auto &[code, text] : table) {
            QCOMPARE(TransferStatusText(code, false), std::optional<QString>(text));
            // With true as the second argument, code 0's text gains a trailing double quote and
            // the other codes are unchanged.
            QCOMPARE(TransferStatusText(code, true), std::optional<QString>(code == 0 ? text + "\"" : text));
        }
        QCOMPARE(TransferStatusText(2, true), std::nullopt);

        RunLists lists = Lists({}, {});
        Window w(lists);
        QCOMPARE(w.status(), QString("Load Status"));
        // Stopped so only the emitted signals below set the label, not the timer reading the
        // view's state.
        w.window->findChild<QTimer *>(kManualTimer)->stop();
        emit w.view->TransferStateChanged(0);
        // A state signal uses the texts with the second argument true, hence the trailing quote;
        // code 2 leaves the label as it was.
        QCOMPARE(w.status(), QString("No transfer is in progress at present\""));
        emit w.view->TransferStateChanged(2); // unknown: unchanged
        QCOMPARE(w.status(), QString("No transfer is in progress at present\""));
        // The timer reads the view's state.
        w.view->state = 4;
        const int frame = programState().IconFrame;
        // Restarting the timer makes it read state 4 and advance the shared icon frame;
        // QTRY_COMPARE waits for the tick.
        w.window->findChild<QTimer *>(kManualTimer)->start();
        QTRY_COMPARE(w.status(), QString("An error occured during the data transfer!"));
        QVERIFY(programState().IconFrame != frame);
    }

    void autoFillButtonsExplainAndHint()
    {
        RunLists lists = Lists({}, {});
        Window w(lists);
        ScriptedMessages msgs;
        const QStringList openings = {"To insert your name ", "To insert your E-Mail address ",
                                      "To insert your site name ", "To insert the URL for your site ",
                                      "To insert the description for your site "};
        // Each button shows an Auto-Fill message naming its field and key, from F2 for Command40
        // to F6 for Command44. On mouse enter it sets the hint to AutoFillHint of its index.
        for (int i = 0; i < 5; ++i) {
            auto *b = w.child<QPushButton>(qPrintable(QString("Command4%1").arg(i)));
            b->click();
            QCOMPARE(msgs.shown.last().text, openings[i] + "place the cursor inside the box you wish to fill then press "
                         + QString("F%1 on the keyboard").arg(i + 2));
            QCOMPARE(msgs.shown.last().style, int(MsgInformation));
            QCOMPARE(msgs.shown.last().title, QString("Auto-Fill"));
            QEvent enter(QEvent::Enter);
            // An Enter event stands for the pointer moving over the button.
            QApplication::sendEvent(b, &enter);
            QCOMPARE(w.hint(), AutoFillHint(i));
        }
        QCOMPARE(AutoFillHint(0), QString("Select a field on the form,  then press F2 to insert your name."));
        QEvent enter(QEvent::Enter);
        QApplication::sendEvent(w.child<QPushButton>(kManualReloadButton), &enter);
        QCOMPARE(w.hint(), QString("Use Reload to return the the initial start-up form for this engine."));
    }

    void reloadAndLoadImages()
    {
        RunLists lists = Lists({"Hand~"}, {{"Hand", "http://hand/", "NA"}});
        Window w(lists);
        // Start, the Reload button and the Reload menu action each load the same start address.
        w.next()->click();
        w.child<QPushButton>(kManualReloadButton)->click();
        w.child<QAction>("MnuReload")->trigger();
        QCOMPARE(w.view->loads, (QStringList{"http://hand/", "http://hand/", "http://hand/"}));
        QAction *images = w.child<QAction>("MnuLdIm");
        QVERIFY(!images->isChecked());
        // No call is made at load; the window leaves the view's image setting alone until the
        // action is toggled.
        QVERIFY(w.view->deferImages.isEmpty()); // the view's own default holds
        images->trigger();
        QVERIFY(images->isChecked());
        images->trigger();
        QVERIFY(!images->isChecked());
        // Checking the action passes false and unchecking it passes true, so a checked action
        // means images are not deferred.
        QCOMPARE(w.view->deferImages, (QVector<bool>{false, true}));
    }

    // The F-keys type into the focused field; F7 and the keys the window
    // does not know reach the field untouched, characters and arrows alike.
    void keysTypeIntoTheFocusedField()
    {
        RunLists lists = Lists({"Hand~"}, {{"Hand", "http://hand/", "NA"}});
        Window w(lists);
        // The field sits inside the window, so the window's F-key handling applies while it has
        // focus.
        auto *field = new QLineEdit(w.view->widget());
        field->setGeometry(0, 0, 200, 20);
        field->show();
        w.window->activateWindow();
        // Keys reach only the focused widget of the active window, so the test waits for
        // activation and focus before typing.
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        field->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), field);

        // F2 types the submitter. F6 types the description with its special characters as
        // themselves, not wrapped in braces.
        QTest::keyClick(field, Qt::Key_F2);
        QCOMPARE(field->text(), QString("Ann Author"));
        field->clear();
        QTest::keyClick(field, Qt::Key_F6);
        QCOMPARE(field->text(), Site().description);
        field->clear();

        QTest::keyClick(field, Qt::Key_F4);
        // F7 adds nothing to the field, so the text is still the site title typed by F4.
        QTest::keyClick(field, Qt::Key_F7);
        QCOMPARE(field->text(), Site().siteTitle);
        // The user's own typing: nothing is filtered out.
        field->clear();
        QTest::keyClicks(field, "%&'(x");
        QCOMPARE(field->text(), QString("%&'(x"));
        QTest::keyClick(field, Qt::Key_Left);
        // Left moves the cursor from 5 to 4, so arrow keys are not consumed.
        QCOMPARE(field->cursorPosition(), 4);
        // F8 reloads the engine's start page (none yet: an empty address).
        const int cancels = w.view->cancels;
        QTest::keyClick(field, Qt::Key_F8);
        // F8 cancels the current transfer once and loads the start address, which is empty before
        // Start.
        QCOMPARE(w.view->cancels, cancels + 1);
        QCOMPARE(w.view->loads, QStringList{QString()});
    }

    // F6 types a description of two lines with its line break only into a
    // field of several lines; in a field of one line, where Enter would
    // send a page's form, the break is a blank.
    void descriptionLineBreakOnlyWhereTheFieldTakesLines()
    {
        RunLists lists = Lists({"Hand~"}, {{"Hand", "http://hand/", "NA"}});
        SiteData site = Site();
        site.description = "Roses\r\nand tulips";
        Window w(lists, site);
        auto *line = new QLineEdit(w.view->widget());
        auto *area = new QPlainTextEdit(w.view->widget());
        line->setGeometry(0, 0, 200, 20);
        area->setGeometry(0, 30, 200, 60);
        line->show();
        area->show();
        int enters = 0;
        // Counts Enter presses in the one-line field; F6 must cause none.
        connect(line, &QLineEdit::returnPressed, [&] { ++enters; });
        w.window->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w.window.get()));
        line->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), line);
        QTest::keyClick(line, Qt::Key_F6);
        // The CR LF pair became one blank.
        QCOMPARE(line->text(), QString("Roses and tulips"));
        QCOMPARE(enters, 0);
        area->setFocus();
        QTRY_COMPARE(QApplication::focusWidget(), area);
        QTest::keyClick(area, Qt::Key_F6);
        // The plain text edit stores the break as a single LF.
        QCOMPARE(area->toPlainText(), QString("Roses\nand tulips"));
    }
};

QTEST_MAIN(ManualWindowTest)
#include "manualwindow_test.moc"
