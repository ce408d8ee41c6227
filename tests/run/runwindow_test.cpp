// Whole runs in the run window, with scripted views and short limits.
#include "enginelistentry.h"
#include "fakehtmlview.h"
#include "run/runwindow.h"
#include "run/runprocedure.h"
#include "runwindownames.h"
#include "ui/endprogram.h"
#include "ui/messages.h"
#include "state/programstate.h"

#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Builds a script of CRLF lines: a fixed header whose sixth line is item6, the action URL, POST,
// the field lines and [EOF]. Passing "[ENGINE]" in place of the default sixth line gives a script
// the run rejects as a script error, as Echo's case shows.
QString scriptText(const QString &action, const QStringList &fields, const QString &item6 = "[ENGINE INFO]")
{
    QStringList l = {"Korvane", "Version 2", "Name:X", "Type:SPIDER", "c", item6, "f", "URL=" + action, "METHOD=POST",
                     "[FIELD INFO]"};
    l += fields;
    l << "[EOF]";
    return l.join("\r\n") + "\r\n";
}

// Holds one run's inputs and what the test observes of it. The temporary directory serves as
// AppDir and is removed with the object.
struct Run {
    QTemporaryDir dir;
    RunInput input;
    QVector<FakeHtmlView *> views;
    QStringList statuses;     // each new status text while shown
    bool sitepostEverShown = false;

    Run()
    {
        // Program state is global, so it is reset before each run. The short ad page time keeps
        // the runs quick.
        resetProgramState();
        ProgramState &s = programState();
        s.AppDir = dir.path();
        s.AppTitle = "Korvane Postrider V2.01d";
        s.AdPageSeconds = 0.05;
        SiteData &i = input.site;
        i.siteUrl = "http://garden.example/";
        i.siteTitle = "Ann's Garden";
        i.email = "ann@example.com";
        i.submitter = "Ann";
        QDir(dir.path()).mkdir("data");
    }
    // Names ending in ~ are manual entries and get no catalogue row. Other scripts go under data/
    // by lower-cased name without spaces, such as data/alpha.edt for Alpha. An empty script writes
    // no file but still adds the row, and inCatalogue false leaves the entry without a row.
    void addEngine(const QString &name, bool selected, const QString &script = QString(), bool inCatalogue = true)
    {
        input.engines.push_back(ListEntry(name, selected));
        if (name.endsWith('~') || !inCatalogue)
            return;
        const QString path = dir.filePath("data/" + name.toLower().remove(' ') + ".edt");
        if (!script.isEmpty()) {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            f.write(script.toUtf8());
        }
        input.catalogue.append({name, "SPIDER", path});
    }
    std::unique_ptr<RunWindow> makeForm()
    {
        // The factory records every view in creation order, so views[0] is the working view and
        // views[1], when made, the sponsor view.
        auto form = std::make_unique<RunWindow>(input, [this](QWidget *parent) {
            auto *v = new FakeHtmlView(parent);
            views << v;
            return v;
        });
        TimeLimits t;
        // The 300 ms waits let an answer that never comes time out quickly.
        t.serverWaitMs = 300;
        t.feedbackWaitMs = 300;
        t.replyShowDelayMs = 100;
        form->run().submitter().setLimits(t);
        // Records each status change only while the status line is visible, skipping repeats, and
        // latches whether the sitepost picture was ever shown.
        form->setScreenObserver([this](const RunScreen &s) {
            sitepostEverShown = sitepostEverShown || s.sitepost;
            if (s.statusVisible && (statuses.isEmpty() || statuses.last() != s.status))
                statuses << s.status;
        });
        return form;
    }
    FakeHtmlView *workingView() const { return views.value(0); }
    FakeHtmlView *sponsorView() const { return views.value(1); }
};

// Lists the page files matching tmp*.htm left in a folder.
QStringList tmpFiles(const QString &dir) { return QDir(dir).entryList({"tmp*.htm"}, QDir::Files); }
} // namespace

class RunWindowTest : public QObject {
    Q_OBJECT
private slots:
    void wholeRunRecordsEachEnginesOutcome()
    {
        // Eight engines: Golf unselected, Echo with a malformed script, Foxtrot selected but not
        // in the catalogue, Hand~ manual. The report keeps the seven selected entries in list
        // order.
        Run r;
        r.addEngine("Alpha", true, scriptText("http://alpha/", {"text,url,%URL%"}));
        r.addEngine("Bravo", true, scriptText("http://bravo/", {"text,email,%EMAIL%"}));
        r.addEngine("Charlie", true, scriptText("http://charlie/", {"hidden,x,1"}));
        r.addEngine("Delta", true, scriptText("http://delta/", {"hidden,x,1"}));
        r.addEngine("Echo", true, scriptText("http://echo/", {}, "[ENGINE]"));
        r.addEngine("Foxtrot", true, QString(), false);
        r.addEngine("Golf", false, scriptText("http://golf/", {}));
        r.addEngine("Hand~", true);
        programState().ManualPending = true; // but no manual window is registered
        ScriptedMessages msgs;
        auto form = r.makeForm();
        ReportData report;
        form->setReportOpener([&](const ReportData &d) { report = d; });
        // Log entry, Alpha ok, Bravo never, Charlie 500, Delta dropped.
        QTimer::singleShot(0, [&] {
            r.workingView()->answers << FakeAnswer::ok() << FakeAnswer::ok() << FakeAnswer::never()
                               << FakeAnswer::status_(500) << FakeAnswer::drop();
        });
        form->Load();

        QCOMPARE(form->windowTitle(), QString("Korvane Postrider V2.01d"));
        const QStringList &posted = r.workingView()->postedPages;
        // Five posts: the log entry and Alpha through Delta. Echo stops at its script error before
        // posting.
        QCOMPARE(posted.size(), 5);
        QVERIFY(posted[0].contains("Submitting to Korvane Log"));
        QVERIFY(posted[0].contains("value=\"http://garden.example/\""));
        QVERIFY(posted[1].contains("<p><b>Submitting to Alpha</b></p>"));
        QVERIFY(posted[1].contains("<input type=text name=url Value=\"http://garden.example/\"> "));
        QVERIFY(posted[2].contains("name=email Value=\"ann@example.com\""));
        QVERIFY(posted[3].contains("http://charlie/"));
        QVERIFY(posted[4].contains("http://delta/"));

        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, QString("Error in Script"));
        QCOMPARE(msgs.shown[0].text, QString("There is an error in the script for Echo\r\rAborting submission to this engine"));

        // Plural counts carry a leading space, and the last two steps read differently. The empty
        // entry is an empty status shown in between.
        QCOMPARE(r.statuses, (QStringList{"Sorting", "Compiling", "Connection/Authentification can take a while!", "",
                                          " 4 Engines remaining", " 3 Engines remaining", " 2 Engines remaining",
                                          "1 Engine remaining", "Last Engine!"}));
        QCOMPARE(report.entries.size(), 7);
        const QStringList texts = {"Alpha", "Bravo", "Charlie", "Delta", "Echo", "Foxtrot", "Hand~"};
        const QStringList notes = {"", "no answer in time", "HTTP status 500", "connection failed", "script error",
                                   "no script installed", "not visited"};
        for (int i = 0; i < texts.size(); ++i) {
            QCOMPARE(report.entries[i].text, texts[i]);
            QCOMPARE(report.entries[i].success, i == 0);
            QCOMPARE(report.entries[i].note, notes[i]);
        }
        // With no manual window registered, the run clears ManualPending itself rather than
        // waiting on it.
        QVERIFY(!programState().ManualPending);
        QVERIFY(tmpFiles(r.dir.path()).isEmpty()); // the page file is deleted
        // At the end the finished picture is shown, Skip and Pause are enabled and the status line
        // is hidden.
        QVERIFY(form->findChild<QLabel *>(kRunFinishedPicture)->isVisible());
        QVERIFY(form->findChild<QPushButton *>(kRunSkipButton)->isEnabled());
        QVERIFY(form->findChild<QPushButton *>(kRunPauseButton)->isEnabled());
        QVERIFY(!form->findChild<QLabel *>(kRunStatusLine)->isVisible());
        QVERIFY(r.sitepostEverShown);
    }

    void manualWindowRunsBesideTheEngineLoop()
    {
        Run r;
        r.addEngine("Alpha", true, scriptText("http://alpha/", {}));
        r.addEngine("Hand One~", true);
        r.addEngine("Hand Two~", true);
        r.input.manual = {{"Hand One", "http://one/", "One"}, {"Hand Two", "http://two/", "Two"}};
        r.input.manualEngineCount = 2;
        programState().ManualPending = true;
        QPointer<QWidget> manual;
        QStringList queued;
        auto form = r.makeForm();
        // The launcher sees the queued manual engines, opens a window owned by the run window and
        // returns it. The run then waits until ManualPending is cleared.
        form->setManualWindowLauncher([&](RunLists &lists, QWidget *runWindow, RunRecorder *) {
            for (const ManualEngine &m : lists.manualQueue)
                queued << m.name;
            manual = new QWidget(runWindow, Qt::Window);
            // The manual phase ends a little later, with one engine done.
            QTimer::singleShot(200, [&lists] {
                // Index 1 is Hand One in the run's engine list, after Alpha at index 0.
                lists.engines[1].outcome = {EngineOutcome::Success, 0}; // Hand One visited
                programState().ManualPending = false;
            });
            return manual.data();
        });
        ReportData report;
        form->setReportOpener([&](const ReportData &d) { report = d; });
        form->Load();
        QCOMPARE(queued, (QStringList{"Hand One", "Hand Two"}));
        // The QPointer is null, so the run deleted the window it was given.
        QVERIFY(manual.isNull()); // unloaded at the end of the run
        QCOMPARE(report.entries.size(), 3);
        QVERIFY(report.entries[0].success);
        QVERIFY(report.entries[1].success);
        // Hand Two was never marked, so it is reported as not visited.
        QVERIFY(!report.entries[2].success);
        QCOMPARE(report.entries[2].note, QString("not visited"));
    }

    void aManualWindowThatIsGoneEndsTheManualWait()
    {
        // The run must notice the window's deletion and end the manual wait itself, clearing
        // ManualPending.
        Run r;
        r.addEngine("Hand~", true);
        r.input.manual = {{"Hand", "http://hand/", "NA"}};
        r.input.manualEngineCount = 1;
        programState().ManualPending = true;
        auto form = r.makeForm();
        form->setManualWindowLauncher([&](RunLists &, QWidget *runWindow, RunRecorder *) {
            auto *manual = new QWidget(runWindow, Qt::Window);
            // Destroyed without ending its phase.
            QTimer::singleShot(100, manual, [manual] { delete manual; });
            return manual;
        });
        ReportData report;
        form->setReportOpener([&](const ReportData &d) { report = d; });
        form->Load();
        QVERIFY(!programState().ManualPending);
        QCOMPARE(report.entries.size(), 1);
        QCOMPARE(report.entries[0].note, QString("not visited"));
    }

    void onlyManualEnginesWithoutAManualWindow()
    {
        Run r;
        r.addEngine("Hand~", true);
        programState().ManualPending = true;
        auto form = r.makeForm();
        form->Load();
        // Only the log entry is posted and no automatic engine is reached, so lastEngineIndex
        // stays -1 and the manual entry is not marked succeeded.
        QCOMPARE(r.workingView()->postedPages.size(), 1); // the log entry only
        QCOMPARE(form->run().lastEngineIndex(), -1);
        QCOMPARE(form->run().lists.engines.size(), 1);
        QVERIFY(!form->run().lists.engines[0].succeeded());
    }

    void sponsorPagesTakeThePicturesPlace()
    {
        Run r;
        r.addEngine("Alpha", true, scriptText("http://alpha/", {}));
        // With both sponsor switches on, ad1 loads during the run and ad2 after it. The sponsor
        // view takes the connecting picture's place at the same size, while the sitepost and
        // finished pictures stay hidden.
        programState().SponsorPageDuringRun = true;
        programState().SponsorPageAfterRun = true;
        programState().MakerServer = "http://maker.example";
        auto form = r.makeForm();
        form->Load();
        QCOMPARE(r.sponsorView()->loads,
                 (QStringList{"http://maker.example/wizard/ad1.html", "http://maker.example/wizard/ad2.html"}));
        QVERIFY(!r.sitepostEverShown);
        QVERIFY(!form->findChild<QLabel *>(kRunFinishedPicture)->isVisible());
        QCOMPARE(r.sponsorView()->widget()->size(), form->findChild<QLabel *>(kRunConnectingPicture)->size());
        QCOMPARE(form->run().lists.engines.size(), 1);
        QVERIFY(form->run().lists.engines[0].succeeded());
    }

    // The sponsor view is made only for a sponsor page, and goes when no
    // sponsor page is left to show.
    void sponsorViewOnlyWhileThereIsASponsorPage_data()
    {
        QTest::addColumn<bool>("ad1");
        QTest::addColumn<bool>("ad2");
        QTest::addColumn<QStringList>("sponsorLoads"); // empty: no view made
        QTest::addColumn<bool>("keptAtTheEnd");
        QTest::newRow("no sponsor page") << false << false << QStringList() << false;
        QTest::newRow("during the run only") << true << false << QStringList{"http://maker.example/wizard/ad1.html"}
                                             << false;
        QTest::newRow("at the end only") << false << true << QStringList{"http://maker.example/wizard/ad2.html"}
                                         << true;
    }
    void sponsorViewOnlyWhileThereIsASponsorPage()
    {
        QFETCH(bool, ad1);
        QFETCH(bool, ad2);
        QFETCH(QStringList, sponsorLoads);
        QFETCH(bool, keptAtTheEnd);
        Run r;
        r.addEngine("Alpha", true, scriptText("http://alpha/", {}));
        programState().SponsorPageDuringRun = ad1;
        programState().SponsorPageAfterRun = ad2;
        programState().MakerServer = "http://maker.example";
        auto form = r.makeForm();
        QCOMPARE(r.views.size(), 1);
        QPointer<FakeHtmlView> sponsor;
        QStringList loads;
        // Replaces the observer set in makeForm. It grabs the sponsor view the first time one
        // exists and copies its loads on each update, since the view may be deleted before the
        // checks run.
        form->setScreenObserver([&](const RunScreen &) {
            if (!sponsor && r.views.size() > 1)
                sponsor = r.views[1];
            if (sponsor)
                loads = sponsor->loads;
        });
        form->Load();
        // Runs pending deleteLater calls, so a removed sponsor view is really gone and its
        // QPointer reads null.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // A single view means the sponsor view was never made.
        QCOMPARE(r.views.size(), sponsorLoads.isEmpty() ? 1 : 2);
        QCOMPARE(loads, sponsorLoads);
        QCOMPARE(!sponsor.isNull(), keptAtTheEnd);
        QCOMPARE(form->sponsorView() != nullptr, keptAtTheEnd);
        QVERIFY(r.workingView()->postedPages.size() == 2);
    }

    void noPageFileMeansEveryAutomaticEngineFails()
    {
        Run r;
        r.addEngine("Alpha", true, scriptText("http://alpha/", {}));
        // AppDir points at a folder that does not exist, so the page file cannot be written.
        programState().AppDir = r.dir.filePath("gone");
        ScriptedMessages msgs;
        auto form = r.makeForm();
        ReportData report;
        form->setReportOpener([&](const ReportData &d) { report = d; });
        form->Load();
        QCOMPARE(msgs.shown.size(), 1);
        QVERIFY(msgs.shown[0].text.startsWith("The Wizard could not create its temporary page file."));
        QVERIFY(r.workingView()->postedPages.isEmpty());
        // The one automatic engine is reported failed with that reason, and not even the log entry
        // is posted.
        QCOMPARE(report.entries.size(), 1);
        QVERIFY(!report.entries[0].success);
        QCOMPARE(report.entries[0].note, QString("page file could not be written"));
    }

    void buttons()
    {
        Run r;
        auto form = r.makeForm();
        ScriptedMessages msgs;
        QVector<int> ended;
        setEndProgramHandler([&](int code) { ended << code; });
        auto *stop = form->findChild<QPushButton *>(kRunStopButton);
        auto *pause = form->findChild<QPushButton *>(kRunPauseButton);
        auto *skip = form->findChild<QPushButton *>(kRunSkipButton);
        QVERIFY(stop && pause && skip);
        // Before Load, only Stop is enabled.
        QVERIFY(!pause->isEnabled() && !skip->isEnabled() && stop->isEnabled());
        // A fixed window with a minimise button and no maximise button, by
        // the hints given and no others.
        const Qt::WindowFlags flags = form->windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));

        // The first click is refused with No and ends nothing. The second is confirmed with Yes,
        // Ok then dismisses the termination message, and the end handler gets 0. So shown[0] is
        // the first question and shown[2] the termination message.
        msgs.answers << MsgNo;
        stop->click();
        QVERIFY(ended.isEmpty());
        msgs.answers << MsgYes << MsgOk;
        stop->click();
        QCOMPARE(ended, QVector<int>{0});
        QCOMPARE(msgs.shown[0].text, QString("Do you really want to stop submission?"));
        QCOMPARE(msgs.shown[0].style, 36);
        QCOMPARE(msgs.shown[0].title, QString());
        QCOMPARE(msgs.shown[2].text, QString("Submission has been terminated.\r\rPlease ensure your dialer disconnects"));

        form->run().PauseClicked();
        QCOMPARE(msgs.shown.last().title, QString("Submission Paused"));
        QVERIFY(msgs.shown.last().text.startsWith("Automatic Submission has been Paused\r\rClick Ok"));

        // Skip does nothing while the run prepares.
        form->run().SkipClicked();
        QVERIFY(!form->run().submitter().skipRequested());
        // Clears the handler, whose lambda refers to the local ended vector that is gone once the
        // test returns.
        setEndProgramHandler(nullptr);
    }
};

QTEST_MAIN(RunWindowTest)
#include "runwindow_test.moc"
