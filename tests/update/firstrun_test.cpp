// The first-run windows, the update dialog and the menu command, driven as
// a user would, against the catalogue server on loopback.
#include "catserverfixture.h"
#include "filebytes.h"
#include "firstrunwindownames.h"
#include "mainwindow/mainwindownames.h"
#include "mainwindow/mainwindow.h"
#include "startup/startup.h"
#include "state/programstate.h"
#include "ui/endprogram.h"
#include "ui/messages.h"
#include "update/firstrunwindows.h"
#include "htmlview/htmlview.h"
#include "windows/options.h"

#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// The category file the server hands out: a header line, the two categories Arts and Business
// between "cats" and "endcats", and a closing line. Tests expect the stored copy to be these bytes
// with one more "\r\n" at the end.
const QByteArray kCategoryFile = "Korvane categories\r\ncats\r\nArts\r\nBusiness\r\nendcats\r\negr2\r\n";

// Returns the first visible top-level widget with that object name, cast to W. It returns null
// when no such window is visible or the cast fails, so a hidden window of the same name is
// skipped. Every caller checks the result before using it.
template <typename W = QWidget>
W *VisibleWindow(const char *name)
{
    for (QWidget *w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String(name) && w->isVisible())
            return qobject_cast<W *>(w);
    return nullptr;
}

// Presses a button from the event loop, so that what it runs does not
// block the driver.
void PressLater(QWidget *window, const char *button)
{
    // Does nothing when the window has no such button. The queued click runs on a later pass of
    // the event loop, after the current driver step has returned. Any modal wait the click starts
    // therefore does not nest inside the timer slot.
    if (auto *b = window->findChild<QPushButton *>(QLatin1String(button)))
        QMetaObject::invokeMethod(b, &QPushButton::click, Qt::QueuedConnection);
}

// Acts on the windows every 20 ms while the code under test waits.
class Driver : public QObject {
public:
    // The timer starts in the constructor, and the step runs on every timeout for as long as the
    // Driver lives. Each test keeps its Driver as a local, so stepping stops when the test
    // returns. Steps only fire while some event loop spins, such as the modal waits inside
    // RunFirstRunSetup or MenuUpdate.
    explicit Driver(std::function<void()> step) : m_step(std::move(step))
    {
        // Using this as the context object drops the connection when the Driver is destroyed.
        connect(&m_timer, &QTimer::timeout, this, [this] { m_step(); });
        m_timer.start(20);
    }

private:
    std::function<void()> m_step;
    QTimer m_timer;
};

// Sets bit i when the checkbox "Check1_i" exists and is ticked, for i from 0 to 3. Absent boxes
// count as clear. For example, with the first two boxes ticked the mask is 1|2 = 3, and with all
// four it is 15.
int TickedMask(QWidget *window)
{
    int mask = 0;
    for (int i = 0; i < 4; ++i)
        if (auto *c = window->findChild<QCheckBox *>(QStringLiteral("Check1_%1").arg(i)); c && c->isChecked())
            mask |= 1 << i;
    return mask;
}
} // namespace

// Each test slot gets a fresh server fixture and a fresh temporary program folder from init().
class FirstRunTest : public QObject {
    Q_OBJECT
    std::unique_ptr<CatServerFixture> m_server;
    // Stands for the program's folder, where setup writes its files. Replacing it in init()
    // destroys the previous QTemporaryDir, which removes that folder by default.
    std::unique_ptr<QTemporaryDir> m_app;
    // Holds one TickedMask value for each pause hook call made while the category progress window
    // is visible.
    QVector<int> m_pauseTicks;
    // Holds the exit codes handed to the end-program handler, which records them instead of ending
    // the process.
    QList<int> m_ends;

    QString appFile(const QString &name) const { return QDir(m_app->path()).filePath(name); }

    // Builds setup options aimed at the temporary folder and the fixture's URLs. The two flags say
    // whether the user-data and category files count as already present. The server is captured by
    // raw pointer, which stays valid while m_server holds it.
    FirstRunOptions options(bool userData, bool catalog)
    {
        FirstRunOptions o;
        o.appDir = m_app->path();
        o.appTitle = QString::fromLatin1(kProductTitle);
        const CatServerFixture *server = m_server.get();
        o.server = [server](const QString &p) { return server->url(p); };
        o.userDataPresent = userData;
        o.catalogPresent = catalog;
        // Two tests override single fields of these timings: scriptMs, and listTotalMs for the
        // whole list.
        o.update = {400, 1000, 3000};
        // The hook ignores the condition it is given. It only records which progress boxes are
        // ticked at each pause, then returns at once.
        o.pause = [this](const std::function<bool()> &) {
            if (QWidget *progress = VisibleWindow(kCategoryProgressWindow))
                m_pauseTicks << TickedMask(progress);
        };
        return o;
    }

    // Types the address (when given) and presses "Continue ->", then
    // "Obtain Data Files -->>".
    std::function<void()> setupUser(const QString &email, bool obtain = true)
    {
        // The step is called every 20 ms, so the two member flags make sure each button is pressed
        // only once. A test clears m_obtainPressed to have Obtain pressed again.
        return [this, email, obtain] {
            // The welcome window comes first. Once Continue has been pressed it is not pressed
            // again, even if the window stays up.
            if (auto *welcome = VisibleWindow(kWelcomeWindow); welcome && !m_continuePressed) {
                // A null address, QString(), leaves whatever text the window already shows.
                if (!email.isNull())
                    welcome->findChild<QLineEdit *>(kWelcomeEmailText)->setText(email);
                m_continuePressed = true;
                PressLater(welcome, kWelcomeContinueButton);
            } else if (auto *prompt = VisibleWindow(kConnectionPromptWindow); prompt && obtain) {
                auto *button = prompt->findChild<QPushButton *>(kObtainDataFilesButton);
                // The test waits until the button is enabled, because click() on a disabled button
                // does nothing. Setting the flag too early would lose the press for good.
                if (button->isEnabled() && !m_obtainPressed) {
                    m_obtainPressed = true;
                    PressLater(prompt, kObtainDataFilesButton);
                }
            }
        };
    }
    bool m_obtainPressed = false;
    bool m_continuePressed = false;

private slots:
    // Serves a category file, a two-entry engine list of "file,name" lines, a script for each
    // entry and the manual file. A failed server start fails the test. The end handler stops a
    // completed menu update from ending the test process.
    void init()
    {
        resetProgramState();
        m_server = std::make_unique<CatServerFixture>();
        m_app = std::make_unique<QTemporaryDir>();
        m_server->writeCatalogueFile("wizdata.kvx", kCategoryFile);
        m_server->writeCatalogueFile("englist.dat", "alpha.edt,Alpha\r\nbeta.edt,Beta\r\n");
        // Each script's file name is the lower-cased engine name, matching the list:
        // engs/alpha.edt and engs/beta.edt.
        for (const char *name : {"Alpha", "Beta"})
            m_server->writeCatalogueFile(QStringLiteral("engs/%1.edt").arg(QString::fromLatin1(name).toLower()),
                                         CatServerFixture::ScriptText(name, "SPIDER", "@SERVER@/engine/ok", "POST",
                                                                      {"text,url,"}));
        // Setup stores this file as mansub.kvx, as the first test checks.
        m_server->writeCatalogueFile("mansub.dat", "Manual,http://manual.example/,NA\r\n");
        QVERIFY(m_server->start());
        m_pauseTicks.clear();
        m_ends.clear();
        m_obtainPressed = false;
        m_continuePressed = false;
        setEndProgramHandler([this](int code) { m_ends << code; });
    }

    // Clears the handler so that no later code records into this test, then destroys the fixture.
    void cleanup()
    {
        setEndProgramHandler(nullptr);
        m_server.reset();
    }

    // The driver first presses Continue (Command1) with the address field empty. Only after that
    // refusal message has been recorded does it type the address and go on.
    void firstStartInAnEmptyFolder()
    {
        ScriptedMessages messages;
        bool refusedEmpty = false;
        const auto typeAndGo = setupUser("me@site.example");
        Driver driver([&] {
            // refusedEmpty keeps the empty press to a single time, even though the welcome window
            // stays visible after the refusal.
            if (!refusedEmpty && VisibleWindow(kWelcomeWindow)) {
                // An empty address first: refused, the window stays.
                refusedEmpty = true;
                PressLater(VisibleWindow(kWelcomeWindow), "Command1");
                return;
            }
            if (refusedEmpty && messages.shown.size() >= 1)
                typeAndGo();
        });
        QVERIFY(RunFirstRunSetup(options(false, false)));

        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].text, QString("You need to enter an email address."));
        QCOMPARE(messages.shown[0].style, 48);
        QCOMPARE(messages.shown[0].title, QString());
        // The stored user data holds the header lines, the typed address, the default mail host,
        // 45, 6 and the end line.
        QCOMPARE(ReadBytes(appFile("userdata.kvx")),
                 QByteArray("Korvane Postrider User Information File\r\nCreated using Korvane Postrider V2.01d\r\n"
                            "me@site.example\r\n")
                     + kDefaultMailHost + "\r\n45\r\n6\r\nEnd Of User Data File\r\n");
        // One more box is ticked at each pause: 1, then 1|2 = 3, then 7, then all four as 15.
        QCOMPARE(m_pauseTicks, QVector<int>({1, 3, 7, 15}));
        QCOMPARE(ReadBytes(appFile("wizdata.kvx")), kCategoryFile + "\r\n");
        // The scripts land in the data folder under the file names from the engine list.
        QCOMPARE(QDir(m_app->path() + "/data").entryList({"*.edt"}, QDir::Files), QStringList({"alpha.edt", "beta.edt"}));
        QVERIFY(QFile::exists(appFile("mansub.kvx")));

        // Start-up goes on and the main window lists the engines.
        const StartupOutcome startup = ReadStartupFiles(m_app->path());
        // The main window is built from the files setup wrote and lists the engines by their names
        // from the list.
        MainWindow window;
        window.applyStartup(startup.data);
        QCOMPARE(window.engineEntries(), QStringList({"Alpha", "Beta"}));
    }

    // An existing user file holds an old address, with 120 and 30 on its fifth and sixth lines.
    // The welcome window must show the old address prefilled, and setup keeps it but writes 45 and
    // 6 in their place.
    void onlyTheCategoryFileMissing()
    {
        WriteBytes(appFile("userdata.kvx"), "Korvane Postrider User Information File\r\nCreated using Korvane Postrider\r\n"
                                            "old@site.example\r\nmail.example\r\n120\r\n30\r\nEnd Of User Data File\r\n");
        ScriptedMessages messages;
        QString prefilled;
        const auto go = setupUser(QString());
        Driver driver([&] {
            // The field's text is captured only once, on the first tick that sees the welcome
            // window.
            if (auto *welcome = VisibleWindow(kWelcomeWindow); welcome && prefilled.isNull())
                prefilled = welcome->findChild<QLineEdit *>(kWelcomeEmailText)->text();
            go();
        });
        QVERIFY(RunFirstRunSetup(options(true, false)));
        QCOMPARE(prefilled, QString("old@site.example"));
        // Splitting on '\n' leaves the '\r' at the end of each line, so the expected values end
        // with "\r".
        const QList<QByteArray> lines = ReadBytes(appFile("userdata.kvx")).split('\n');
        QCOMPARE(lines[2], QByteArray("old@site.example\r"));
        QCOMPARE(lines[4], QByteArray("45\r"));
        QCOMPARE(lines[5], QByteArray("6\r"));
        QVERIFY(QFile::exists(appFile("wizdata.kvx")));
    }

    // With the category file already present, the driver never presses Obtain. Setup must then
    // send no request at all and create no data folder.
    void onlyTheUserDataFileMissing()
    {
        QVERIFY(WriteBytes(appFile("wizdata.kvx"), kCategoryFile));
        ScriptedMessages messages;
        Driver driver(setupUser("me@site.example", false));
        QVERIFY(RunFirstRunSetup(options(false, true)));
        QVERIFY(QFile::exists(appFile("userdata.kvx")));
        QCOMPARE(m_server->allRequests().size(), 0);
        QVERIFY(!QDir(m_app->path() + "/data").exists());
    }

    // Closing a window or cancelling a download that never comes ends setup
    // with a message instead of waiting for ever.
    void givingUp_data()
    {
        // Four ways of giving up: closing the welcome window, closing the connection prompt,
        // cancelling the progress window, or closing it.
        QTest::addColumn<QString>("how");
        QTest::newRow("welcome closed") << "welcome";
        QTest::newRow("prompt closed") << "prompt";
        QTest::newRow("category never sent, cancelled") << "cancel";
        QTest::newRow("progress window closed") << "closeprogress";
    }
    void givingUp()
    {
        QFETCH(QString, how);
        // The .delay entry beside the category file makes it the download that never comes.
        m_server->writeCatalogueFile("wizdata.kvx.delay", "60000");
        ScriptedMessages messages;
        const auto go = setupUser("me@site.example");
        // Each branch acts only once its window is visible. Until then the driver walks through
        // setup as usual to reach that window.
        Driver driver([&] {
            if (how == "welcome" && VisibleWindow(kWelcomeWindow))
                VisibleWindow(kWelcomeWindow)->close();
            else if (how == "prompt" && VisibleWindow(kConnectionPromptWindow))
                VisibleWindow(kConnectionPromptWindow)->close();
            else if (how == "cancel" && VisibleWindow(kCategoryProgressWindow))
                PressLater(VisibleWindow(kCategoryProgressWindow), "Cancel");
            else if (how == "closeprogress" && VisibleWindow(kCategoryProgressWindow))
                VisibleWindow(kCategoryProgressWindow)->close();
            else
                go();
        });
        QElapsedTimer timer;
        timer.start();
        QVERIFY(!RunFirstRunSetup(options(false, false)));
        // Finishing in under 20000 ms shows that setup gave up on the user's action rather than
        // outwaiting the held download.
        QVERIFY(timer.elapsed() < 20000);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].title, QString("Setup Not Finished"));
        QVERIFY(messages.shown[0].text.contains("will now close"));
        // Setup stores no category file when it gives up, and it closes every one of its windows.
        QVERIFY(!QFile::exists(appFile("wizdata.kvx")));
        QVERIFY(!VisibleWindow(kWelcomeWindow) && !VisibleWindow(kConnectionPromptWindow) && !VisibleWindow(kCategoryProgressWindow));
    }

    // Removing the category file from the server turns the first Obtain into an error answer whose
    // message names status 404. The driver then puts the file back and presses Obtain again.
    void categoryErrorPageIsNotStoredAndCanBeTriedAgain()
    {
        QFile::remove(m_server->catalogueDir() + "/wizdata.kvx");
        ScriptedMessages messages;
        const auto go = setupUser("me@site.example");
        Driver driver([&] {
            // The condition that the server file is absent makes the restore happen only once.
            if (m_obtainPressed && !messages.shown.isEmpty() && !QFile::exists(m_server->catalogueDir() + "/wizdata.kvx")) {
                m_server->writeCatalogueFile("wizdata.kvx", kCategoryFile);
                m_obtainPressed = false; // press again
            }
            go();
        });
        QVERIFY(RunFirstRunSetup(options(false, false)));
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY(messages.shown[0].text.contains("status 404"));
        QCOMPARE(ReadBytes(appFile("wizdata.kvx")), kCategoryFile + "\r\n");
    }

    // A first run whose engine download stops (Cancel or Esc on the update
    // window, an empty engine list) leaves no scripts. The next start,
    // against a good server, opens the window without engines and offers
    // the update, which the File menu then runs.
    void interruptedFirstRunThenASecondStart_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("Cancel on the update window") << "cancel";
        QTest::newRow("Esc on the update window") << "escape";
        QTest::newRow("an empty engine list") << "empty list";
    }
    void interruptedFirstRunThenASecondStart()
    {
        QFETCH(QString, how);
        if (how == "empty list") {
            m_server->writeCatalogueFile("englist.dat", "");
        } else {
            // Holding back the first script keeps the update window on Alpha long enough for the
            // driver to stop it.
            m_server->writeCatalogueFile("engs/alpha.edt.delay", "60000");
        }
        ScriptedMessages messages;
        const auto go = setupUser("me@site.example");
        bool stopped = false;
        Driver driver([&] {
            // An empty engine list stops without help, so in that case the driver only walks
            // through setup.
            if (auto *update = VisibleWindow<QDialog>("FrmUpdate"); update && !stopped && how != "empty list") {
                // Only once a script is being fetched.
                if (!update->findChild<QLabel *>(kUpdatingLabel)->text().endsWith("Alpha"))
                    return;
                stopped = true;
                if (how == "cancel")
                    PressLater(update, kUpdateCancelButton);
                else
                    QTest::keyClick(update, Qt::Key_Escape);
                return;
            }
            go();
        });
        // The slow script waits for the driver however busy the machine is.
        FirstRunOptions o = options(false, false);
        // A 30000 ms script limit means only the driver's stop can end the held fetch early. The
        // check that the run took under 30000 ms proves the stop came from Cancel or Esc.
        o.update.scriptMs = 30000;
        QElapsedTimer timer;
        timer.start();
        QVERIFY(RunFirstRunSetup(o));
        QVERIFY(timer.elapsed() < 30000);
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].title, QString("Update Data Files"));
        QVERIFY(messages.shown[0].text.contains("from the File menu"));
        // No "old one" at a first run: there was none.
        QVERIFY(!messages.shown[0].text.contains("old one"));
        // The user and category files are kept, but the manual file is not written and no engtmp
        // work folders or files remain.
        QVERIFY(QFile::exists(appFile("userdata.kvx")) && QFile::exists(appFile("wizdata.kvx")));
        QVERIFY(!QFile::exists(appFile("mansub.kvx")));
        QCOMPARE(QDir(m_app->path()).entryList({"engtmp*"}, QDir::Dirs | QDir::Files), QStringList());

        // The second start: the server is good now.
        QFile::remove(m_server->catalogueDir() + "/engs/alpha.edt.delay");
        m_server->writeCatalogueFile("englist.dat", "alpha.edt,Alpha\r\nbeta.edt,Beta\r\n");
        // On the second start no scripts are found. The catalogue is empty and exactly one message
        // is given, the no-engine text for this folder.
        const StartupOutcome second = ReadStartupFiles(m_app->path());
        QCOMPARE(second.data.catalogue.size(), 0);
        QCOMPARE(second.messages.size(), 1);
        QCOMPARE(second.messages[0].text, NoEngineScriptsText(m_app->path()));
        MainWindow window;
        window.applyStartup(second.data);
        QCOMPARE(window.findChild<QLabel *>(kEngineCountLabel)->text(), QString(" 0 engines available"));

        ScriptedMessages later;
        later.answers = {MsgYes};
        // The fields are the folder, the URL builder, the timings and the owning window. The user
        // answers Yes, the update completes and exit code 0 is recorded, and the two scripts are
        // then read at the next start.
        MenuUpdate({m_app->path(), [this](const QString &p) { return m_server->url(p); }, {400, 1000, 3000}, &window});
        QCOMPARE(m_ends, QList<int>({0}));
        QCOMPARE(QDir(m_app->path() + "/data").entryList({"*.edt"}, QDir::Files), QStringList({"alpha.edt", "beta.edt"}));
        QCOMPARE(ReadStartupFiles(m_app->path()).data.catalogue.size(), 2);
    }

    // Cancel on the menu's update: nothing changes (the manual engine file
    // that had already arrived included), and the program goes on.
    void menuUpdateCancelledChangesNothing()
    {
        QVERIFY(WriteBytes(appFile("data/alpha.edt"), "old alpha\r\n"));
        QVERIFY(WriteBytes(appFile("mansub.kvx"), "Old,http://old.example/,NA\r\n"));
        // The .trickle entry slows the Beta script, so the driver can catch "Beta" on the label
        // and press Cancel while the dialog is still up.
        m_server->writeCatalogueFile("engs/beta.edt.trickle", "500");
        ScriptedMessages messages;
        messages.answers = {MsgYes};
        QWidget owner;
        QWidget *parentSeen = nullptr;
        bool cancelEnabled = false;
        Driver driver([&] {
            if (auto *update = VisibleWindow<QDialog>("FrmUpdate");
                update && update->findChild<QLabel *>(kUpdatingLabel)->text().endsWith("Beta")) {
                parentSeen = update->parentWidget();
                cancelEnabled = update->findChild<QPushButton *>(kUpdateCancelButton)->isEnabled();
                PressLater(update, kUpdateCancelButton);
            }
        });
        MenuUpdate({m_app->path(), [this](const QString &p) { return m_server->url(p); }, {400, 1000, 3000}, &owner});
        // The dialog's parent is the given owner, and its Cancel button is enabled while Beta is
        // being fetched.
        QCOMPARE(parentSeen, &owner); // a child dialog stays above its owner
        QVERIFY(cancelEnabled);
        QCOMPARE(messages.shown.size(), 2);
        QCOMPARE(messages.shown[1].text,
                 QString("The update was stopped before it finished; no engine data has been changed."));
        QVERIFY(m_ends.isEmpty());
        // The old script and the old manual file remain byte for byte. Beta is not added, no work
        // files remain and no end was requested.
        QCOMPARE(ReadBytes(appFile("data/alpha.edt")), QByteArray("old alpha\r\n"));
        QCOMPARE(ReadBytes(appFile("mansub.kvx")), QByteArray("Old,http://old.example/,NA\r\n"));
        QCOMPARE(QDir(m_app->path() + "/data").entryList({"*.edt"}, QDir::Files), QStringList({"alpha.edt"}));
        QCOMPARE(QDir(m_app->path()).entryList({"engtmp*"}, QDir::Dirs | QDir::Files), QStringList());
    }

    // An engine's name from the server is shown as it reads, never as markup.
    void engineNameShownLiterally()
    {
        // The engine name contains tags and an entity, and the delay keeps the label up long
        // enough to be read.
        m_server->writeCatalogueFile("englist.dat", "alpha.edt,<b>Alpha</b> &amp; <i>Co</i>\r\n");
        m_server->writeCatalogueFile("engs/alpha.edt.delay", "300");
        ScriptedMessages messages;
        messages.answers = {MsgYes};
        QString shown;
        Qt::TextFormat format = Qt::AutoText;
        Driver driver([&] {
            if (auto *update = VisibleWindow(kUpdateWindow)) {
                auto *label = update->findChild<QLabel *>(kUpdatingLabel);
                // The label's starting text, "Updating : ", is skipped, so the last text seen with
                // the name is recorded.
                if (label->text() != "Updating : ") {
                    shown = label->text();
                    format = label->textFormat();
                }
            }
        });
        MenuUpdate({m_app->path(), [this](const QString &p) { return m_server->url(p); }, {400, 1000, 3000}});
        // The name appears exactly as it was sent, and the label's format is plain text.
        QCOMPARE(shown, QString("Updating : <b>Alpha</b> &amp; <i>Co</i>"));
        QCOMPARE(format, Qt::PlainText);
    }

    // The address with a comma that the first run stores is the one the
    // options window then saves, without retyping.
    void commaAddressThroughBothWindows()
    {
        const QString email = "Smith, J <j.smith@site.example>";
        ScriptedMessages messages;
        // The category file is present, so the driver does not press Obtain. The file is written
        // before the run, and driver steps run only while setup waits.
        Driver driver(setupUser(email, false));
        QVERIFY(WriteBytes(appFile("wizdata.kvx"), kCategoryFile));
        QVERIFY(RunFirstRunSetup(options(false, true)));
        QVERIFY(messages.shown.isEmpty());
        const StartupOutcome startup = ReadStartupFiles(m_app->path());
        QCOMPARE(startup.data.email, email);

        // Points the program state at the temporary folder. The address the options window saves
        // there is then read back by ReadStartupFiles.
        programState().AppDir = m_app->path();
        OptionsForm form(startup.data.email);
        QVERIFY(form.saveSettings());
        QVERIFY(messages.shown.isEmpty());
        QCOMPARE(ReadStartupFiles(m_app->path()).data.email, email);
    }

    // "Connected" is ticked the moment the answer begins, and taken back
    // when the transfer then fails: never shown for a failed transfer.
    void connectedTickedWhenTheAnswerBegins()
    {
        // Trickling the category file makes it miss the 1500 ms total set below. After that
        // failure message the driver lifts the trickle and presses Obtain again.
        m_server->writeCatalogueFile("wizdata.kvx.trickle", "100");
        ScriptedMessages messages;
        const auto go = setupUser("me@site.example");
        QStringList connectedCaptions;
        QPointer<QCheckBox> watched;
        Driver driver([&] {
            if (m_obtainPressed && !messages.shown.isEmpty()
                && QFile::exists(m_server->catalogueDir() + "/wizdata.kvx.trickle")) {
                QFile::remove(m_server->catalogueDir() + "/wizdata.kvx.trickle");
                m_obtainPressed = false; // press again
            }
            go();
        });
        bool loadingAtFirstPause = false;
        FirstRunOptions o = options(false, false);
        o.update.listTotalMs = 1500;
        // Replaces the hook from options() but still records masks. It also checks whether the
        // view is still loading at the first pause, and connects to the first box.
        o.pause = [&](const std::function<bool()> &) {
            QWidget *progress = VisibleWindow(kCategoryProgressWindow);
            if (!progress)
                return;
            if (m_pauseTicks.isEmpty())
                loadingAtFirstPause = !progress->findChild<HtmlView *>(kCategoryProgressView)->LoadComplete();
            m_pauseTicks << TickedMask(progress);
            // From the first pause on, every change of the box is seen.
            if (auto *box = progress->findChild<QCheckBox *>(kCategoryProgressFirstBox); box != watched) {
                watched = box;
                connect(box, &QCheckBox::toggled, box, [&connectedCaptions, box](bool on) {
                    connectedCaptions << QString("%1 %2").arg(on ? "ticked" : "clear", box->text());
                });
            }
        };
        QVERIFY(RunFirstRunSetup(o));
        QCOMPARE(messages.shown.size(), 1);
        QVERIFY2(messages.shown[0].text.contains("did not arrive whole within 1.5 seconds"), qPrintable(messages.shown[0].text));
        QVERIFY(loadingAtFirstPause);
        // The trickled file was ticked "Connected" while it still arrived
        // (the first pause), and the tick was taken back when it failed.
        QCOMPARE(connectedCaptions, QStringList({"clear Connected"}));
        // The failed attempt paused once with its first box ticked (1). The second attempt then
        // paused four times: 1, 3, 7, 15.
        QCOMPARE(m_pauseTicks, QVector<int>({1, 1, 3, 7, 15}));
        QCOMPARE(ReadBytes(appFile("wizdata.kvx")), kCategoryFile + "\r\n");
    }

    void menuUpdateNoChangesNothing()
    {
        QVERIFY(WriteBytes(appFile("data/old.edt"), "old\r\n"));
        ScriptedMessages messages;
        // Answering No means no request is sent, the old script is left in place and no end is
        // requested.
        messages.answers = {MsgNo};
        MenuUpdate({m_app->path(), [this](const QString &p) { return m_server->url(p); }, {400, 1000, 3000}});
        QCOMPARE(messages.shown.size(), 1);
        QCOMPARE(messages.shown[0].style, 36);
        QCOMPARE(messages.shown[0].title, QString("Update Data Files"));
        QCOMPARE(ReadBytes(appFile("data/old.edt")), QByteArray("old\r\n"));
        QCOMPARE(m_server->allRequests().size(), 0);
        QVERIFY(m_ends.isEmpty());
    }

    void menuUpdateEndsTheProgram()
    {
        QVERIFY(WriteBytes(appFile("data/old.edt"), "old\r\n"));
        // One slow script keeps the dialog up long enough to be seen,
        // however quickly the server answers the rest.
        QVERIFY(m_server->writeCatalogueFile("engs/alpha.edt.delay", "300"));
        ScriptedMessages messages;
        QString button;
        Driver driver([&] {
            if (auto *dialog = VisibleWindow(kUpdateWindow))
                button = dialog->findChild<QPushButton *>(kUpdateWaitButton)->text();
        });
        MenuUpdate({m_app->path(), [this](const QString &p) { return m_server->url(p); }, {400, 1000, 3000}});
        QVERIFY(!VisibleWindow(kUpdateWindow));
        QCOMPARE(button, QString("Wait"));
        QCOMPARE(messages.shown.size(), 2);
        QCOMPARE(messages.shown[1].title, QString("Completed Update"));
        QCOMPARE(messages.shown[1].style, 0);
        QCOMPARE(m_ends, QList<int>({0}));
        // Only the two served scripts remain, and old.edt is gone. After the completion message
        // the program ends with code 0.
        QCOMPARE(QDir(m_app->path() + "/data").entryList({"*.edt"}, QDir::Files), QStringList({"alpha.edt", "beta.edt"}));
    }

    void noSecondUpdateOrSubmissionWhileUpdating()
    {
        MainWindow window;
        ScriptedMessages messages;
        int updates = 0;
        // The handler takes the place of the update itself. Inside it, a second update and a
        // submission are tried while the first is still running, and the Submit button must be
        // disabled.
        window.setUpdateHandler([&] {
            ++updates;
            window.UpdateEngineData();
            window.Submit();
            QVERIFY(!window.findChild<QPushButton *>(kSubmitButton)->isEnabled());
        });
        window.UpdateEngineData();
        // The handler ran only once, so the nested UpdateEngineData was ignored. Afterwards Submit
        // is enabled again, no message was shown and the window was not handed over.
        QCOMPARE(updates, 1);
        QVERIFY(messages.shown.isEmpty());
        QVERIFY(!window.handedOver());
        QVERIFY(window.findChild<QPushButton *>(kSubmitButton)->isEnabled());
    }
};

// Creates the QApplication and runs each test slot, with init() before it and cleanup() after it.
QTEST_MAIN(FirstRunTest)
#include "firstrun_test.moc"
