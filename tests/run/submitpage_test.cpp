// Posting one page with short time limits against a scripted view.
#include "fakehtmlview.h"
#include "run/submitpage.h"
#include "state/clock.h"
#include "state/wait.h"
#include "ui/messages.h"
#include "state/programstate.h"

#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QtTest>



class SubmitPageTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    QString m_pageUrl;
    PagePost m_post;

    TimeLimits shortLimits() const
    {
        TimeLimits t;
        t.serverWaitMs = 400;
        t.feedbackWaitMs = 300;
        t.replyShowDelayMs = 150;
        return t;
    }

private slots:
    void initTestCase()
    {
        const QString page = m_dir.filePath("tmp7.htm");
        QFile f(page);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("<HTML><BODY><FORM ACTION=\"http://e/\"></FORM></BODY></HTML>\r\n");
        m_pageUrl = QUrl::fromLocalFile(page).toString();
    }
    void init()
    {
        resetProgramState();
        m_post = PagePost{m_pageUrl, "Acme Search", "http://garden.example/"};
    }

    // A page process that stops answering is replaced once; when the page
    // still does not come the engine fails and the run goes on.
    void stuckPageProcess_data()
    {
        QTest::addColumn<int>("hungLoads");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("restarts");
        QTest::addColumn<int>("posts");
        QTest::newRow("answers again after a restart") << 1 << int(EngineOutcome::Success) << 1 << 1;
        QTest::newRow("never answers again") << 2 << int(EngineOutcome::PageNotResponding) << 2 << 0;
    }
    void stuckPageProcess()
    {
        QFETCH(int, hungLoads);
        QFETCH(int, kind);
        QFETCH(int, restarts);
        QFETCH(int, posts);
        FakeHtmlView view;
        view.hungLocalLoads = hungLoads;
        RunScreen screen;
        PageSubmitter submitter(&view, screen, {});
        TimeLimits limits = shortLimits();
        limits.localPageMs = 200;
        submitter.setLimits(limits);
        QElapsedTimer t;
        t.start();
        const EngineOutcome outcome = submitter.SubmitPage(m_post);
        QCOMPARE(int(outcome.kind), kind);
        QCOMPARE(view.restarts, restarts);
        QCOMPARE(view.postedPages.size(), posts);
        QVERIFY(t.elapsed() < 2000);
        if (kind == EngineOutcome::PageNotResponding)
            QCOMPARE(outcome.note(), QStringLiteral("page did not respond"));
    }

    void outcomes_data()
    {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("answerShown");
        QTest::addColumn<int>("minMs");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("answer at once") << FakeAnswer::ok() << true << int(EngineOutcome::Success) << 0 << false << 0 << 300;
        QTest::newRow("late, within the server wait and over before the show delay")
            << FakeAnswer::ok(100) << true << int(EngineOutcome::Success) << 0 << false << 100 << 500;
        QTest::newRow("late, close to the server wait")
            << FakeAnswer::ok(350, 50) << true << int(EngineOutcome::Success) << 0 << true << 350 << 800;
        QTest::newRow("long answer: shown, then ended by the feedback wait")
            << FakeAnswer::ok(0, 5000) << true << int(EngineOutcome::Success) << 0 << true << 300 << 1500;
        QTest::newRow("never answers") << FakeAnswer::never() << false << int(EngineOutcome::TimedOut) << 0 << false
                                       << 400 << 1500;
        QTest::newRow("status 500") << FakeAnswer::status_(500) << false << int(EngineOutcome::HttpError) << 500
                                    << false << 0 << 300;
        QTest::newRow("status 404 after a delay") << FakeAnswer{FakeAnswer::Ok, 100, 0, 404} << false
                                                  << int(EngineOutcome::HttpError) << 404 << false << 100 << 500;
        QTest::newRow("dropped connection") << FakeAnswer::drop(50) << false << int(EngineOutcome::TransferError) << 0
                                            << false << 50 << 400;
    }
    void outcomes()
    {
        QFETCH(FakeAnswer, answer);
        QFETCH(bool, ok);
        QFETCH(int, kind);
        QFETCH(int, status);
        QFETCH(bool, answerShown);
        QFETCH(int, minMs);
        QFETCH(int, maxMs);
        ScriptedMessages msgs;
        FakeHtmlView view;
        view.answers << answer;
        RunScreen screen;
        bool shown = false;
        PageSubmitter sub(&view, screen, [&] { shown = shown || screen.workingViewEnlarged; });
        sub.setLimits(shortLimits());
        QElapsedTimer t;
        t.start();
        QCOMPARE(sub.SubmitPage(m_post).succeeded(), ok);
        const qint64 took = t.elapsed();
        QCOMPARE(int(sub.outcome().kind), kind);
        if (status)
            QCOMPARE(sub.outcome().httpStatus, status);
        QCOMPARE(shown, answerShown);
        QVERIFY2(took >= minMs && took <= maxMs, qPrintable(QString::number(took)));
        QCOMPARE(view.loads, QStringList{m_pageUrl});
        QCOMPARE(view.postedPages.size(), 1);
        QVERIFY(msgs.shown.isEmpty());
        // After the post: the picture back, the view collapsed, no status line.
        QVERIFY(screen.sitepost);
        QVERIFY(!screen.workingViewEnlarged);
        QVERIFY(!screen.statusVisible);
        QCOMPARE(screen.postto, QString("Posting Site to: Acme Search"));
        QCOMPARE(screen.submittedUrl, QString("Submitting URL: http://garden.example/"));
    }

    void skip_data()
    {
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("maxMs");
        QTest::newRow("yes skips at once") << int(MsgYes) << int(EngineOutcome::Skipped) << 350;
        QTest::newRow("no keeps the time limit") << int(MsgNo) << int(EngineOutcome::TimedOut) << 1500;
    }
    void skip()
    {
        QFETCH(int, answer);
        QFETCH(int, kind);
        QFETCH(int, maxMs);
        ScriptedMessages msgs;
        msgs.answers << answer;
        FakeHtmlView view;
        view.answers << FakeAnswer::never();
        RunScreen screen;
        screen.statusVisible = true;
        PageSubmitter sub(&view, screen, nullptr);
        sub.setLimits(shortLimits());
        sub.requestSkip(); // a press before the post is forgotten
        QTimer::singleShot(100, [&sub] { sub.requestSkip(); });
        QElapsedTimer t;
        t.start();
        QVERIFY(!sub.SubmitPage(m_post).succeeded());
        QVERIFY(t.elapsed() <= maxMs);
        QCOMPARE(int(sub.outcome().kind), kind);
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, SkipQuestionText());
        QCOMPARE(msgs.shown[0].title, QString("Skip Submission"));
        QCOMPARE(msgs.shown[0].style, 36);
        QVERIFY(!sub.skipRequested());
        QVERIFY(screen.sitepost && !screen.workingViewEnlarged && !screen.statusVisible);
        // Both ways the post that never answered is stopped before the next
        // engine's page is loaded.
        QCOMPARE(view.cancels, 1);
    }

    // After every post the page process is asked for a sign of life; one
    // busy for ever in its answer page's script is replaced at once, and
    // the engine keeps the outcome its server's answer gave it.
    void hungAnswerPageIsEndedWithItsPost_data()
    {
        QTest::addColumn<FakeAnswer>("answer");
        QTest::addColumn<bool>("responds");
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("restarts");
        QTest::newRow("answer page that loops") << FakeAnswer::ok(0, 5000) << false << int(EngineOutcome::Success) << 1;
        QTest::newRow("answer page that rests") << FakeAnswer::ok() << true << int(EngineOutcome::Success) << 0;
        QTest::newRow("no answer, page that loops") << FakeAnswer::never() << false << int(EngineOutcome::TimedOut) << 1;
    }
    void hungAnswerPageIsEndedWithItsPost()
    {
        QFETCH(FakeAnswer, answer);
        QFETCH(bool, responds);
        QFETCH(int, kind);
        QFETCH(int, restarts);
        FakeHtmlView view;
        view.answers << answer;
        RunScreen screen;
        PageSubmitter sub(&view, screen, {});
        sub.setLimits(shortLimits());
        // The answer page starts its endless script once the post is under way.
        if (!responds)
            QTimer::singleShot(50, [&] { view.responds = false; });
        QCOMPARE(int(sub.SubmitPage(m_post).kind), kind);
        QCOMPARE(view.restarts, restarts);
        QVERIFY(view.responds);
    }

    // The next engine's page held by a process busy in the page before:
    // the process is asked for a sign of life and replaced as soon as it
    // gives none, long before the local page's own limit.
    void localPageHeldByABusyProcess()
    {
        FakeHtmlView view;
        view.hungLocalLoads = 1;
        view.responds = false;
        RunScreen screen;
        PageSubmitter sub(&view, screen, {});
        TimeLimits limits = shortLimits();
        limits.localPageMs = 60000;
        limits.pageAnswerMs = 100;
        sub.setLimits(limits);
        QElapsedTimer t;
        t.start();
        QCOMPARE(int(sub.SubmitPage(m_post).kind), int(EngineOutcome::Success));
        QVERIFY2(t.elapsed() < 5000, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(view.restarts, 1);
        QCOMPARE(view.postedPages.size(), 1);
    }

    void sponsorPageAndUploadPhase()
    {
        FakeHtmlView view;
        RunScreen screen;
        screen.posttoVisible = false;
        screen.submittedUrlVisible = false;
        PageSubmitter sub(&view, screen, nullptr);
        sub.setLimits(shortLimits());

        // With a sponsor page the labels stay hidden and the page comes back.
        programState().SponsorPageDuringRun = true;
        QVERIFY(sub.SubmitPage(m_post).succeeded());
        QVERIFY(!screen.posttoVisible && !screen.submittedUrlVisible);
        QVERIFY(screen.sponsorViewEnlarged && !screen.sitepost);

        // During the upload the URL line is left alone and nothing is rearranged.
        programState().SponsorPageDuringRun = false;
        m_post.upload = true;
        RunScreen before = screen;
        before.sponsorViewEnlarged = false;
        screen = before;
        m_post.displayUrl = "http://other/";
        QVERIFY(sub.SubmitPage(m_post).succeeded());
        QCOMPARE(screen.submittedUrl, before.submittedUrl);
        QVERIFY(!screen.sponsorViewEnlarged && !screen.sitepost);
    }

    // An answer that is on screen and still arriving: the wait sleeps until
    // the feedback limit instead of waking every millisecond.
    void shownAnswerIsWaitedOnQuietly()
    {
        FakeHtmlView view;
        view.answers << FakeAnswer::ok(0, 60000);
        RunScreen screen;
        int passesShown = 0;
        PageSubmitter sub(&view, screen, [&] { passesShown += screen.workingViewEnlarged ? 1 : 0; });
        TimeLimits t = shortLimits();
        t.replyShowDelayMs = 50;
        t.feedbackWaitMs = 1000;
        sub.setLimits(t);
        QVERIFY(sub.SubmitPage(m_post).succeeded());
        // About ten passes of 100 ms; a wait that woke every millisecond
        // would make hundreds.
        QVERIFY2(passesShown > 0 && passesShown < 40, qPrintable(QString::number(passesShown)));
    }

    // A server that sends nothing: the wait sleeps until the server wait is
    // over, woken by no timer of its own before that.
    void silentServerIsWaitedOnQuietly()
    {
        FakeHtmlView view;
        view.answers << FakeAnswer::never();
        RunScreen screen;
        PageSubmitter sub(&view, screen, nullptr);
        sub.setLimits(shortLimits());
        struct TimerCount : QObject {
            int timers = 0;
            bool eventFilter(QObject *, QEvent *e) override
            {
                timers += e->type() == QEvent::Timer ? 1 : 0;
                return false;
            }
        } count;
        qApp->installEventFilter(&count);
        QElapsedTimer t;
        t.start();
        sub.SubmitPage(m_post);
        qApp->removeEventFilter(&count);
        QCOMPARE(int(sub.outcome().kind), int(EngineOutcome::TimedOut));
        QVERIFY(t.elapsed() >= shortLimits().serverWaitMs);
        // The deadline and the short settling pause after the cancelled post.
        QVERIFY2(count.timers <= 3, qPrintable(QString::number(count.timers)));
    }

    void localPageThatFailsToLoad()
    {
        FakeHtmlView view;
        view.failLocalLoads = true;
        RunScreen screen;
        PageSubmitter sub(&view, screen, nullptr);
        sub.setLimits(shortLimits());
        QVERIFY(!sub.SubmitPage(m_post).succeeded());
        QCOMPARE(int(sub.outcome().kind), int(EngineOutcome::PageNotLoaded));
        QVERIFY(view.postedPages.isEmpty());
    }

    void limitsComeFromTheProgramState()
    {
        programState().ServerWaitSeconds = 45;
        programState().FeedbackWaitSeconds = 6;
        const TimeLimits t = TimeLimits::fromProgramState();
        QCOMPARE(t.serverWaitMs, 45000);
        QCOMPARE(t.feedbackWaitMs, 6000);
        QCOMPARE(t.replyShowDelayMs, 2000);
    }
};

QTEST_MAIN(SubmitPageTest)
#include "submitpage_test.moc"
