// The history window over a ledger with a few runs: it lists them newest
// first, opens the run asked for, shows an engine's saved answer as plain
// text with its screenshot, filters, and exports what it shows.
#include "history/historylogic.h"
#include "history/historywindow.h"
#include "historywindownames.h"
#include "ledger/ledgerexport.h"
#include "ledgerfixture.h"
#include "ui/messages.h"

#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest>

namespace {
// Fixed reference time. Every run is placed a whole number of days before it, so the order of the
// runs never depends on the clock the test runs under.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0), Qt::UTC);
// A kept answer that holds markup and a script tag. The answer test looks for it verbatim in the
// plain-text pane, and its byte count appears in the "first N of 1000 bytes" note.
const QByteArray kAnswer = "<html><body><b>Thank you</b><script>alert(1)</script></body></html>";

// Draws a 320x200 picture and encodes it as PNG in memory. The answer test checks that size on the
// screenshot label's pixmap.
QByteArray screenshotPng()
{
    QImage image(320, 200, QImage::Format_RGB32);
    image.fill(QColor(230, 240, 255));
    QPainter p(&image);
    p.setPen(Qt::darkBlue);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("Thank you for your submission"));
    // Ends painting before the image is encoded, so the text is part of the saved picture.
    p.end();
    QByteArray png;
    QBuffer buffer(&png);
    // The buffer must be open for writing before QImage::save can put the PNG bytes into png.
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

// Texts of the list's rows, top to bottom.
QStringList listLines(QListWidget *list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

// Text of column c for each top-level row, in table order.
QStringList column(QTreeWidget *table, int c)
{
    QStringList out;
    for (int i = 0; i < table->topLevelItemCount(); ++i)
        out << table->topLevelItem(i)->text(c);
    return out;
}
} // namespace

// One ledger in a temporary folder is filled with three runs by initTestCase and shared by every
// test that reads it. Tests that change settings or clear history build their own ledger, so the
// shared runs stay as initTestCase left them.
class HistoryWindowTest : public QObject {
    Q_OBJECT
    QTemporaryDir m_dir;
    std::unique_ptr<Ledger> m_ledger;
    // m_runs[2] is the newest run, which the window lists first.
    QVector<qint64> m_runs; // oldest first

    // Begins a run, records one submission per engine with its evidence, and ends the run two
    // minutes after it began. The new id is appended to m_runs.
    qint64 addRun(const QDateTime &when, const QVector<std::pair<QString, Verdict>> &engines)
    {
        // The mode alternates with the number of runs already added. The first run (0 so far) is
        // Window, the second (1) is Batch and the third (2) is Window again. The list test expects
        // "batch" on the second run's row.
        LedgerRun run = SampleRun("http://garden.example/", when, m_runs.size() % 2 ? RunMode::Batch : RunMode::Window);
        // The title carries markup so that the site line can be checked to show it as text.
        run.siteTitle = "<b>Ann's</b> Garden";
        const qint64 id = m_ledger->beginRun(run);
        // The position numbers the engines within the run. It also offsets each submission's time
        // by that many seconds.
        int position = 0;
        for (const auto &[name, verdict] : engines) {
            LedgerSubmission s = SampleSubmission(id, position, name, verdict, when.addSecs(position));
            EvidenceInput evidence;
            // The reason text is always "OK", so a failed engine's headers read "HTTP/1.1 500 OK".
            // The answer test matches exactly that.
            evidence.headers = "HTTP/1.1 " + QByteArray::number(s.httpStatus) + " OK\r\nContent-Type: text/html\r\n";
            evidence.answerHead = kAnswer;
            // Only kAnswer is kept, but the total is the sample's answer size. The answer test
            // expects that size to be 1000 in its "first N of 1000 bytes" note.
            evidence.answerTotalBytes = s.answerBytes;
            // Only succeeded engines get a screenshot. Failed and not-judged engines have none,
            // and the window shows "No screenshot." for them.
            if (verdict == Verdict::Succeeded)
                evidence.screenshotPng = screenshotPng();
            // The evidence is stored first, and its handle goes into the submission before the
            // submission is recorded.
            s.evidence = m_ledger->keepEvidence(id, position, name, evidence);
            m_ledger->recordSubmission(s);
            ++position;
        }
        m_ledger->endRun(id, when.addSecs(120));
        m_runs << id;
        return id;
    }

private slots:
    // The runs lie 9, 4 and 1 days before kNow. The first has 1 failure of 2 engines, the second 1
    // failure of 3, and the third none. Across all three there are five distinct engine names,
    // which the filter test counts.
    void initTestCase()
    {
        m_ledger = std::make_unique<Ledger>(m_dir.path());
        // If the ledger did not open, the failure message shows the ledger's own problem text.
        QVERIFY2(m_ledger->isOpen(), qPrintable(m_ledger->problem()));
        addRun(kNow.addDays(-9), {{"Acorn Web Index", Verdict::Succeeded}, {"Bluebell Links", Verdict::Failed}});
        addRun(kNow.addDays(-4),
               {{"Acorn Web Index", Verdict::Succeeded},
                {"Bluebell Links", Verdict::Succeeded},
                {"Cedar Directory", Verdict::Failed}});
        addRun(kNow.addDays(-1),
               {{"Acorn Web Index", Verdict::Succeeded},
                {"Daisy What's New", Verdict::Succeeded},
                {"Hand Made~", Verdict::NotJudged}});
    }

    // Checks that the window lists the runs newest first, selects the run it was given, and fills
    // the engine table for that run.
    void listsTheRunsAndOpensTheOneAskedFor()
    {
        // The address differs from the stored one in the case of its scheme and in the trailing
        // slash. The window still finds all three runs, and the site line shows the address
        // without the slash.
        HistoryWindow w(*m_ledger, "HTTP://garden.example", m_runs[1]);
        // Only when the environment variable is set is the window shown and a picture of it saved
        // to the path the variable holds. Otherwise it stays hidden.
        if (qEnvironmentVariableIsSet("KORPOST_HISTORY_SHOT")) {
            w.show();
            QVERIFY(QTest::qWaitForWindowExposed(&w));
            w.grab().save(qEnvironmentVariable("KORPOST_HISTORY_SHOT"));
        }
        QCOMPARE(w.windowTitle(), QString("Submission History"));
        auto *runs = w.findChild<QListWidget *>(kHistoryRunList);
        QCOMPARE(runs->count(), 3);
        // Newest first, so entry 0 is the run added last.
        QCOMPARE(w.shownRuns()[0].run.id, m_runs[2]);
        QVERIFY(listLines(runs)[0].contains("3 engines"));
        // Row 1 is m_runs[1], the batch run, with 3 engines of which 1 failed.
        QVERIFY(listLines(runs)[1].contains("batch  3 engines, 1 failed"));
        // The row of the run passed to the constructor is selected, not the newest.
        QCOMPARE(runs->currentRow(), 1);
        auto *table = w.findChild<QTreeWidget *>(kHistoryEngineTable);
        QCOMPARE(column(table, 0), (QStringList{"Acorn Web Index", "Bluebell Links", "Cedar Directory"}));
        // Columns 1 to 3 hold the verdict, the reason and the HTTP status. Only the failed engine
        // has a reason.
        QCOMPARE(column(table, 1), (QStringList{"success", "success", "http_error"}));
        QCOMPARE(column(table, 2), (QStringList{"", "", "HTTP status 500"}));
        QCOMPARE(column(table, 3), (QStringList{"200", "200", "500"}));
        auto *site = w.findChild<QLabel *>(kHistorySiteLine);
        // Plain text format makes the title's markup appear literally instead of being rendered.
        QCOMPARE(site->textFormat(), Qt::PlainText);
        QCOMPARE(site->text(), QString("<b>Ann's</b> Garden  (http://garden.example)"));

        // Without a run id the newest run, row 0, is selected.
        HistoryWindow newest(*m_ledger, "http://garden.example/");
        QCOMPARE(newest.findChild<QListWidget *>(kHistoryRunList)->currentRow(), 0);
    }

    // The answer is shown as the engine sent it, markup as text; the
    // screenshot beside it when one was kept.
    void opensAnEnginesSavedAnswerAndScreenshot()
    {
        // In the oldest run, engine 0 succeeded and has a screenshot, and engine 1 failed and has
        // none.
        HistoryWindow w(*m_ledger, "http://garden.example", m_runs[0]);
        auto *table = w.findChild<QTreeWidget *>(kHistoryEngineTable);
        auto *answer = w.findChild<QPlainTextEdit *>(kHistoryAnswerText);
        auto *screenshot = w.findChild<QLabel *>(kHistoryScreenshot);
        // Choosing a table row is what fills the answer pane and the screenshot label.
        table->setCurrentItem(table->topLevelItem(0));
        QVERIFY(answer->isReadOnly());
        QVERIFY(answer->toPlainText().contains("HTTP/1.1 200 OK"));
        QVERIFY(answer->toPlainText().contains(QString::fromLatin1(kAnswer)));
        // The note gives how much of the answer was kept against the whole: kAnswer.size() bytes
        // of 1000.
        QVERIFY(answer->toPlainText().contains(
            QString("The first %1 of 1000 bytes of the answer were kept.").arg(kAnswer.size())));
        QCOMPARE(screenshot->pixmap().size(), QSize(320, 200));

        table->setCurrentItem(table->topLevelItem(1));
        QVERIFY(answer->toPlainText().contains("HTTP/1.1 500 OK"));
        // Moving to an engine without a screenshot clears the previous picture instead of leaving
        // it in place.
        QVERIFY(screenshot->pixmap().isNull());
        QCOMPARE(screenshot->text(), QString("No screenshot."));
    }

    void filtersByFailureAndByEngine()
    {
        HistoryWindow w(*m_ledger, "http://garden.example");
        auto *runs = w.findChild<QListWidget *>(kHistoryRunList);
        auto *table = w.findChild<QTreeWidget *>(kHistoryEngineTable);
        auto *engines = w.findChild<QComboBox *>(kHistoryEngineFilter);
        // Six entries: "All engines" plus the five distinct names from the three runs.
        QCOMPARE(engines->count(), 6); // "All engines" and five names
        // The newest run has no failure and drops out, leaving 2 runs. Row 0 is m_runs[1], where
        // only Cedar failed, and row 1 is m_runs[0], where only Bluebell failed. The table lists
        // only the failed engines.
        w.findChild<QCheckBox *>(kHistoryFailedOnly)->setChecked(true);
        QCOMPARE(runs->count(), 2);
        QCOMPARE(column(table, 0), QStringList{"Cedar Directory"});
        runs->setCurrentRow(1);
        QCOMPARE(column(table, 0), QStringList{"Bluebell Links"});

        w.findChild<QCheckBox *>(kHistoryFailedOnly)->setChecked(false);
        // Bluebell appears in the two older runs only. The list keeps those two, newest first, and
        // the table narrows to that one engine.
        engines->setCurrentIndex(engines->findText("Bluebell Links"));
        QCOMPARE(runs->count(), 2);
        QCOMPARE(w.shownRuns()[0].run.id, m_runs[1]);
        QCOMPARE(column(table, 0), QStringList{"Bluebell Links"});
    }

    void exportsWhatIsShown()
    {
        HistoryWindow w(*m_ledger, "http://garden.example");
        w.findChild<QCheckBox *>(kHistoryFailedOnly)->setChecked(true);
        QTemporaryDir out;
        QString suggested;
        QString target = out.filePath("failed.csv");
        // The chooser captures suggested and target by reference. Each click reads target as it is
        // at that moment, so reassigning target redirects the next export, and an empty target
        // stands for a cancelled choice.
        w.setSavePathChooser([&](const QString &, const QString &name, const QString &) {
            suggested = name;
            return target;
        });
        w.findChild<QPushButton *>(kHistoryExportCsv)->click();
        // The suggested file name is built from the site's host.
        QCOMPARE(suggested, QString("history-garden.example.csv"));
        QFile csv(target);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        QCOMPARE(csv.readAll(), HistoryCsv(w.shownRuns()));
        // Three CRLF line ends: the header line and one row for each of the two failed engines
        // still shown.
        QCOMPARE(HistoryCsv(w.shownRuns()).count("\r\n"), 3); // the header and the two failed engines

        target = out.filePath("history.json");
        w.findChild<QPushButton *>(kHistoryExportJson)->click();
        QFile json(target);
        QVERIFY(json.open(QIODevice::ReadOnly));
        // The JSON file must match, byte for byte, what HistoryJson builds from the site address
        // and the shown runs.
        QCOMPARE(json.readAll(), HistoryJson("http://garden.example", w.shownRuns()));

        // A folder that is not there: the user is told, nothing is written.
        ScriptedMessages messages;
        // The folder does not exist, so writing fails. messages records each message box the
        // window shows.
        target = out.filePath("missing/history.csv");
        w.findChild<QPushButton *>(kHistoryExportCsv)->click();
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown[0].text.startsWith("The history could not be written to "));
        // The failure is reported with the exclamation style.
        QCOMPARE(messages.shown[0].style, int(MsgExclamation));
        QVERIFY(!QFile::exists(target));

        // Cancelling the file choice writes nothing and says nothing.
        target.clear();
        // An empty path from the chooser writes nothing and shows no message, so the count stays
        // at 1.
        w.findChild<QPushButton *>(kHistoryExportCsv)->click();
        QCOMPARE(messages.shown.size(), 1);
    }

    // The two settings show what the ledger keeps and save what the user
    // takes; a smaller budget prunes the oldest runs' evidence at once.
    void settingsAreTheLedgers()
    {
        // A fresh ledger, so that changing settings leaves the shared ledger untouched.
        QTemporaryDir dir;
        Ledger ledger(dir.path());
        // 14 days to skip and a budget of 300. The budget is in megabytes: a value of 1 becomes
        // 1024 * 1024 bytes below.
        ledger.saveSettings({14, 300});
        HistoryWindow w(ledger, "http://garden.example");
        auto *days = w.findChild<QSpinBox *>(kHistorySkipRecentDays);
        auto *budget = w.findChild<QSpinBox *>(kHistoryEvidenceBudget);
        QCOMPARE(days->value(), 14);
        QCOMPARE(budget->value(), 300);
        // Each change to a spin box is saved to the ledger at once, with no separate apply step.
        days->setValue(0);
        QCOMPARE(ledger.settings().skipRecentDays, 0);
        // A value of 0 days is shown as "off".
        QCOMPARE(days->text(), QString("off"));
        budget->setValue(1);
        QCOMPARE(ledger.settings(), (LedgerSettings{0, 1}));
        // Budget 1 gives 1 * 1024 * 1024 = 1048576 bytes.
        QCOMPARE(ledger.evidenceBudgetBytes(), 1024 * 1024);
        // A second ledger opened on the same folder reads the same settings, so they were written
        // to disk.
        QCOMPARE(Ledger(dir.path()).settings(), (LedgerSettings{0, 1}));

        QTemporaryDir offDir;
        // A ledger on a folder that does not exist is not open, and both settings controls are
        // disabled.
        Ledger off(offDir.filePath("missing"));
        HistoryWindow offWindow(off, "http://garden.example");
        QVERIFY(!offWindow.findChild<QSpinBox *>(kHistorySkipRecentDays)->isEnabled());
        QVERIFY(!offWindow.findChild<QSpinBox *>(kHistoryEvidenceBudget)->isEnabled());
    }

    // "Clear History" asks first; No keeps everything, Yes removes the
    // site's runs and their files and leaves the other sites alone.
    void clearHistoryRemovesTheSitesRunsAfterAsking()
    {
        QTemporaryDir dir;
        Ledger ledger(dir.path());
        // Two sites, one run each. Each run keeps its own evidence, so the evidence folder starts
        // with two subfolders.
        for (const QString site : {"http://garden.example/", "http://other.example/"}) {
            LedgerRun run = SampleRun(site, kNow);
            const qint64 id = ledger.beginRun(run);
            LedgerSubmission s = SampleSubmission(id, 0, "Acorn Web Index", Verdict::Succeeded, kNow);
            EvidenceInput evidence;
            evidence.answerHead = kAnswer;
            s.evidence = ledger.keepEvidence(id, 0, s.engineName, evidence);
            QVERIFY(ledger.recordSubmission(s));
        }
        HistoryWindow w(ledger, "http://garden.example");
        auto *clear = w.findChild<QPushButton *>(kHistoryClearHistory);
        QVERIFY(clear->isEnabled());
        ScriptedMessages messages;
        // The queued answers are given to the message boxes in turn. The first confirmation is
        // answered No.
        messages.answers = {MsgNo};
        clear->click();
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].title, QString("Clear History"));
        QCOMPARE(messages.shown[0].style, int(MsgYesNoQuestion));
        QVERIFY(messages.shown[0].text.contains("Ann's Garden (http://garden.example)"));
        // After No the site's run is still listed.
        QCOMPARE(w.findChild<QListWidget *>(kHistoryRunList)->count(), 1);

        messages.answers = {MsgYes};
        clear->click();
        QCOMPARE(w.findChild<QListWidget *>(kHistoryRunList)->count(), 0);
        // With nothing left to clear, the button is disabled.
        QVERIFY(!clear->isEnabled());
        QVERIFY(ledger.siteHistory("http://garden.example").isEmpty());
        QCOMPARE(ledger.siteHistory("http://other.example").size(), 1);
        // Only the other site's evidence folder remains.
        QCOMPARE(QDir(dir.filePath("evidence")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 1);
    }

    void ledgerThatIsOffSaysWhy()
    {
        QTemporaryDir dir;
        Ledger off(dir.filePath("missing"));
        HistoryWindow w(off, "http://garden.example");
        // The site line gives the reason the ledger is closed in place of a site.
        QVERIFY(w.findChild<QLabel *>(kHistorySiteLine)->text().contains("the program folder does not exist"));
        QCOMPARE(w.findChild<QListWidget *>(kHistoryRunList)->count(), 0);
    }
};

QTEST_MAIN(HistoryWindowTest)
#include "historywindow_test.moc"
