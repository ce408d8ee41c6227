// The report window: lists, elapsed line, clipboard, printing, Exit.
#include "history/historywindow.h"
#include "ledgerfixture.h"
#include "report/reportwindow.h"
#include "submission/reporttext.h"
#include "reportwindownames.h"
#include "state/clock.h"
#include "ui/endprogram.h"
#include "ui/messages.h"
#include "state/programstate.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProcess>
#include <QPrinterInfo>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

namespace {
// Exercises the finished-submission report window with a fixed clock, a temporary application
// directory and an end-program handler that only records codes. Each test checks the lists, the
// elapsed line, the clipboard, printing, the history button or leaving, without ending the test
// process. init installs these before each test, and cleanup removes the clock and handler
// afterwards because both are process-wide. FixedClock returns whatever seconds and time the test
// sets, and the window reads them on each tick. ScriptedMessages records the messages the window
// shows.
struct FixedClock : Clock {
    // Seconds since midnight; a test may change it while the window's timer runs.
    double seconds = 0;
    // The report time; tests build the expected clipboard and printed texts from it too.
    QDateTime at = QDateTime(QDate(2024, 3, 7), QTime(9, 5, 3));
    double secondsSinceMidnight() const override { return seconds; }
    QDateTime now() const override { return at; }
};

ReportData knownRun()
{
    ReportData d;
    d.appTitle = "Korvane Postrider V2.01d";
    d.site.siteTitle = "Ann's Garden";
    d.site.siteUrl = "http://garden.example/";
    d.site.email = "ann@example.com";
    d.site.keywords = {"roses", "tulips", "seeds", "soil"};
    // Hand~ fails with no reason, so its failure line is its name alone.
    d.entries = {{"Alpha", true, ""}, {"Bravo", false, "no answer in time"}, {"Hand~", false, ""}};
    return d;
}

QStringList items(QListWidget *l)
{
    QStringList out;
    for (int i = 0; i < l->count(); ++i)
        out << l->item(i)->text();
    return out;
}
} // namespace

class ReportWindowTest : public QObject {
    Q_OBJECT
    FixedClock m_clock;
    // Each test's files, a printed PDF among them, go here through AppDir.
    QTemporaryDir m_dir;
    // Exit codes given to the end-program handler in place of ending the process.
    QVector<int> m_ended;

private slots:
    void init()
    {
        resetProgramState();
        programState().AppDir = m_dir.path();
        setClock(&m_clock);
        m_ended.clear();
        // Ending the program would stop the test run, so the handler only records the code.
        setEndProgramHandler([this](int code) { m_ended << code; });
    }
    void cleanup()
    {
        setClock(nullptr);
        setEndProgramHandler(nullptr);
    }

    void showsTheRun()
    {
        ReportWindow f(knownRun());
        QCOMPARE(f.windowTitle(), QString("Finished Submission"));
        QCOMPARE(items(f.findChild<QListWidget *>(kReportSuccessList)), QStringList{"Alpha"});
        QCOMPARE(items(f.findChild<QListWidget *>(kReportFailureList)), (QStringList{"Bravo  (no answer in time)", "Hand~"}));
        QCOMPARE(f.findChild<QLabel *>(kReportTitleLabel)->text(), QString("Korvane Postrider V2.01d"));
        // Before the first tick the elapsed field shows Calculating.
        QCOMPARE(f.findChild<QLineEdit *>(kReportElapsedText)->text(), QString("Calculating"));
        QVERIFY(f.findChild<QPushButton *>(kReportExitButton)->isDefault());
        // No minimise or maximise button: only the hints given.
        const Qt::WindowFlags flags = f.windowFlags();
        QVERIFY(flags.testFlag(Qt::CustomizeWindowHint));
        QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
        QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
        QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    }

    // "History" is there only for a run a ledger kept, and opens the site's
    // history at that run; the other controls stay where they were.
    void historyOpensAtThisRun()
    {
        ReportWindow without(knownRun());
        QVERIFY(without.findChild<QPushButton *>(kReportHistoryButton)->isHidden());

        Ledger ledger(m_dir.path());
        // Two runs, so opening at runs[0] must select that run, not simply the only one.
        qint64 runs[2] = {};
        for (qint64 &id : runs) {
            LedgerRun run = SampleRun("http://garden.example", QDateTime::currentDateTimeUtc());
            id = ledger.beginRun(run);
            LedgerSubmission s = SampleSubmission(id, 0, "Alpha", Verdict::Succeeded, run.started);
            QVERIFY(ledger.recordSubmission(s));
        }
        ReportWindow f(knownRun());
        f.setHistory(&ledger, runs[0]);
        auto *history = f.findChild<QPushButton *>(kReportHistoryButton);
        QVERIFY(!history->isHidden());
        // When this environment variable is set, a picture of the window is saved to the path it
        // names.
        if (qEnvironmentVariableIsSet("KORPOST_REPORT_SHOT")) {
            f.show();
            QVERIFY(QTest::qWaitForWindowExposed(&f));
            f.grab().save(qEnvironmentVariable("KORPOST_REPORT_SHOT"));
        }
        QCOMPARE(history->text(), QString("History"));
        const QRect copy = f.findChild<QPushButton *>(kReportCopyButton)->geometry();
        QVERIFY(!history->geometry().intersects(copy));
        QCOMPARE(history->geometry().top(), copy.top());
        qint64 shownRun = 0;
        // The history window is still open while click runs. A zero-delay timer queued before the
        // click finds it, reads the run at its current row and accepts it.
        QTimer::singleShot(0, this, [&] {
            for (QWidget *top : QApplication::topLevelWidgets())
                if (auto *w = qobject_cast<HistoryWindow *>(top); w && w->isVisible()) {
                    auto *list = w->findChild<QListWidget *>("RunList");
                    shownRun = w->shownRuns().value(list->currentRow()).run.id;
                    w->accept();
                }
        });
        history->click();
        QCOMPARE(shownRun, runs[0]);
        // Opening history does not end the program.
        QVERIFY(m_ended.isEmpty());
    }

    void elapsedLineCountsAcrossMidnight()
    {
        ReportData d = knownRun();
        // A start of 86390 and a clock of 5.7 give 15 seconds: 5 + 86400 - 86390, with the
        // fraction dropped.
        d.runStartTime = 86390; // 23:59:50
        ReportWindow f(d);
        m_clock.seconds = 5.7; // 00:00:05 and a bit
        const int frame = programState().IconFrame;
        f.tick();
        QCOMPARE(f.findChild<QLineEdit *>(kReportElapsedText)->text(), QString(" 15 Seconds."));
        // Each tick advances the shared icon frame, wrapping after 8.
        QCOMPARE(programState().IconFrame, (frame + 1) % 8);
        // The timer keeps it up to date on its own.
        m_clock.seconds = 3725 - 10 + 0.2;
        QTRY_COMPARE(f.findChild<QLineEdit *>(kReportElapsedText)->text(), QString(" 1 Hour,  2 Minutes,  5 Seconds."));
    }

    void copyToClipboard()
    {
        ScriptedMessages msgs;
        ReportWindow f(knownRun());
        f.findChild<QPushButton *>(kReportCopyButton)->click();
        // The clipboard holds the same text ClipboardText builds from the clock's time.
        QCOMPARE(QGuiApplication::clipboard()->text(), ClipboardText(knownRun(), m_clock.at));
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].text, QString("The report has been copied to the clipboard\n\nTo view the report, use the "
                                             "paste function in Wordpad,  or your favorite application."));
        QCOMPARE(msgs.shown[0].style, 0);
    }

    void printWithoutPrinterWritesAPdf()
    {
        // Without a default printer, printing writes a PDF into AppDir and names its path in the
        // message.
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a printer");
        ScriptedMessages msgs;
        ReportWindow f(knownRun());
        f.findChild<QPushButton *>(kReportPrintButton)->click();
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, QString("Print Result"));
        QVERIFY(!f.pdfPath().isEmpty());
        QVERIFY(f.pdfPath().startsWith(m_dir.path()));
        QVERIFY(msgs.shown[0].text.contains(f.pdfPath()));

        const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
        if (pdftotext.isEmpty())
            QSKIP("pdftotext is not installed");
        QProcess p;
        p.start(pdftotext, {"-layout", f.pdfPath(), "-"});
        QVERIFY(p.waitForFinished(20000));
        // Runs of blanks are not kept exactly by the text extraction.
        const QString text = QString::fromUtf8(p.readAllStandardOutput()).simplified();
        // Blank printed lines are skipped; every other line must appear in the extracted text.
        for (const PrintLine &l : PrintLines(knownRun(), m_clock.at))
            if (!l.text.trimmed().isEmpty())
                QVERIFY2(text.contains(l.text.simplified()), qPrintable(l.text));
        // The successes come before the failures' heading, the failures after it.
        QVERIFY(text.indexOf("Alpha") < text.indexOf("Submission to the following sites failed."));
        QVERIFY(text.indexOf("Bravo") > text.indexOf("Submission to the following sites failed."));
    }

    void printProblemIsReported()
    {
        if (!QPrinterInfo::defaultPrinter().isNull())
            QSKIP("this machine has a printer");
        // An unwritable AppDir makes the PDF fail, which gives the problem message and no program
        // end.
        programState().AppDir = "/proc"; // nothing can be written there
        ScriptedMessages msgs;
        ReportWindow f(knownRun());
        f.printResult();
        QCOMPARE(msgs.shown.size(), 1);
        QCOMPARE(msgs.shown[0].title, QString("Problem while Printing"));
        QCOMPARE(msgs.shown[0].text,
                 QString("There was a problem sending data to your printer.\r\rPlease check your printer and re-try."));
        QVERIFY(m_ended.isEmpty());
    }

    void exitAndCloseEndTheProgram()
    {
        ReportWindow f(knownRun());
        // Exit and closing the window each end the program with code 0.
        f.findChild<QPushButton *>(kReportExitButton)->click();
        QCOMPARE(m_ended, QVector<int>{0});
        ReportWindow g(knownRun());
        g.show();
        g.close();
        QCOMPARE(m_ended, (QVector<int>{0, 0}));
    }
};

QTEST_MAIN(ReportWindowTest)
#include "reportwindow_test.moc"
