// Text from a file or a server is shown as written, never read as markup:
// one row for every place of the program that shows such text. Each row
// feeds the markup in the way the program would meet it and gives the label
// that ends up showing it.
#include "enginelistentry.h"
#include "manual/manualwindow.h"
#include "fakehtmlview.h"
#include "history/historywindow.h"
#include "run/runprocedure.h"
#include "run/runwindow.h"
#include "state/programstate.h"
#include "ui/messages.h"
#include "update/updatewindows.h"
#include "windows/options.h"

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>

namespace {

// Large red text hiding what stands beside it, and a link.
const QString kMarkup = QStringLiteral("<b><font size=7 color=red>X</font></b><a href=\"http://evil.example/\">y</a>");

// What a place showed: the label's text and whether it read it as markup.
struct Shown {
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    bool found = false;
};

Shown Inspect(const QLabel *label)
{
    if (!label)
        return {};
    return {label->text(), label->textFormat(), true};
}

// A real message box (not the scripted service), read while it is open.
Shown MessageBoxShows(const QString &text)
{
    Shown shown;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (!box)
            return;
        shown = Inspect(box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label")));
        box->accept();
    });
    poll.start();
    MsgBox(text, MsgExclamation, QStringLiteral("Engine Scripts Skipped"));
    return shown;
}

// The manual window's heading once the engine of that record is started.
Shown ManualHeadingShows(const ManualEngine &engine)
{
    RunLists lists;
    lists.engines = {RunEngineOf(engine.name + "~")};
    lists.manualQueue = {engine};
    ManualWindow window(lists, SiteData(), [](QWidget *parent) { return new FakeHtmlView(parent); });
    window.Load();
    window.findChild<QPushButton *>(QStringLiteral("Command2"))->click();
    return Inspect(window.findChild<QLabel *>(QStringLiteral("Label1")));
}

// A whole run of one engine with a scripted view; the label as the run
// left it.
Shown RunLabelShows(const QString &labelName, const QString &engineName, const QString &siteUrl)
{
    QTemporaryDir dir;
    resetProgramState();
    programState().AppDir = dir.path();
    programState().AdPageSeconds = 0.05;
    QDir(dir.path()).mkdir(QStringLiteral("data"));
    RunInput input;
    input.site.siteUrl = siteUrl;
    input.site.email = QStringLiteral("ann@example.com");
    const QString script = dir.filePath(QStringLiteral("data/engine.edt"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return {};
    f.write("Korvane\r\nVersion 2\r\nName:X\r\nType:SPIDER\r\nc\r\n[ENGINE INFO]\r\nf\r\nURL=http://engine.example/\r\n"
            "METHOD=POST\r\n[FIELD INFO]\r\ntext,url,%URL%\r\n[EOF]\r\n");
    f.close();
    input.engines.push_back(ListEntry(engineName, true));
    input.catalogue.append({engineName, QStringLiteral("SPIDER"), script});
    ScriptedMessages msgs;
    RunWindow form(input, [](QWidget *parent) { return new FakeHtmlView(parent); });
    TimeLimits limits;
    limits.serverWaitMs = 300;
    limits.feedbackWaitMs = 100;
    limits.replyShowDelayMs = 50;
    form.run().submitter().setLimits(limits);
    form.setReportOpener([](const ReportData &) {});
    form.Load();
    return Inspect(form.findChild<QLabel *>(labelName));
}

// The update window's line of the engine being fetched, from the download
// list.
Shown UpdateLineShows(const QString &engineName)
{
    UpdateProgressDialog dialog;
    dialog.showFetching(engineName);
    return Inspect(dialog.findChild<QLabel *>(QStringLiteral("Label5")));
}

// The history window's first line, with the site's title as a run recorded it.
Shown HistorySiteLineShows(const QString &siteTitle)
{
    QTemporaryDir dir;
    Ledger ledger(dir.path());
    LedgerRun run;
    run.started = QDateTime::currentDateTimeUtc();
    run.siteAddress = QStringLiteral("http://garden.example/");
    run.siteTitle = siteTitle;
    ledger.beginRun(run);
    HistoryWindow window(ledger, run.siteAddress);
    return Inspect(window.findChild<QLabel *>(QStringLiteral("SiteLine")));
}

// The options window's IndexNow section, with the site's address as typed
// in the main window.
Shown OptionsSiteLineShows(const QString &siteUrl)
{
    QTemporaryDir dir;
    programState().AppDir = dir.path();
    OptionsForm options(QStringLiteral("ann@example.com"), nullptr, siteUrl);
    return Inspect(options.findChild<QLabel *>(QStringLiteral("IndexNowSite")));
}

} // namespace

Q_DECLARE_METATYPE(std::function<Shown()>)

class PlainTextTest : public QObject {
    Q_OBJECT
private slots:
    void markupIsShownAsWritten_data()
    {
        QTest::addColumn<std::function<Shown()>>("place");
        QTest::addColumn<QString>("expected");
        QTest::newRow("message box: a refused file name")
            << std::function<Shown()>([] { return MessageBoxShows("One engine script could not be used:\r\r" + kMarkup); })
            << "One engine script could not be used:\n\n" + kMarkup;
        QTest::newRow("manual window: engine name")
            << std::function<Shown()>([] { return ManualHeadingShows({kMarkup, "http://hand.example/", "NA"}); })
            << "Submission to: " + kMarkup;
        QTest::newRow("manual window: engine description")
            << std::function<Shown()>([] { return ManualHeadingShows({"Hand", "http://hand.example/", kMarkup}); })
            << kMarkup;
        QTest::newRow("run window: engine being posted")
            << std::function<Shown()>([] { return RunLabelShows("Postto", kMarkup, "http://garden.example/"); })
            << "Posting Site to: " + kMarkup;
        QTest::newRow("run window: site address")
            << std::function<Shown()>([] { return RunLabelShows("SubmittedUrl", "Alpha", "http://garden.example/" + kMarkup); })
            << "Submitting URL: http://garden.example/" + kMarkup;
        QTest::newRow("update window: engine being fetched")
            << std::function<Shown()>([] { return UpdateLineShows(kMarkup); }) << "Updating : " + kMarkup;
        QTest::newRow("history window: site title")
            << std::function<Shown()>([] { return HistorySiteLineShows(kMarkup); })
            << kMarkup + "  (http://garden.example)";
        QTest::newRow("options window: site address")
            << std::function<Shown()>([] { return OptionsSiteLineShows("http://garden.example/" + kMarkup); })
            << "Site: http://garden.example/" + kMarkup;
    }
    void markupIsShownAsWritten()
    {
        QFETCH(std::function<Shown()>, place);
        QFETCH(QString, expected);
        const Shown shown = place();
        QVERIFY(shown.found);
        QCOMPARE(shown.text, expected);
        QCOMPARE(shown.format, Qt::PlainText);
    }
};

QTEST_MAIN(PlainTextTest)
#include "plaintext_test.moc"
