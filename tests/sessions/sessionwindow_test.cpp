// The session window: listing, loading by button and double click, deleting
// with confirmation, and the messages of an empty list.
#include "sessions/sessionwindow.h"
#include "ui/messages.h"

#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Creates or truncates the file. QVERIFY records a failed open, but inside this void helper it
// only returns from the helper, so the calling test goes on.
void WriteFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(bytes);
}

// Searches all descendants of w for a push button with this object name and returns null if none
// is found. The tests rely on the window having buttons named "Command1" and "Delete".
QPushButton *Button(QWidget *w, const char *name)
{
    return w->findChild<QPushButton *>(QString::fromLatin1(name));
}

} // namespace

class SessionWindowTest : public QObject {
    Q_OBJECT
private slots:
    void init();
    void listsSessionsByName();
    void emptyDirectory_data();
    void emptyDirectory();
    void loads_data();
    void loads();
    void loadWithoutSelectionChangesNothing();
    void unusableSessionIsExplained();
    void deletes_data();
    void deletes();

private:
    // A new temporary folder is made for each test function and each data row. Deleting the
    // previous one in init removes its files, so no session is carried over from one test to the
    // next.
    QTemporaryDir *m_dir = nullptr;
    QString m_data;
    // m_applied counts calls of the apply callback, and m_last keeps the session passed on the
    // latest call.
    int m_applied = 0;
    LoadedSession m_last;
    // The window receives this callback as its apply function. This lets a test see whether a
    // session was applied, and which one, without a main window.
    SessionWindow::ApplyFunction recorder()
    {
        return [this](const LoadedSession &s) {
            ++m_applied;
            m_last = s;
        };
    }
};

// Qt Test runs this before every test function and every data row. The counters and last session
// are cleared here as well as the folder.
void SessionWindowTest::init()
{
    delete m_dir;
    m_dir = new QTemporaryDir;
    m_data = m_dir->filePath(QStringLiteral("data"));
    QDir().mkpath(m_data);
    m_applied = 0;
    m_last = LoadedSession{};
}

// Only the .sav files are listed, matched whatever the case of the extension (Alpha.SAV is
// included), and shown without their extension. The .edt and .dat files are ignored.
// ScriptedMessages records each message box shown while it exists, and no message is expected
// here.
void SessionWindowTest::listsSessionsByName()
{
    WriteFile(QDir(m_data).filePath(QStringLiteral("zeta.sav")), "H\r\n");
    WriteFile(QDir(m_data).filePath(QStringLiteral("Alpha.SAV")), "H\r\n");
    WriteFile(QDir(m_data).filePath(QStringLiteral("beta.sav")), "H\r\n");
    WriteFile(QDir(m_data).filePath(QStringLiteral("engine.edt")), "x\r\n");
    WriteFile(QDir(m_data).filePath(QStringLiteral("englist.dat")), "x\r\n");
    ScriptedMessages msgs;
    SessionWindow w(m_data, recorder());
    w.populate();
    QVERIFY(msgs.shown.isEmpty());
    QVERIFY(w.sessionsListed());
    QStringList names;
    for (int i = 0; i < w.list()->count(); ++i)
        names << w.list()->item(i)->text();
    QCOMPARE(names, (QStringList{"Alpha", "beta", "zeta"}));
    QCOMPARE(w.windowTitle(), QStringLiteral("Load Previously Saved Session"));
}

void SessionWindowTest::emptyDirectory_data()
{
    QTest::addColumn<QString>("button");
    QTest::newRow("Load Site") << "Command1";
    QTest::newRow("Delete Site") << "Delete";
}

// With an empty folder, populate shows NoSessionsText once, with style 0 and no title. Pressing
// either button shows the same text again, applies nothing, and leaves the result at 0, so the
// dialog is not closed.
void SessionWindowTest::emptyDirectory()
{
    QFETCH(QString, button);
    ScriptedMessages msgs;
    SessionWindow w(m_data, recorder());
    w.populate();
    QCOMPARE(w.list()->count(), 0);
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, NoSessionsText());
    QCOMPARE(msgs.shown[0].style, 0);
    QCOMPARE(msgs.shown[0].title, QString());

    // The row holds a QString, but Button takes a C string, so the name is converted to Latin-1
    // first.
    Button(&w, button.toLatin1().constData())->click();
    QCOMPARE(msgs.shown.size(), 2);
    QCOMPARE(msgs.shown[1].text, NoSessionsText());
    QCOMPARE(m_applied, 0);
    QCOMPARE(w.result(), 0); // still open, nothing done
}

void SessionWindowTest::loads_data()
{
    QTest::addColumn<bool>("doubleClick");
    QTest::newRow("Load Site") << false;
    QTest::newRow("double click") << true;
}

// Row 1 is "Second" because the list is sorted ignoring case: "first" comes before "Second". In
// plain character order 'S' comes before 'f', which would make "Second" row 0.
void SessionWindowTest::loads()
{
    QFETCH(bool, doubleClick);
    WriteFile(QDir(m_data).filePath(QStringLiteral("first.sav")), "H\r\n[SUBMITTER]\r\nOne\r\n[EOF]\r\n");
    WriteFile(QDir(m_data).filePath(QStringLiteral("Second.SAV")), "H\r\n[SUBMITTER]\r\nTwo\r\n[EOF]\r\n");
    ScriptedMessages msgs;
    SessionWindow w(m_data, recorder());
    w.populate();
    // The window must be shown and exposed so that visualItemRect gives real coordinates for the
    // mouse events.
    w.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    QCOMPARE(w.list()->item(1)->text(), QStringLiteral("Second"));
    if (doubleClick) {
        const QRect r = w.list()->visualItemRect(w.list()->item(1));
        // The single click selects the item first, and the double click then loads it.
        QTest::mouseClick(w.list()->viewport(), Qt::LeftButton, {}, r.center());
        QTest::mouseDClick(w.list()->viewport(), Qt::LeftButton, {}, r.center());
    } else {
        w.list()->item(1)->setSelected(true);
        Button(&w, "Command1")->click();
    }
    QCOMPARE(m_applied, 1);
    // The submitter comes from Second.SAV, so the selected row was the one loaded. A successful
    // load accepts and hides the dialog.
    QCOMPARE(m_last.submitter.value_or(QString()), QStringLiteral("Two"));
    QVERIFY(msgs.shown.isEmpty());
    QCOMPARE(w.result(), int(QDialog::Accepted));
    QVERIFY(!w.isVisible());
}

void SessionWindowTest::loadWithoutSelectionChangesNothing()
{
    WriteFile(QDir(m_data).filePath(QStringLiteral("only.sav")), "H\r\n[SUBMITTER]\r\nOne\r\n[EOF]\r\n");
    // A file named ".sav" alone would be what an empty selection points at.
    WriteFile(QDir(m_data).filePath(QStringLiteral(".sav")), "H\r\n[SUBMITTER]\r\nWrong\r\n[EOF]\r\n");
    ScriptedMessages msgs;
    SessionWindow w(m_data, recorder());
    w.populate();
    // Clears any selection populate may have made, so the Load button sees no item selected.
    w.list()->clearSelection();
    Button(&w, "Command1")->click();
    QCOMPARE(m_applied, 0);
    QVERIFY(msgs.shown.isEmpty());
}

void SessionWindowTest::unusableSessionIsExplained()
{
    // Binary bytes where a session should be: the user is told which session
    // and why, the main window's fields stay as they were, the window closes.
    static const char binary[] = "[SUBMITTER]\r\n\0\0\0\r\n";
    // Subtracting 1 from sizeof drops the terminating NUL but keeps the embedded NULs. A
    // QByteArray built from the pointer alone would stop at the first NUL.
    WriteFile(QDir(m_data).filePath(QStringLiteral("broken.sav")), QByteArray(binary, sizeof binary - 1));
    ScriptedMessages msgs;
    SessionWindow w(m_data, recorder());
    w.populate();
    w.list()->item(0)->setSelected(true);
    Button(&w, "Command1")->click();
    QCOMPARE(m_applied, 0);
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].title, QStringLiteral("Session Not Loaded"));
    QCOMPARE(msgs.shown[0].style, 48);
    QCOMPARE(msgs.shown[0].text, SessionNotLoadedText(QStringLiteral("broken"), QStringLiteral("it is not a text file")));
    // The dialog is still accepted even though the session was not applied.
    QCOMPARE(w.result(), int(QDialog::Accepted));
}

// Each row gives the answer to the confirmation, whether item 0 ("Old Site") is selected, and
// whether its file should be gone.
void SessionWindowTest::deletes_data()
{
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("selectFirst");
    QTest::addColumn<bool>("gone");
    QTest::newRow("confirmed") << int(MsgYes) << true << true;
    QTest::newRow("refused") << int(MsgNo) << true << false;
    QTest::newRow("confirmed with nothing selected") << int(MsgYes) << false << false;
}

// The confirmation is asked even with nothing selected (third row). The file is deleted only when
// the answer is yes and an item is selected. other.sav must survive in every row.
void SessionWindowTest::deletes()
{
    QFETCH(int, answer);
    QFETCH(bool, selectFirst);
    QFETCH(bool, gone);
    const QString path = QDir(m_data).filePath(QStringLiteral("Old Site.SAV"));
    WriteFile(path, "H\r\n");
    WriteFile(QDir(m_data).filePath(QStringLiteral("other.sav")), "H\r\n");
    ScriptedMessages msgs;
    // Queues the answer that ScriptedMessages returns for the confirmation box.
    msgs.answers = {answer};
    SessionWindow w(m_data, recorder());
    w.populate();
    if (selectFirst)
        w.list()->item(0)->setSelected(true);
    Button(&w, "Delete")->click();
    QCOMPARE(msgs.shown.size(), 1);
    QCOMPARE(msgs.shown[0].text, QStringLiteral("Are you sure you want to delete the selected entry?"));
    QCOMPARE(msgs.shown[0].style, 36);
    QCOMPARE(msgs.shown[0].title, QString());
    QCOMPARE(QFile::exists(path), !gone);
    // The list is refreshed after a deletion, so one entry is left. With no deletion both entries
    // remain.
    QCOMPARE(w.list()->count(), gone ? 1 : 2);
    QVERIFY(QFile::exists(QDir(m_data).filePath(QStringLiteral("other.sav"))));
    if (gone)
        QVERIFY(w.list()->selectedItems().isEmpty());
}

QTEST_MAIN(SessionWindowTest)
#include "sessionwindow_test.moc"
