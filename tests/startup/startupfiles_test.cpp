/*
 * Tests ReadStartupFiles against a temporary application folder. The fixture writes a valid user
 * data file with waits of 45 and 6 seconds and creates the data folder. Each test then adds a
 * category file and generated engine scripts, or damages them, and checks the returned data and
 * the titles and texts of the messages. Damaged, binary, truncated, out-of-range or pipe inputs
 * each add a message while reading goes on with defaults. The tests also pin the exact wording of
 * the update notice, the engine counter and the no-scripts message, and check MissingStartupFiles.
 */
#include "startup/startup.h"
#include "state/programstate.h"

#include "gtest_qt.h"
#include "writefault.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>
#include <sys/stat.h>

namespace {
// On a failed open, ASSERT_TRUE prints the path and returns from this helper only.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// Builds a minimal script named "Engine i" of the given type. It has every section up to [EOF] and
// no field lines.
QByteArray Script(int i, const char *type = "SPIDER")
{
    return "script\r\nv2\r\nName:Engine " + QByteArray::number(i) + "\r\nType:" + type
        + "\r\nx\r\n[ENGINE INFO]\r\nx\r\nURL=http://e.test/\r\nMETHOD=GET\r\n[FIELD INFO]\r\n[EOF]\r\n";
}

struct StartupFiles : ::testing::Test {
    QTemporaryDir tmp;
    QString app;
    void SetUp() override
    {
        app = tmp.path();
        QDir().mkpath(DataDirPath(app));
        WriteBytes(QDir(app).filePath("userdata.kvx"),
                   "Korvane Postrider User Information File\r\nCreated using Korvane Postrider V2.01d\r\n"
                   "me@site.example\r\nmail.host\r\n45\r\n6\r\nEnd Of User Data File\r\n");
    }
    // Writes wizdata.kvx, adding a heading line before body.
    void categories(const QByteArray &body) { WriteBytes(QDir(app).filePath("wizdata.kvx"), "Korvane Categories\r\n" + body); }
    // Names the scripts with three zero-padded digits, so i = 7 gives e007.edt.
    void scripts(int n)
    {
        for (int i = 0; i < n; ++i)
            WriteBytes(QDir(DataDirPath(app)).filePath(QStringLiteral("e%1.edt").arg(i, 3, 10, QLatin1Char('0'))), Script(i));
    }
    // Collects message titles in order, for comparisons and for failure output.
    QStringList titles(const StartupOutcome &o)
    {
        QStringList t;
        for (const auto &m : o.messages)
            t << m.title;
        return t;
    }
};
} // namespace

// The categories keep their file order, Computers, Arts, Business, and are not sorted. With
// "egr3", three scripts are expected. With the "ad1" line, the test expects a sponsor page during
// the run and none after it. The 229 countries and the selected "United Kingdom" do not come from
// any of these files.
TEST_F(StartupFiles, ReadsUserDataCategoriesAndEngines)
{
    categories("cats\r\nComputers\r\nArts\r\nBusiness\r\nendcats\r\negr3\r\nad1\r\n");
    scripts(3);
    const StartupOutcome o = ReadStartupFiles(app);
    EXPECT_TRUE(o.messages.isEmpty()) << titles(o).join(',').toStdString();
    EXPECT_EQ(o.data.email, QStringLiteral("me@site.example"));
    EXPECT_EQ(o.data.serverWaitSeconds, 45);
    EXPECT_EQ(o.data.feedbackWaitSeconds, 6);
    EXPECT_EQ(o.data.categories, (QStringList{"Computers", "Arts", "Business"}));
    EXPECT_EQ(o.data.expectedScriptCount, 3);
    EXPECT_TRUE(o.data.sponsorPageDuringRun);
    EXPECT_FALSE(o.data.sponsorPageAfterRun);
    EXPECT_EQ(o.data.catalogue.size(), 3);
    EXPECT_EQ(o.data.countries.size(), 229);
    EXPECT_EQ(o.data.selectedCountry, QStringLiteral("United Kingdom"));
}

// The notice appears only when fewer scripts are installed than the egr line offers. Two installed
// against five gives a notice. Five or six installed gives none, and an empty egr line gives none.
TEST_F(StartupFiles, UpdateNoticeOnlyWhenFewerScriptsThanOffered)
{
    const struct {
        int installed;
        const char *egr;
        bool notice;
    } cases[] = {{2, "egr5", true}, {5, "egr5", false}, {6, "egr5", false}, {2, "", false}};
    for (const auto &c : cases) {
        // The data folder is rebuilt for each case so scripts from the previous case do not count.
        QDir(DataDirPath(app)).removeRecursively();
        QDir().mkpath(DataDirPath(app));
        categories(QByteArray("cats\r\nA\r\nB\r\nendcats\r\n") + c.egr + "\r\n");
        scripts(c.installed);
        const StartupOutcome o = ReadStartupFiles(app);
        EXPECT_EQ(titles(o).contains("Information Update"), c.notice) << c.installed << c.egr;
    }
    EXPECT_EQ(UpdateNoticeText(120),
              QStringLiteral("Since last using the Wizard, Korvane have written automatation scripts for more submission sites.\r\r"
                             "There are now 120 automatic submission scripts available.\r\r"
                             "To download and install the new scripts choose the 'Update Engine Data Files' option from the Files menu."));
    // The count is padded with a leading space, so 57 gives " 57 engines available".
    EXPECT_EQ(EnginesAvailableText(57), QStringLiteral(" 57 engines available"));
}

// A first run that stopped before its scripts arrived leaves the data
// folder empty, missing, or holding only an earlier index: start-up goes on
// without engines and offers the update (the File menu can be reached).
TEST_F(StartupFiles, NoScriptsInTheDataFolderOffersTheUpdate)
{
    categories("cats\r\nA\r\nB\r\nendcats\r\negr57\r\n");
    for (const char *folder : {"empty", "missing", "only an index"}) {
        QDir(DataDirPath(app)).removeRecursively();
        if (QByteArray(folder) != "missing")
            QDir().mkpath(DataDirPath(app));
        // An index file with no scripts beside it still gives an empty catalogue and the same
        // message.
        if (QByteArray(folder) == "only an index")
            WriteBytes(QDir(DataDirPath(app)).filePath("englist.dat"), " 1 \r\n");
        const StartupOutcome o = ReadStartupFiles(app);
        EXPECT_EQ(o.data.catalogue.size(), 0) << folder;
        EXPECT_EQ(o.data.categories, (QStringList{"A", "B"})) << folder;
        // ASSERT is used so that messages[0] exists for the checks below.
        ASSERT_EQ(titles(o), QStringList{"Engine Data"}) << folder;
        EXPECT_EQ(o.messages[0].style, 48);
        EXPECT_EQ(o.messages[0].text, NoEngineScriptsText(app));
        EXPECT_TRUE(o.messages[0].text.contains("'Update Engine Data Files' option from the File menu"));
    }
}

TEST_F(StartupFiles, DamagedFilesAreExplainedAndStartUpGoesOn)
{
    // Truncated user data, a category file without a second category, an
    // unreadable data folder: each gives one message; nothing is fatal.
    WriteBytes(QDir(app).filePath("userdata.kvx"), "Korvane Postrider User Information File\r\n");
    categories("cats\r\nOnly\r\nendcats\r\n");
    QDir(DataDirPath(app)).removeRecursively();
    // A plain file is put where the data folder should be, so the folder cannot be read as a
    // directory.
    WriteBytes(DataDirPath(app), "a file where the folder should be");
    const StartupOutcome o = ReadStartupFiles(app);
    EXPECT_EQ(titles(o), (QStringList{"User Data File", "Category File", "Engine Data"}));
    // The waits keep their defaults of 45 and 6, because the truncated user data file supplies
    // none.
    EXPECT_EQ(o.data.serverWaitSeconds, 45);
    EXPECT_EQ(o.data.feedbackWaitSeconds, 6);
    // The single category is kept even though the file is reported.
    EXPECT_EQ(o.data.categories, QStringList{"Only"});
    EXPECT_EQ(o.data.catalogue.size(), 0);
}

TEST_F(StartupFiles, CategoryFileProblemsAreExplained)
{
    scripts(1);
    const struct {
        const char *what;
        QByteArray bytes;
        int categories;
    } cases[] = {
        {"empty", "", 0},
        {"heading only", "Korvane\r\n", 0},
        {"binary", QByteArray("\0\x01\xff,\xfe\0", 6), 0},
        {"block never closed", "Korvane\r\ncats\r\nOnly\r\n", 1},
    };
    // Each case overwrites only the category file, so the one script still loads every time. The
    // unclosed block still yields its one category.
    for (const auto &c : cases) {
        WriteBytes(QDir(app).filePath("wizdata.kvx"), c.bytes);
        const StartupOutcome o = ReadStartupFiles(app);
        EXPECT_EQ(titles(o), QStringList{"Category File"}) << c.what;
        EXPECT_EQ(o.data.categories.size(), c.categories) << c.what;
        EXPECT_EQ(o.data.catalogue.size(), 1) << c.what;
    }
}

// Both bad scripts are named in a single message, each as "file: reason", and the two good scripts
// are still catalogued.
TEST_F(StartupFiles, SkippedScriptsAreNamedInOneMessage)
{
    categories("cats\r\nA\r\nB\r\nendcats\r\n");
    scripts(2);
    WriteBytes(QDir(DataDirPath(app)).filePath("broken.edt"), QByteArray("\0\0\0\0binary", 10));
    WriteBytes(QDir(DataDirPath(app)).filePath("cut.edt"), "one line\r\n");
    const StartupOutcome o = ReadStartupFiles(app);
    ASSERT_EQ(o.messages.size(), 1);
    EXPECT_EQ(o.messages[0].title, QStringLiteral("Engine Scripts Skipped"));
    EXPECT_TRUE(o.messages[0].text.contains("broken.edt: ")) << o.messages[0].text.toStdString();
    EXPECT_TRUE(o.messages[0].text.contains("cut.edt: "));
    EXPECT_EQ(o.data.catalogue.size(), 2);
}

// SetUp writes only the user data file, so the category file is the one reported missing until it
// is written.
TEST_F(StartupFiles, MissingStartupFilesAreNamed)
{
    EXPECT_EQ(MissingStartupFiles(app), QStringList{"wizdata.kvx"});
    categories("cats\r\nA\r\nendcats\r\n");
    EXPECT_TRUE(MissingStartupFiles(app).isEmpty());
}

TEST_F(StartupFiles, NamedPipesNeverHoldStartUp)
{
    // A pipe with no writer blocks whoever opens it for reading: as the user
    // data file and as a script it is reported or skipped instead.
    categories("cats\r\nA\r\nB\r\nendcats\r\n");
    scripts(1);
    QFile::remove(QDir(app).filePath("userdata.kvx"));
    // mkfifo replaces the user data file with a named pipe that has no writer. Opening it for
    // reading would block, so it must be reported instead.
    ASSERT_EQ(mkfifo(QFile::encodeName(QDir(app).filePath("userdata.kvx")).constData(), 0600), 0);
    ASSERT_EQ(mkfifo(QFile::encodeName(QDir(DataDirPath(app)).filePath("pipe.edt")).constData(), 0600), 0);
    const StartupOutcome o = ReadStartupFiles(app);
    EXPECT_EQ(titles(o), (QStringList{"User Data File", "Engine Scripts Skipped"}));
    EXPECT_TRUE(o.messages[0].text.contains("it is not a regular file")) << o.messages[0].text.toStdString();
    EXPECT_TRUE(o.messages[1].text.contains("pipe.edt: "));
    EXPECT_EQ(o.data.catalogue.size(), 1);
}

// The message names only the values after the cut. Cut after the address, both waits are named.
// Cut after the server wait of 90, only the feedback wait is named.
TEST_F(StartupFiles, AShortUserDataFileNamesOnlyWhatIsMissing)
{
    categories("cats\r\nA\r\nB\r\nendcats\r\n");
    scripts(1);
    const struct {
        const char *what;
        QByteArray bytes;
        const char *usual;
    } cases[] = {
        {"cut after the address", "head\r\nby\r\nme@x.example\r\n",
         "the server may take 45 seconds to respond and feedback screens show for 6 seconds."},
        {"cut after the server wait", "head\r\nby\r\nme@x.example\r\nhost\r\n90\r\n", "feedback screens show for 6 seconds."},
        {"only a heading", "head\r\n",
         "the e-mail address is left empty, the server may take 45 seconds to respond and feedback screens show for 6 seconds."},
    };
    for (const auto &c : cases) {
        WriteBytes(QDir(app).filePath("userdata.kvx"), c.bytes);
        const StartupOutcome o = ReadStartupFiles(app);
        ASSERT_EQ(titles(o), QStringList{"User Data File"}) << c.what;
        EXPECT_TRUE(o.messages[0].text.contains(QStringLiteral("their usual values: ") + c.usual))
            << c.what << ": " << o.messages[0].text.toStdString();
    }
}

// The eleven-digit script count and the 21-digit server wait are both reported. The server wait
// falls back to 45.
TEST_F(StartupFiles, NumbersOutOfRangeAreDamage)
{
    scripts(1);
    categories("cats\r\nA\r\nB\r\nendcats\r\negr12345678901\r\n");
    WriteBytes(QDir(app).filePath("userdata.kvx"), "head\r\nby\r\nme@x.example\r\nhost\r\n123456789012345678901\r\n6\r\nend\r\n");
    const StartupOutcome o = ReadStartupFiles(app);
    EXPECT_EQ(titles(o), (QStringList{"User Data File", "Category File"}));
    EXPECT_TRUE(o.messages[0].text.contains("is damaged"));
    EXPECT_TRUE(o.messages[1].text.contains("its count of scripts is out of range"));
    EXPECT_EQ(o.data.serverWaitSeconds, 45);
}

// The message that says why no engine is listed names the real cause: a
// folder of scripts whose index cannot be written is not a folder without
// scripts.
TEST_F(StartupFiles, NoEnginesNamesTheRealCause)
{
    categories("cats\r\nA\r\nB\r\nendcats\r\n");
    const QString data = QDir::toNativeSeparators(DataDirPath(app));
    const QString noScripts = QStringLiteral("holds no engine scripts");
    // Joins every message text, so a cause is found whichever message holds it.
    const auto shown = [](const StartupOutcome &o) {
        QStringList texts;
        for (const StartupMessage &m : o.messages)
            texts << m.text;
        return texts.join('\n');
    };
    const struct {
        const char *name;
        std::function<void()> prepare;
        QString cause; // empty: engines are listed
    } cases[] = {
        {"three scripts", [&] { scripts(3); }, QString()},
        {"no files", [] {}, noScripts},
        {"no scripts", [&] { WriteBytes(QDir(data).filePath("notes.txt"), "x"); }, noScripts},
        {"only bad scripts", [&] { WriteBytes(QDir(data).filePath("bad.edt"), "x"); },
         "bad.edt: it ends before the engine's name and type"},
        {"index not writable", [&] {
             scripts(3);
             WriteBytes(QDir(data).filePath("englist.dat"), "old");
             // Leaves the index readable but not writable by its owner, so rebuilding it fails
             // even though three scripts are present.
             QFile::setPermissions(QDir(data).filePath("englist.dat"), QFileDevice::ReadOwner);
         },
         "The engine index could not be rebuilt: englist.dat could not be written (the file is marked read-only)"},
    };
    for (const auto &c : cases) {
        QDir(data).removeRecursively();
        QDir().mkpath(data);
        c.prepare();
        const StartupOutcome o = ReadStartupFiles(app);
        const QString text = shown(o);
        // The catalogue is empty exactly in the cases that expect a cause.
        EXPECT_EQ(o.data.catalogue.isEmpty(), !c.cause.isEmpty()) << c.name;
        if (!c.cause.isEmpty()) {
            EXPECT_TRUE(text.contains(c.cause)) << c.name << ": " << text.toStdString();
        }
        // The no-scripts text must appear only in its own cases. For example, three scripts behind
        // an unwritable index must not be called a folder without scripts.
        if (c.cause != noScripts) {
            EXPECT_FALSE(text.contains(noScripts)) << c.name << ": " << text.toStdString();
        }
    }
    // A file size limit smaller than the index: the write's own error.
    QDir(data).removeRecursively();
    QDir().mkpath(data);
    scripts(3);
    StartupOutcome o;
    {
        // The write failure lasts only for this scope, so the outcome is copied out before the
        // scope ends.
        ScopedWriteFailure limit(16);
        o = ReadStartupFiles(app);
    }
    EXPECT_TRUE(shown(o).contains("englist.dat could not be written (File too large)")) << shown(o).toStdString();
    EXPECT_FALSE(shown(o).contains(noScripts));
    // No englist.dat remains after the failed write, and no other file whose name starts with
    // englist.dat, hidden files included.
    EXPECT_EQ(QDir(data).entryList({"englist.dat*"}, QDir::Files | QDir::Hidden), QStringList());
}
