// The splash with its disclaimer strip, the About box and the two "Help Us"
// messages.
#include "infowindownames.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "windows/aboutbox.h"
#include "windows/helpus.h"
#include "windows/splash.h"

#include <QLabel>
#include <QPushButton>
#include <QtTest>

// Qt Test runs each private slot as a test and calls init before each one; a slot ending in _data
// supplies the rows that the slot of the same name reads with QFETCH.
class InfoWindowsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void splashPlacement_data();
    void splashPlacement();
    void splashShowsAndClosesBoth_data();
    void splashShowsAndClosesBoth();
    void disclaimerTexts();
    void aboutBoxIsSingle();
    void helpUsMessages_data();
    void helpUsMessages();
};

void InfoWindowsTest::init()
{
    // The program state is shared by all tests, so it is reset first; otherwise values set by one
    // test would carry into the next.
    resetProgramState();
    programState().AppTitle = QStringLiteral("Korvane Postrider V2.01d");
    // Both expected Help Us texts in helpUsMessages_data end with this exact address, so changing
    // it means changing those rows too.
    programState().MakerContact = QStringLiteral("help@maker.example");
}

// Screen sizes are in twips. The splash is centred across the screen, (12000 - 7730) / 2 = 2135
// and (15360 - 7730) / 2 = 3815, and in both rows the strip's top lies at half the height (9000 /
// 2 = 4500, 11520 / 2 = 5760).
void InfoWindowsTest::splashPlacement_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::addColumn<QRect>("start");
    QTest::addColumn<QRect>("strip");
    QTest::newRow("800x600 screen") << 12000 << 9000 << QRect(2135, 1840, 7730, 1640) << QRect(2135, 4500, 7730, 1140);
    QTest::newRow("11520 twips high") << 15360 << 11520 << QRect(3815, 2470, 7730, 1640)
                                      << QRect(3815, 5760, 7730, 1140);
}

void InfoWindowsTest::splashPlacement()
{
    QFETCH(int, width);
    QFETCH(int, height);
    QFETCH(QRect, start);
    QFETCH(QRect, strip);
    // QRect::bottom() is top + height - 1, so in the first row the splash ends at 1840 + 1640 - 1
    // = 3479, well above the strip's 4500.
    const SplashPlacement p = PlaceSplash(width, height);
    QCOMPARE(p.start, start);
    QCOMPARE(p.disclaimer, strip);
    // The strip lies below the splash.
    QVERIFY(p.disclaimer.top() > p.start.bottom());
}

void InfoWindowsTest::splashShowsAndClosesBoth_data()
{
    // The two rows close the splash either through closeSplash or by closing the window itself;
    // either way the strip must hide with it.
    QTest::addColumn<bool>("viaCloseSplash");
    QTest::newRow("closeSplash") << true;
    QTest::newRow("window closed") << false;
}

void InfoWindowsTest::splashShowsAndClosesBoth()
{
    QFETCH(bool, viaCloseSplash);
    StartSplash splash;
    QCOMPARE(splash.objectName(), QString(kSplashWindow));
    splash.showSplash();
    QVERIFY(splash.isVisible());
    QVERIFY(splash.disclaimer()->isVisible());
    // The splash must not be modal, so the rest of the program can run while it shows.
    QVERIFY(!splash.isModal());
    QVERIFY(splash.disclaimer()->geometry().top() > splash.geometry().bottom());
    QVERIFY(splash.findChild<QLabel *>(kSplashPicture) != nullptr);
    if (viaCloseSplash)
        splash.closeSplash();
    else
        splash.close();
    QVERIFY(!splash.isVisible());
    QVERIFY(!splash.disclaimer()->isVisible());
}

void InfoWindowsTest::disclaimerTexts()
{
    StartSplash splash;
    DisclaimerStrip *d = splash.disclaimer();
    QCOMPARE(d->objectName(), QString(kDisclaimerStrip));
    // Finds a label of the strip by its object name and returns its text.
    const auto text = [d](const char *n) { return d->findChild<QLabel *>(QString::fromLatin1(n))->text(); };
    QCOMPARE(text(kDisclaimerTermsLabel), QStringLiteral("By using this software the user agrees to the terms and conditions "
                                              "as posted on the Korvane web site."));
    QCOMPARE(text(kDisclaimerIndemnityLabel),
             QStringLiteral("The user hereby indemnifies and holds harmless Korvane Information Technology Ltd. and "
                            "all of its directors, agents, and shareholders from any and all liability that may "
                            "result from use of this software."));
    QCOMPARE(text(kDisclaimerTrademarksLabel), QStringLiteral("All trademarks are acknowledged."));
    // Only the alignment of this label is checked, not its text.
    QVERIFY(d->findChild<QLabel *>(kDisclaimerRightLabel)->alignment() & Qt::AlignRight);
}

void InfoWindowsTest::aboutBoxIsSingle()
{
    QWidget owner;
    // No box exists before the first ShowAboutBox; OpenAboutBox returns the box now open, or
    // nullptr.
    QVERIFY(OpenAboutBox() == nullptr);
    ShowAboutBox(&owner);
    AboutBox *first = OpenAboutBox();
    QVERIFY(first);
    QVERIFY(first->isVisible());
    QVERIFY(!first->isModal());
    QCOMPARE(first->windowTitle(), QStringLiteral("About The Postrider"));
    QCOMPARE(first->findChild<QLabel *>(kAboutTitleLabel)->text(), programState().AppTitle);
    QCOMPARE(first->findChild<QLabel *>(kAboutTrademarksLabel)->text(),
             QStringLiteral("All Trademarks used within this software are acknowledged."));
    QVERIFY(first->findChild<QLabel *>(kAboutContactLabel)->text().contains(programState().MakerContact));

    // A second show with the same owner must reuse the open box rather than make another one, and
    // the box is a child of the owner.
    ShowAboutBox(&owner);
    QCOMPARE(OpenAboutBox(), first);
    QCOMPARE(owner.findChildren<AboutBox *>().size(), 1);

    QPushButton *exit = first->findChild<QPushButton *>(kAboutExitButton);
    QCOMPARE(exit->text(), QStringLiteral("Exit"));
    QVERIFY(exit->isDefault());
    exit->click();
    // QTRY_VERIFY retries for a while, so the box may go away after the click returns, not only
    // during it.
    QTRY_VERIFY(OpenAboutBox() == nullptr); // closed and gone
    ShowAboutBox(&owner);
    QVERIFY(OpenAboutBox() != nullptr);
    // Closes the reopened box so it does not stay open after the test.
    OpenAboutBox()->close();
}

void InfoWindowsTest::helpUsMessages_data()
{
    QTest::addColumn<bool>("engines");
    QTest::addColumn<QString>("text");
    // The \r\r pairs separate the paragraphs; each message ends with the contact set in init.
    QTest::newRow("new engines")
        << true
        << "Please help us to help you by sending us details of new search engines, free for all links pages and "
           "other great sites on the net where it is possible to submit your url.\r\rSend your suggestions to "
           "help@maker.example";
    QTest::newRow("faults") << false
                            << "If you find faults in this software please let us know so we can fix them.\r\rYou "
                               "can reach us using help@maker.example";
}

void InfoWindowsTest::helpUsMessages()
{
    QFETCH(bool, engines);
    QFETCH(QString, text);
    // While msgs lives, each message shown is recorded in msgs.shown, so text, style and title can
    // be compared.
    ScriptedMessages msgs;
    if (engines)
        ShowNewEnginesMessage();
    else
        ShowReportFaultsMessage();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, text);
    // The style value expected for both messages.
    QCOMPARE(msgs.shown[0].style, 32);
    QCOMPARE(msgs.shown[0].title, QStringLiteral("Help Us"));
}

QTEST_MAIN(InfoWindowsTest)
#include "infowindows_test.moc"
