// The options window: clamping of the two waits, the rewritten user data
// file, the settings taking effect, Exit changing nothing.
#include "catalogue/datafiles.h"
#include "sessions/indexnowkeys.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "windows/options.h"
#include "writefault.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Returns an empty array when the file cannot be opened, so a comparison with expected bytes also
// fails when the file is missing.
QByteArray ReadFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

// Builds the exact bytes expected in the user data file: two header lines, the address,
// kDefaultMailHost, the server wait, the feedback wait and an end line, each ended by CR LF. The
// host line is always kDefaultMailHost here, so the saved file is expected to carry that host
// whatever the form holds.
QByteArray UserFile(const QString &email, const QString &server, const QString &feedback)
{
    return "Korvane Postrider User Information File\r\nCreated using Korvane Postrider\r\n" + email.toUtf8() + "\r\n"
        + QByteArray(kDefaultMailHost) + "\r\n" + server.toUtf8() + "\r\n" + feedback.toUtf8()
        + "\r\nEnd Of User Data File\r\n";
}

// Fields are found by the object name Text1_<i>; the tests use 0 for the address, 2 for the server
// wait and 3 for the feedback wait. A missing field gives nullptr.
QLineEdit *Field(QWidget *w, int i) { return w->findChild<QLineEdit *>(QStringLiteral("Text1_%1").arg(i)); }
QPushButton *Button(QWidget *w, const char *n) { return w->findChild<QPushButton *>(QString::fromLatin1(n)); }
QString IndexNowKeyShown(QWidget *w) { return w->findChild<QLineEdit *>(QStringLiteral("IndexNowKey"))->text(); }
QString IndexNowResult(QWidget *w)
{
    return w->findChild<QPlainTextEdit *>(QStringLiteral("IndexNowResult"))->toPlainText();
}

// The site has a port and a path; the key file checks expect it at the host and port root, with
// /roses/ dropped.
const QString kSite = QStringLiteral("http://garden.example:8080/roses/");

} // namespace

class OptionsTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void clamp_data();
    void clamp();
    void save_data();
    void save();
    void refusals_data();
    void refusals();
    void exitChangesNothing();
    void waitFieldsTakeADecimalPoint_data();
    void waitFieldsTakeADecimalPoint();
    void addressWithACommaIsSaved();
    void writeFailureKeepsOldFileAndSettings();
    void indexNowSectionKeepsTheSitesKey();
    void indexNowKeyFileChecked_data();
    void indexNowKeyFileChecked();
    void indexNowSectionWithoutASite();

private:
    // Replaced in init before each test, so each test starts with an empty program folder: no user
    // data file and no kept keys.
    QTemporaryDir *m_dir = nullptr;
};

void OptionsTest::init()
{
    resetProgramState();
    delete m_dir;
    m_dir = new QTemporaryDir;
    // Every file the form writes and reads goes under this folder.
    programState().AppDir = m_dir->path();
    programState().AppTitle = QStringLiteral("Korvane Postrider V2.01d");
    // These waits are the values the form's fields start with and the values the refusal and Exit
    // tests expect to stay unchanged.
    programState().ServerWaitSeconds = 45;
    programState().FeedbackWaitSeconds = 6;
}

// Each row gives the typed text, the bounds and the text to store. Text inside the bounds is kept
// as typed, so "045" stays "045"; text that is too large becomes the upper bound, and text that is
// too small, empty or not a number becomes the lower bound ("abc" gives "30").
void OptionsTest::clamp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("least");
    QTest::addColumn<int>("greatest");
    QTest::addColumn<QString>("stored");
    QTest::newRow("server 1000") << "1000" << 30 << 600 << "600";
    QTest::newRow("server 10") << "10" << 30 << 600 << "30";
    QTest::newRow("server abc") << "abc" << 30 << 600 << "30";
    QTest::newRow("server empty") << "" << 30 << 600 << "30";
    QTest::newRow("server 600 kept") << "600" << 30 << 600 << "600";
    QTest::newRow("server 30 kept") << "30" << 30 << 600 << "30";
    QTest::newRow("server leading zero kept") << "045" << 30 << 600 << "045";
    QTest::newRow("feedback 0") << "0" << 3 << 300 << "3";
    QTest::newRow("feedback 301") << "301" << 3 << 300 << "300";
    QTest::newRow("feedback huge") << "99999" << 3 << 300 << "300";
}

void OptionsTest::clamp()
{
    QFETCH(QString, text);
    QFETCH(int, least);
    QFETCH(int, greatest);
    QFETCH(QString, stored);
    // ClampWaitText returns text rather than a number, and that text is what goes into the file.
    QCOMPARE(ClampWaitText(text, least, greatest), stored);
}

// Each row holds the typed waits, the text stored in the file and the seconds then in effect; for
// example "1000" is stored as "600" and runs as 600 seconds.
void OptionsTest::save_data()
{
    QTest::addColumn<QString>("server");
    QTest::addColumn<QString>("feedback");
    QTest::addColumn<QString>("serverStored");
    QTest::addColumn<QString>("feedbackStored");
    QTest::addColumn<int>("serverSeconds");
    QTest::addColumn<int>("feedbackSeconds");
    QTest::newRow("within limits") << "120" << "20" << "120" << "20" << 120 << 20;
    QTest::newRow("both too large") << "1000" << "301" << "600" << "300" << 600 << 300;
    QTest::newRow("both too small") << "10" << "0" << "30" << "3" << 30 << 3;
    QTest::newRow("not numbers") << "abc" << "" << "30" << "3" << 30 << 3;
}

void OptionsTest::save()
{
    QFETCH(QString, server);
    QFETCH(QString, feedback);
    QFETCH(QString, serverStored);
    QFETCH(QString, feedbackStored);
    QFETCH(int, serverSeconds);
    QFETCH(int, feedbackSeconds);

    ScriptedMessages msgs;
    // The form opens with the address given here and fills the two waits from the program state
    // set in init.
    OptionsForm w(QStringLiteral("main@example.org"));
    QCOMPARE(w.windowTitle(), programState().AppTitle);
    QCOMPARE(Field(&w, 0)->text(), QStringLiteral("main@example.org"));
    QCOMPARE(Field(&w, 2)->text(), QStringLiteral("45"));
    QCOMPARE(Field(&w, 3)->text(), QStringLiteral("6"));
    QString emitted;
    // Records the address carried by emailSaved, to check that a save announces the new address.
    connect(&w, &OptionsForm::emailSaved, this, [&](const QString &e) { emitted = e; });

    Field(&w, 0)->setText(QStringLiteral("new@example.org"));
    Field(&w, 2)->setText(server);
    Field(&w, 3)->setText(feedback);
    // Command1 saves; Command2, used in exitChangesNothing, leaves without saving.
    Button(&w, "Command1")->click();

    // Waits outside the bounds are clamped without any message; only the address can be refused.
    QVERIFY(msgs.shown.isEmpty());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QCOMPARE(ReadFile(AppFilePath(m_dir->path(), QStringLiteral("userdata.kvx"))),
             UserFile(QStringLiteral("new@example.org"), serverStored, feedbackStored));
    // The running settings take the clamped values, not the typed ones.
    QCOMPARE(programState().ServerWaitSeconds, serverSeconds);
    QCOMPARE(programState().FeedbackWaitSeconds, feedbackSeconds);
    QCOMPARE(emitted, QStringLiteral("new@example.org"));
    QCOMPARE(w.savedEmail(), QStringLiteral("new@example.org"));

    // What was written reads back as the running settings.
    UserData back;
    QCOMPARE(ReadUserDataFile(m_dir->path(), back), ReadStatus::Ok);
    QCOMPARE(back.email, QStringLiteral("new@example.org"));
    QCOMPARE(back.serverWaitSeconds, serverSeconds);
    QCOMPARE(back.feedbackWaitSeconds, feedbackSeconds);
}

// An empty address and one holding a control character get different texts and styles; neither
// message has a title.
void OptionsTest::refusals_data()
{
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("style");
    QTest::newRow("empty address") << "" << "You need to enter an email address" << 64;
    QTest::newRow("address with a line break") << "a\nb@example.org"
                                               << "An email address cannot contain a line break or another control "
                                                  "character.\rPlease check the address and re-try."
                                               << 48;
}

void OptionsTest::refusals()
{
    QFETCH(QString, email);
    QFETCH(QString, message);
    QFETCH(int, style);
    ScriptedMessages msgs;
    OptionsForm w(QStringLiteral("x@example.org"));
    Field(&w, 0)->setText(email);
    // 99 lies within the server bounds, so the refusal comes from the address alone, and the
    // unchanged 45 below shows that nothing is applied before a save succeeds.
    Field(&w, 2)->setText(QStringLiteral("99"));
    Button(&w, "Command1")->click();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, message);
    QCOMPARE(msgs.shown[0].style, style);
    QCOMPARE(msgs.shown[0].title, QString());
    // The dialog stays open after a refusal, so its result is still 0.
    QCOMPARE(w.result(), 0);
    QVERIFY(!QFile::exists(AppFilePath(m_dir->path(), QStringLiteral("userdata.kvx"))));
    QCOMPARE(programState().ServerWaitSeconds, 45);
}

void OptionsTest::exitChangesNothing()
{
    const QString path = AppFilePath(m_dir->path(), QStringLiteral("userdata.kvx"));
    const QByteArray before = UserFile(QStringLiteral("old@example.org"), QStringLiteral("45"), QStringLiteral("6"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(before);
    }
    ScriptedMessages msgs;
    OptionsForm w(QStringLiteral("old@example.org"));
    QString emitted;
    connect(&w, &OptionsForm::emailSaved, this, [&](const QString &e) { emitted = e; });
    Field(&w, 0)->setText(QStringLiteral("changed@example.org"));
    Field(&w, 2)->setText(QStringLiteral("500"));
    Field(&w, 3)->setText(QStringLiteral("100"));
    // Exit after changing all three fields: the file's bytes, both waits and the signal must stay
    // as they were.
    Button(&w, "Command2")->click();
    QCOMPARE(w.result(), int(QDialog::Rejected));
    QCOMPARE(ReadFile(path), before);
    QCOMPARE(programState().ServerWaitSeconds, 45);
    QCOMPARE(programState().FeedbackWaitSeconds, 6);
    QVERIFY(emitted.isEmpty());
    QVERIFY(msgs.shown.isEmpty());
}

// Typed key by key as a user would: digits and one decimal point, and the
// value is never multiplied by ten.
void OptionsTest::waitFieldsTakeADecimalPoint_data()
{
    // In these rows the seconds are the stored text rounded to a whole number, and a half goes to
    // the even neighbour: 30.5 gives 30, 4.5 gives 4, 45.6 gives 46 and 31.55 gives 32. Refused
    // keys are dropped one by one, so "4a5s .-6" becomes "45.6" and "31.5.5" becomes "31.55".
    // "10." is kept with its point, while "1.25" is below 3 and is stored as "3".
    QTest::addColumn<QString>("serverKeys");
    QTest::addColumn<QString>("feedbackKeys");
    QTest::addColumn<QString>("serverStored");
    QTest::addColumn<QString>("feedbackStored");
    QTest::addColumn<int>("serverSeconds");
    QTest::addColumn<int>("feedbackSeconds");
    QTest::newRow("30.5 and 2.5") << "30.5" << "2.5" << "30.5" << "3" << 30 << 3;
    QTest::newRow("29.9 and 4.5") << "29.9" << "4.5" << "30" << "4.5" << 30 << 4;
    QTest::newRow("other keys refused") << "4a5s .-6" << "1.2.5" << "45.6" << "3" << 46 << 3;
    QTest::newRow("a second point refused") << "31.5.5" << "10." << "31.55" << "10." << 32 << 10;
}

void OptionsTest::waitFieldsTakeADecimalPoint()
{
    QFETCH(QString, serverKeys);
    QFETCH(QString, feedbackKeys);
    QFETCH(QString, serverStored);
    QFETCH(QString, feedbackStored);
    QFETCH(int, serverSeconds);
    QFETCH(int, feedbackSeconds);
    ScriptedMessages msgs;
    OptionsForm w(QStringLiteral("x@example.org"));
    Field(&w, 2)->clear();
    Field(&w, 3)->clear();
    // keyClicks types through the field's own key handling, unlike setText in save, so the
    // filtering of keys is tested too.
    QTest::keyClicks(Field(&w, 2), serverKeys);
    QTest::keyClicks(Field(&w, 3), feedbackKeys);
    // saveSettings runs the save that Command1 triggers and returns whether it succeeded.
    QVERIFY(w.saveSettings());
    QCOMPARE(ReadFile(AppFilePath(m_dir->path(), QStringLiteral("userdata.kvx"))),
             UserFile(QStringLiteral("x@example.org"), serverStored, feedbackStored));
    QCOMPARE(programState().ServerWaitSeconds, serverSeconds);
    QCOMPARE(programState().FeedbackWaitSeconds, feedbackSeconds);
    UserData back;
    QCOMPARE(ReadUserDataFile(m_dir->path(), back), ReadStatus::Ok);
    QCOMPARE(back.serverWaitSeconds, serverSeconds);
    QCOMPARE(back.feedbackWaitSeconds, feedbackSeconds);
}

// What the file can hold is saved: the address is quoted and reads back
// whole, as the first run stores it.
void OptionsTest::addressWithACommaIsSaved()
{
    ScriptedMessages msgs;
    // The address holds a comma and quotation marks. In the file it is wrapped in quotes and each
    // inner quote is doubled, which gives the text in the expected bytes below.
    const QString email = QStringLiteral("\"Smith, J\" <j@example.org>");
    OptionsForm w(email);
    QVERIFY(w.saveSettings());
    QVERIFY(msgs.shown.isEmpty());
    QCOMPARE(ReadFile(AppFilePath(m_dir->path(), QStringLiteral("userdata.kvx"))),
             UserFile(QStringLiteral("\"\"\"Smith, J\"\" <j@example.org>\""), QStringLiteral("45"), QStringLiteral("6")));
    UserData back;
    QCOMPARE(ReadUserDataFile(m_dir->path(), back), ReadStatus::Ok);
    QCOMPARE(back.email, email);
}

void OptionsTest::writeFailureKeepsOldFileAndSettings()
{
    // The program directory has gone: the save fails and changes nothing.
    programState().AppDir = m_dir->filePath(QStringLiteral("missing-folder"));
    ScriptedMessages msgs;
    OptionsForm w(QStringLiteral("x@example.org"));
    // 100 is typed but must not take effect, since the save fails.
    Field(&w, 2)->setText(QStringLiteral("100"));
    Button(&w, "Command1")->click();
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY(msgs.shown[0].text.startsWith(QStringLiteral("Your settings could not be saved.")));
    QCOMPARE(msgs.shown[0].style, 48);
    QCOMPARE(w.result(), 0);
    QCOMPARE(programState().ServerWaitSeconds, 45);

    // A full disk: the old file stays byte for byte and the user is told.
    programState().AppDir = m_dir->path();
    // Writes a known file directly, with "Created" as its creation line, so its bytes can be
    // compared after the failed save.
    QVERIFY(WriteUserDataFile(m_dir->path(), QStringLiteral("Created"), QStringLiteral("x@example.org"),
                              QStringLiteral("45"), QStringLiteral("6")));
    QFile file(m_dir->filePath(QStringLiteral("userdata.kvx")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray before = file.readAll();
    file.close();
    msgs.shown.clear();
    {
        // While full lives, the process's file size limit is lowered, so the save's writes fail.
        // The limit is restored when the block ends, before the file is read back.
        ScopedWriteFailure full;
        Button(&w, "Command1")->click();
    }
    QCOMPARE(msgs.shown.size(), 1);
    QVERIFY(msgs.shown[0].text.startsWith(QStringLiteral("Your settings could not be saved.")));
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), before);
    QCOMPARE(programState().ServerWaitSeconds, 45);
}

// The section shows the key kept for the site's host (made on first use),
// "New key" replaces it once the user agrees, "Write key file" writes the
// file to upload and says where it goes, and the sitemap choice is kept.
void OptionsTest::indexNowSectionKeepsTheSitesKey()
{
    ScriptedMessages msgs;
    // The answers are given in order: the first "New key" question gets No and the second gets
    // Yes.
    msgs.answers = {MsgNo, MsgYes};
    // The third argument is the site address from the main window; the key belongs to its host.
    OptionsForm w(QStringLiteral("x@example.org"), nullptr, kSite);
    const QString first = IndexNowKeyShown(&w);
    // A new key is 32 characters long.
    QCOMPARE(first.size(), 32);
    QCOMPARE(KeptIndexNowKey(m_dir->path(), kSite), first);
    // The same key is found when the host differs only in case and the path differs, so neither
    // the host's case nor the path changes which key is kept.
    QCOMPARE(KeptIndexNowKey(m_dir->path(), QStringLiteral("http://GARDEN.example:8080/other")), first);

    Button(&w, "IndexNowNewKey")->click(); // No: the key stays
    QCOMPARE(IndexNowKeyShown(&w), first);
    Button(&w, "IndexNowNewKey")->click();
    const QString second = IndexNowKeyShown(&w);
    QVERIFY(second != first);
    QCOMPARE(KeptIndexNowKey(m_dir->path(), kSite), second);

    Button(&w, "IndexNowWriteKey")->click();
    const QString file = QDir(m_dir->path()).filePath(second + ".txt");
    // The file is named after the key and lies in the program folder. Its content is trimmed
    // before comparing, so a trailing line end does not matter.
    QCOMPARE(ReadFile(file).trimmed(), second.toUtf8());
    QVERIFY2(IndexNowResult(&w).contains("http://garden.example:8080/" + second + ".txt"),
             qPrintable(IndexNowResult(&w)));

    w.findChild<QCheckBox *>(QStringLiteral("IndexNowSitemap"))->setChecked(true);
    // Ticking the box stores the choice at once, with no save.
    QVERIFY(KeptIndexNowSitemap(m_dir->path(), kSite));
    // The picture is taken only when this environment variable names a folder; otherwise the block
    // is skipped.
    if (const QString shots = qEnvironmentVariable("KORPOST_SCREENSHOT_DIR"); !shots.isEmpty()) {
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        w.grab().save(QDir(shots).filePath(QStringLiteral("options-indexnow.png")));
    }
}

void OptionsTest::indexNowKeyFileChecked_data()
{
    // Each row holds the HTTP status the fetch returns, whether the body is the key, and a phrase
    // the result must contain.
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("holdsKey");
    QTest::addColumn<QString>("shown");
    QTest::newRow("there") << 200 << true << "holds the key";
    QTest::newRow("missing") << 404 << false << "is missing: the site answered 404";
    QTest::newRow("wrong") << 200 << false << "holds something other than the key";
}

// "Check key file" fetches the file and shows, as plain text, whether it
// holds the key or what to put where.
void OptionsTest::indexNowKeyFileChecked()
{
    QFETCH(int, status);
    QFETCH(bool, holdsKey);
    QFETCH(QString, shown);
    OptionsForm w(QStringLiteral("x@example.org"), nullptr, kSite);
    const QString key = IndexNowKeyShown(&w);
    QUrl asked;
    // The fetcher replaces the real fetch, so no request leaves the test. It records the address
    // asked for and ignores its second argument.
    w.setKeyFileFetcher([&](const QUrl &address, qint64) {
        asked = address;
        WebDocument d;
        d.status = status;
        d.bytes = holdsKey ? key.toUtf8() : QByteArray("<b>not the key</b>");
        return d;
    });
    Button(&w, "IndexNowCheckKey")->click();
    // The address is the host and port root plus <key>.txt; the site's path plays no part.
    QCOMPARE(asked.toString(), "http://garden.example:8080/" + key + ".txt");
    QVERIFY2(IndexNowResult(&w).contains(shown), qPrintable(IndexNowResult(&w)));
    if (!holdsKey)
        QVERIFY(IndexNowResult(&w).contains("Put a file named " + key + ".txt that holds only the text " + key));
}

// Without a web address in the main window there is no site to key.
void OptionsTest::indexNowSectionWithoutASite()
{
    // "not a site" is not a web address, so the section stays idle: the check is disabled, no key
    // is shown and no keys file is written.
    OptionsForm w(QStringLiteral("x@example.org"), nullptr, QStringLiteral("not a site"));
    QVERIFY(!Button(&w, "IndexNowCheckKey")->isEnabled());
    QVERIFY(IndexNowKeyShown(&w).isEmpty());
    QVERIFY(!QFile::exists(QDir(m_dir->path()).filePath(QString::fromLatin1(kIndexNowKeysFile))));
}

// QTEST_MAIN supplies main for the test; the .moc include is needed because OptionsTest is
// declared in this file with Q_OBJECT.
QTEST_MAIN(OptionsTest)
#include "options_test.moc"
