/*
 * Exercises the readers and writers for the program's data files: the user data file, the category
 * file, the engine index rebuilt from script files, single script reads and the manual engine
 * list. Most tests work in a fresh temporary program folder whose data folder the fixture creates.
 * Each test writes bytes or calls a writer, then reads back through the matching loader and
 * compares fields, statuses and skipped-file reports. Hostile or broken input (overflowing
 * numbers, binary bytes, control characters, links, pipes, outside paths, non-web addresses) is
 * checked to be reported or left out rather than read.
 */
#include "catalogue/datafiles.h"
#include "state/textfile.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <sys/stat.h>
#include "gtest_qt.h"
#include "writefault.h"

#include <gtest/gtest.h>

namespace {
// Uses ASSERT_TRUE, so a failed open returns from this helper only and the calling test goes on.
// That is why it returns void, which gtest requires for fatal assertions.
void WriteBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << path.toStdString();
    f.write(bytes);
}

// A file that cannot be opened reads as an empty array, so a missing file compares equal to empty
// bytes instead of failing here.
QByteArray ReadBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// name and type are written after 5-character labels; a name item given
// in quotes is written as one quoted item, label included.
QByteArray Script(const QByteArray &name, const QByteArray &type)
{
    // A name starting with a quote has its quote moved in front of the label, so the whole
    // "Name:..." line is one quoted item. For example, "\"A, B\"" becomes "\"Name:A, B\"".
    const QByteArray nameItem = name.startsWith('"') ? "\"Name:" + name.mid(1) : "Name:" + name;
    // Lines are joined with CRLF: header, version, name, type, a notes line, then engine and field
    // sections ending in [EOF].
    return "Korvane engine script\r\nversion 2\r\n" + nameItem + "\r\nType:" + type
        + "\r\nnotes\r\n[ENGINE INFO]\r\ninfo\r\nURL=http://example.test/add\r\nMETHOD=POST\r\n[FIELD INFO]\r\n"
          "text,url,%URL%\r\n[EOF]\r\n";
}

// Each test gets its own temporary program folder, which is removed when the fixture is destroyed,
// so no test sees another's files.
struct AppDirFixture : ::testing::Test {
    QTemporaryDir tmp;
    QString app;
    QString data;
    void SetUp() override
    {
        app = tmp.path();
        // The data folder path comes from DataDirPath and is created at once, so tests can write
        // scripts into it without checking first.
        data = DataDirPath(app);
        QDir().mkpath(data);
    }
    QString dataFile(const QString &name) const { return QDir(data).filePath(name); }
};
} // namespace

using UserDataFile = AppDirFixture;

// The file is compared byte for byte at both ends, so the CRLF line ends and the fixed first and
// last lines are part of what is checked.
TEST_F(UserDataFile, WrittenFileReadsBack)
{
    ASSERT_TRUE(WriteUserDataFile(app, QStringLiteral("Created using Korvane Postrider V2.01d"),
                                  QStringLiteral("me@site.example"), QStringLiteral("45"), QStringLiteral("6")));
    const QByteArray bytes = ReadBytes(QDir(app).filePath(QStringLiteral("userdata.kvx")));
    EXPECT_TRUE(bytes.startsWith("Korvane Postrider User Information File\r\nCreated using Korvane Postrider V2.01d\r\nme@site.example\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n45\r\n6\r\nEnd Of User Data File\r\n"));
    UserData u;
    EXPECT_EQ(ReadUserDataFile(app, u), ReadStatus::Ok);
    EXPECT_EQ(u.email, QStringLiteral("me@site.example"));
    EXPECT_EQ(u.serverWaitSeconds, 45);
    EXPECT_EQ(u.feedbackWaitSeconds, 6);
}

// The cases trace rounding of each wait to the nearest even whole number: 44.5 gives 44, 6.5 gives
// 6, 45.5 gives 46 and 7.5 gives 8. The addresses hold a leading quote, an inner quote and a
// leading blank, and each must read back unchanged.
TEST_F(UserDataFile, AddressesReadBackWholeAndWaitsRoundHalvesToEven)
{
    const struct {
        const char *email;
        const char *server;
        const char *feedback;
        int serverSeconds;
        int feedbackSeconds;
    } cases[] = {
        {"\"q@example.org", "45", "6", 45, 6},
        {"a\"b@example.org", "44.5", "6.5", 44, 6},
        {" lead@example.org", "45.5", "7.5", 46, 8},
    };
    // Every case rewrites the same userdata file, so each read sees only the bytes of its own
    // round.
    for (const auto &c : cases) {
        ASSERT_TRUE(WriteUserDataFile(app, QStringLiteral("Created"), QString::fromUtf8(c.email),
                                      QString::fromUtf8(c.server), QString::fromUtf8(c.feedback)));
        UserData u;
        EXPECT_EQ(ReadUserDataFile(app, u), ReadStatus::Ok) << c.email;
        EXPECT_EQ(u.email, QString::fromUtf8(c.email));
        EXPECT_EQ(u.serverWaitSeconds, c.serverSeconds) << c.email;
        EXPECT_EQ(u.feedbackWaitSeconds, c.feedbackSeconds) << c.email;
    }
}

// Each creator text holds a lone CR, a comma or embedded line breaks. The items after it must
// still land in the right fields.
TEST_F(UserDataFile, ACreatorLineWithCommasOrLineBreaksStillReadsBack)
{
    // Found by fuzzing: an unquoted second line holding a line break moved
    // every item after it.
    for (const char *createdBy : {"\r", "Created, by", "Created\r\nby\nhand"}) {
        ASSERT_TRUE(WriteUserDataFile(app, QString::fromUtf8(createdBy), QStringLiteral("me@site.example"),
                                      QStringLiteral("30"), QStringLiteral("7")));
        UserData u;
        EXPECT_EQ(ReadUserDataFile(app, u), ReadStatus::Ok) << createdBy;
        EXPECT_EQ(u.email, QStringLiteral("me@site.example"));
        EXPECT_EQ(u.serverWaitSeconds, 30);
        EXPECT_EQ(u.feedbackWaitSeconds, 7);
    }
}

TEST_F(UserDataFile, WaitsTooLargeForAWholeNumberAreDamage)
{
    // Built as a digit string, so its size alone pushes it past any int.
    const QByteArray huge = "1" + QByteArray(400, '0'); // beyond a double: infinite
    // The two 14-digit values are beyond the int range in either sign. Each of the three must give
    // Damaged, not a clipped wait.
    for (const QByteArray &wait : {QByteArray("99999999999999"), QByteArray("-99999999999999"), huge}) {
        // The file's fifth line is the server wait (45) and its sixth is the tested feedback wait.
        WriteBytes(QDir(app).filePath(QStringLiteral("userdata.kvx")),
                   QByteArray("head\r\nby\r\nme@x.example\r\nhost\r\n45\r\n") + wait + "\r\nend\r\n");
        UserData u;
        EXPECT_EQ(ReadUserDataFile(app, u), ReadStatus::Damaged) << wait.left(20).toStdString();
        // The refused value must not replace the 6 the read leaves in place.
        EXPECT_EQ(u.feedbackWaitSeconds, 6);
    }
}

// The cases show how far a cut file gets. Fields read before the cut are kept (the address, or a
// server wait of 90), while later ones keep their starting values such as 45, and the status is
// Short. Binary bytes give Damaged with nothing taken.
TEST_F(UserDataFile, BadFilesAreReportedNotFatal)
{
    const struct {
        const char *what;
        QByteArray bytes;
        ReadStatus status;
        const char *email;
        int server;
    } cases[] = {
        {"empty", "", ReadStatus::Short, "", 45},
        {"cut after the address", "head\r\nby\r\nme@x.example\r\n", ReadStatus::Short, "me@x.example", 45},
        {"cut after the server wait", "head\r\nby\r\nme@x.example\r\nhost\r\n90\r\n", ReadStatus::Short, "me@x.example", 90},
        {"binary", QByteArray("\x00\x01\xff\xfe\x00", 5), ReadStatus::Damaged, "", 45},
    };
    for (const auto &c : cases) {
        WriteBytes(QDir(app).filePath(QStringLiteral("userdata.kvx")), c.bytes);
        UserData u;
        EXPECT_EQ(ReadUserDataFile(app, u), c.status) << c.what;
        EXPECT_EQ(u.email, QString::fromLatin1(c.email)) << c.what;
        EXPECT_EQ(u.serverWaitSeconds, c.server) << c.what;
    }
    // With the file gone, the status becomes Missing, which is told apart from Short and Damaged.
    QFile::remove(QDir(app).filePath(QStringLiteral("userdata.kvx")));
    UserData u;
    EXPECT_EQ(ReadUserDataFile(app, u), ReadStatus::Missing);
}

TEST(CategoryFile, CountsOutOfRangeAndListsWithoutEnd)
{
    CategoryFile c;
    // The count follows a three-letter "egr" label. An 11-digit count overflows int and makes the
    // whole file Damaged, while "egr57" is read as 57.
    EXPECT_EQ(ParseCategoryBytes("h\r\ncats\r\nA\r\nB\r\nendcats\r\negr12345678901\r\n", c), ReadStatus::Damaged);
    EXPECT_EQ(ParseCategoryBytes("h\r\ncats\r\nA\r\nB\r\nendcats\r\negr57\r\n", c), ReadStatus::Ok);
    EXPECT_EQ(c.expectedScriptCount, 57);
    // A quote left open before the block swallows it: not a category file.
    EXPECT_EQ(ParseCategoryBytes("\"h\r\ncats\r\nA\r\nB\r\nendcats\r\n", c), ReadStatus::Short);

    // Each category line is followed by an empty line and a blank-only line. The expected size and
    // last name show that these lines are not counted as categories.
    QByteArray many = "h\r\ncats\r\n";
    for (int i = 0; i < kMaxListedItems + 5; ++i)
        many += "Cat " + QByteArray::number(i) + "\r\n\r\n \r\n";
    many += "endcats\r\n";
    EXPECT_EQ(ParseCategoryBytes(many, c), ReadStatus::Ok);
    // The list stops at kMaxListedItems and sets cut, keeping the first names in file order, so
    // the last kept one is "Cat" with number kMaxListedItems - 1.
    EXPECT_EQ(c.categories.size(), kMaxListedItems);
    EXPECT_TRUE(c.cut);
    EXPECT_EQ(c.categories.last(), QStringLiteral("Cat %1").arg(kMaxListedItems - 1));
}

TEST(CategoryFile, BlockCountAndFlags)
{
    // After the block, "egr75" gives the count, "ad2" sets the after-run flag, and "Ad1" is not
    // taken as the during-run flag.
    const CategoryFile c = ParseCategoryText(
        QStringLiteral("Korvane categories\r\ncats\r\nBusiness\r\nArts\r\nendcats\r\negr75\r\nad2\r\nAd1\r\n"));
    EXPECT_EQ(c.categories, (QStringList{"Business", "Arts"}));
    EXPECT_EQ(c.expectedScriptCount, 75);
    EXPECT_FALSE(c.sponsorPageDuringRun); // compared exactly: "Ad1" is not "ad1"
    EXPECT_TRUE(c.sponsorPageAfterRun);

    // Without "endcats" the block takes every remaining line, and with no "egr" line the expected
    // count stays 0.
    const CategoryFile open = ParseCategoryText(QStringLiteral("h\r\ncats\r\nOne\r\nTwo, Three\r\n"));
    // A name holding a comma reads as two names; the block runs to the end.
    EXPECT_EQ(open.categories, (QStringList{"One", "Two", "Three"}));
    EXPECT_EQ(open.expectedScriptCount, 0);
}

using EngineIndex = AppDirFixture;

TEST_F(EngineIndex, RebuiltFromScriptsInFileNameOrder)
{
    // The stale index is written first to show that a rebuild replaces it entirely instead of
    // appending.
    WriteBytes(dataFile(QStringLiteral("englist.dat")), "old\r\n");
    WriteBytes(dataFile(QStringLiteral("zeta.edt")), Script("Zeta Search", "SPIDER"));
    WriteBytes(dataFile(QStringLiteral("Alpha.edt")), Script("Alpha Links", "FFA"));
    WriteBytes(dataFile(QStringLiteral("mid.edt")), Script("Mid Dir", "DIRECTORY"));
    const IndexResult r = RebuildEngineIndex(app);
    ASSERT_TRUE(r.written) << r.error.toStdString();
    EXPECT_TRUE(r.skipped.isEmpty());
    const QString sep = QDir::separator();
    // Each row is type, name, full script path. The rows come in file-name order: "Alpha.edt",
    // "mid.edt", "zeta.edt". The header's leading count is compared as written here, not worked
    // out by this test.
    const QByteArray expected = " 5 \r\n"
                                "FFA,Alpha Links," + (data + sep + "Alpha.edt").toUtf8() + "\r\n"
                                "DIRECTORY,Mid Dir," + (data + sep + "mid.edt").toUtf8() + "\r\n"
                                "SPIDER,Zeta Search," + (data + sep + "zeta.edt").toUtf8() + "\r\n";
    EXPECT_EQ(ReadBytes(dataFile(QStringLiteral("englist.dat"))), expected);

    EngineCatalogue cat;
    ASSERT_TRUE(LoadEngineIndex(app, cat));
    ASSERT_EQ(cat.size(), 3);
    // The first and last rows take their file from the loaded row, so only the middle row's path
    // is checked exactly.
    EXPECT_EQ(cat[0], (EngineRow{"Alpha Links", "FFA", cat[0].file}));
    EXPECT_EQ(cat[1], (EngineRow{"Mid Dir", "DIRECTORY", data + sep + "mid.edt"}));
    EXPECT_EQ(cat[2], (EngineRow{"Zeta Search", "SPIDER", cat[2].file}));
}

TEST_F(EngineIndex, BadScriptsAreSkippedAndNamed)
{
    WriteBytes(dataFile(QStringLiteral("good.edt")), Script("Good One", "NEW"));
    WriteBytes(dataFile(QStringLiteral("upper.EDT")), Script("Upper Case", "NEW"));
    // Refused for different reasons: too few lines, a third line shorter than the five-character
    // label, binary bytes repeated 50 times, and an empty file.
    WriteBytes(dataFile(QStringLiteral("short.edt")), "only\r\ntwo\r\n");
    WriteBytes(dataFile(QStringLiteral("tiny.edt")), "a\r\nb\r\nNm\r\nType:FFA\r\n");
    WriteBytes(dataFile(QStringLiteral("garbage.edt")), QByteArray("\x7f" "ELF\x02\x01\x00\x00\x00\x00\xff\xfe", 12).repeated(50));
    WriteBytes(dataFile(QStringLiteral("empty.edt")), "");
    // A 10 MB script of a single endless line.
    WriteBytes(dataFile(QStringLiteral("huge.edt")), QByteArray(10 * 1024 * 1024, 'x'));
    // A script readable only as a folder: cannot be opened as a file.
    QDir().mkpath(dataFile(QStringLiteral("folder.edt")));

    const IndexResult r = RebuildEngineIndex(app);
    ASSERT_TRUE(r.written);
    QStringList skipped;
    for (const SkippedScript &s : r.skipped) {
        skipped << s.fileName;
        EXPECT_FALSE(s.reason.isEmpty());
    }
    // The skipped names come in file-name order. "upper.EDT" and the folder "folder.edt" appear
    // neither here nor in the catalogue, so neither is listed as a script at all.
    EXPECT_EQ(skipped, (QStringList{"empty.edt", "garbage.edt", "huge.edt", "short.edt", "tiny.edt"}));
    EngineCatalogue cat;
    ASSERT_TRUE(LoadEngineIndex(app, cat));
    ASSERT_EQ(cat.size(), 1);
    EXPECT_EQ(cat[0].name, QStringLiteral("Good One"));
}

// A large folder's scripts are read two halves at once: the rows and the
// skipped scripts still come in file-name order, bad ones in either half.
TEST_F(EngineIndex, ALargeFolderKeepsItsOrder)
{
    // The 1500 names are zero-padded to four digits, so file-name order matches numeric order,
    // from s0000 to s1499.
    const int count = 1500;
    QStringList expectedNames, expectedSkipped;
    for (int n = 0; n < count; ++n) {
        const QString file = QStringLiteral("s%1.edt").arg(n, 4, 10, QLatin1Char('0'));
        // Files 7 and 1400 are made unusable so that one bad script falls in each half of the
        // folder.
        if (n == 7 || n == 1400) {
            WriteBytes(dataFile(file), "only\r\ntwo\r\n");
            expectedSkipped << file;
            continue;
        }
        const QString name = QStringLiteral("Engine %1").arg(n);
        WriteBytes(dataFile(file), Script(name.toUtf8().constData(), "SPIDER"));
        expectedNames << name;
    }
    EngineCatalogue cat;
    // Calls the reader without writing the index, so the order is checked on the rows in memory.
    const IndexResult r = ReadEngineIndexFromScripts(app, cat);
    QStringList names, skipped;
    for (const EngineRow &row : cat)
        names << row.name;
    for (const SkippedScript &s : r.skipped)
        skipped << s.fileName;
    EXPECT_EQ(names, expectedNames);
    EXPECT_EQ(skipped, expectedSkipped);
    ASSERT_FALSE(cat.isEmpty());
    // The final file confirms that the last script was not dropped when the two halves were
    // joined.
    EXPECT_TRUE(cat.last().file.endsWith(QStringLiteral("s1499.edt")));
}

// What the index read whole is handed on, so that a run need not read it
// again: only usable scripts, and only those shorter than the part read.
TEST_F(EngineIndex, ScriptsReadWholeAreHandedOn)
{
    const QByteArray small = Script("Small", "SPIDER");
    QByteArray large = Script("Large", "SPIDER");
    // Pads the script past 100 KB with one long line, so it is still a usable script but too long
    // to be handed on whole.
    large += QByteArray(100 * 1024, 'x') + "\r\n";
    WriteBytes(dataFile(QStringLiteral("small.edt")), small);
    WriteBytes(dataFile(QStringLiteral("large.edt")), large);
    WriteBytes(dataFile(QStringLiteral("short.edt")), "only\r\ntwo\r\n");
    EngineCatalogue cat;
    ScriptBytes whole;
    ReadEngineIndexFromScripts(app, cat, &whole);
    ASSERT_EQ(cat.size(), 2);
    // Only the small script is handed on: "large.edt" is indexed but too long, and "short.edt" is
    // not usable.
    EXPECT_EQ(whole.size(), 1u);
    ASSERT_EQ(whole.count(dataFile(QStringLiteral("small.edt"))), 1u);
    EXPECT_EQ(whole.at(dataFile(QStringLiteral("small.edt"))), small);
}

TEST_F(EngineIndex, CommasAndQuotesInNamesReadBackWhole)
{
    // The quoted name has a comma and doubled quotes. After the index round trip, the quotes
    // around it are gone and each doubled quote reads as one.
    WriteBytes(dataFile(QStringLiteral("a.edt")), Script("\"Links, Links \"\"and\"\" More\"", "FFA"));
    WriteBytes(dataFile(QStringLiteral("b.edt")), Script("Plain", "SPIDER"));
    ASSERT_TRUE(RebuildEngineIndex(app).written);
    EngineCatalogue cat;
    ASSERT_TRUE(LoadEngineIndex(app, cat));
    ASSERT_EQ(cat.size(), 2);
    ASSERT_EQ(cat.size(), 2);
    EXPECT_EQ(cat[0].name, QStringLiteral("Links, Links \"and\" More"));
    EXPECT_EQ(cat[1].name, QStringLiteral("Plain"));
    EXPECT_EQ(cat[1].type, QStringLiteral("SPIDER"));
}

TEST_F(EngineIndex, EmptyOrUnreadableDataDirectory)
{
    // An empty data folder still counts as listed, but with no scripts no index is written.
    IndexResult r = RebuildEngineIndex(app);
    EXPECT_TRUE(r.listed);
    EXPECT_EQ(r.fileCount, 0);
    EXPECT_FALSE(r.written);

    // No "data" folder at all: it cannot be listed.
    QDir(data).removeRecursively();
    r = RebuildEngineIndex(app);
    EXPECT_FALSE(r.listed);
    EXPECT_EQ(r.error, QStringLiteral("the folder does not exist"));

    // "data" being a plain file: the folder cannot be listed.
    QDir(data).removeRecursively();
    // A plain file now stands where the folder should be, so listing fails with some error text.
    WriteBytes(data, "not a folder");
    r = RebuildEngineIndex(app);
    EXPECT_FALSE(r.listed);
    EXPECT_FALSE(r.error.isEmpty());
}

TEST_F(EngineIndex, ItemsAreQuotedOnlyWhereTheyMustBeToReadBackWhole)
{
    // A blank after the five-character prefix stays part of the name or the
    // type (a type of " Wizard Engine Data File" was found by fuzzing).
    const QString sep = QDir::separator();
    const QByteArray path = (data + sep + "a.edt").toUtf8();
    const struct {
        const char *name;
        const char *type;
        QByteArray line;
    } cases[] = {
        {"Plain Name", "FFA", "FFA,Plain Name," + path},
        {" Leading Blank", "FFA", "FFA,\" Leading Blank\"," + path},
        {"Wizard", " Wizard Engine Data File", "\" Wizard Engine Data File\",Wizard," + path},
        {"Trailing ", "NEW ", "NEW ,Trailing ," + path},
    };
    for (const auto &c : cases) {
        // Removing the old index makes sure the bytes compared below come from this round's
        // rebuild.
        QFile::remove(dataFile(QStringLiteral("englist.dat")));
        WriteBytes(dataFile(QStringLiteral("a.edt")), Script(c.name, c.type));
        ASSERT_TRUE(RebuildEngineIndex(app).written);
        EXPECT_EQ(ReadBytes(dataFile(QStringLiteral("englist.dat"))), " 2 \r\n" + c.line + "\r\n");
        EngineCatalogue cat;
        ASSERT_TRUE(LoadEngineIndex(app, cat));
        ASSERT_EQ(cat.size(), 1);
        EXPECT_EQ(cat[0], (EngineRow{c.name, c.type, QString::fromUtf8(path)})) << c.name;
    }
}

TEST_F(EngineIndex, AScriptCannotWriteItsOwnLinesIntoTheIndex)
{
    // A quoted name holding a line break would otherwise add an engine line
    // of its own, naming any file on the disk.
    WriteBytes(dataFile(QStringLiteral("evil.edt")), Script("\"Evil\r\nSPIDER,Steal Engine,/etc/passwd\"", "FFA"));
    // The type holds the control byte 0x01, which is refused just like a line break.
    WriteBytes(dataFile(QStringLiteral("tab.edt")), Script("Tab", "FF\x01" "A"));
    WriteBytes(dataFile(QStringLiteral("good.edt")), Script("Good One", "NEW"));
    const IndexResult r = RebuildEngineIndex(app);
    ASSERT_TRUE(r.written);
    ASSERT_EQ(r.skipped.size(), 2);
    EXPECT_EQ(r.skipped[0].fileName, QStringLiteral("evil.edt"));
    EXPECT_EQ(r.skipped[0].reason, QStringLiteral("its name or type holds a line break or another control character"));
    EXPECT_EQ(r.skipped[1].fileName, QStringLiteral("tab.edt"));
    EXPECT_FALSE(ReadBytes(dataFile(QStringLiteral("englist.dat"))).contains("Steal"));
    EngineCatalogue cat;
    ASSERT_TRUE(LoadEngineIndex(app, cat));
    ASSERT_EQ(cat.size(), 1);
    EXPECT_EQ(cat[0].name, QStringLiteral("Good One"));
}

TEST_F(EngineIndex, LinesNamingFilesOutsideTheDataFolderAreSkipped)
{
    const QString sep = QDir::separator();
    const QByteArray inside = (data + sep + "good.edt").toUtf8();
    // Six of the seven rows name a path outside the data folder, a subfolder, a ".sav" file, a
    // relative name, or a bare ".edt" name. Only the last row is kept on load.
    WriteBytes(dataFile(QStringLiteral("englist.dat")),
               " 9 \r\n"
               "SPIDER,Steal Engine,/etc/passwd\r\n"
               "SPIDER,Dot Dot," + (data + sep + ".." + sep + "userdata.kvx").toUtf8() + "\r\n"
               "SPIDER,Sub Folder," + (data + sep + "sub" + sep + "x.edt").toUtf8() + "\r\n"
               "SPIDER,Session," + (data + sep + "mysite.sav").toUtf8() + "\r\n"
               "SPIDER,Relative,good.edt\r\n"
               "SPIDER,Bare Extension," + (data + sep + ".edt").toUtf8() + "\r\n"
               "NEW,Good One," + inside + "\r\n");
    EngineCatalogue cat;
    ASSERT_TRUE(LoadEngineIndex(app, cat));
    ASSERT_EQ(cat.size(), 1);
    EXPECT_EQ(cat[0], (EngineRow{"Good One", "NEW", QString::fromUtf8(inside)}));
    // IsEngineScriptPath gives the same verdict as the loader: the data-folder script passes and
    // the outside path does not.
    EXPECT_TRUE(IsEngineScriptPath(app, QString::fromUtf8(inside)));
    EXPECT_FALSE(IsEngineScriptPath(app, QStringLiteral("/etc/passwd")));
}

TEST_F(EngineIndex, ScriptsAreReadOnlyWhenTheyAreRegularFilesOfScriptSize)
{
    WriteBytes(dataFile(QStringLiteral("good.edt")), Script("Good One", "NEW"));
    // A named pipe has a script's extension but is not a regular file, so the rebuild must skip it
    // rather than block reading from it.
    ASSERT_EQ(mkfifo(QFile::encodeName(dataFile(QStringLiteral("pipe.edt"))).constData(), 0600), 0);
    const IndexResult r = RebuildEngineIndex(app);
    ASSERT_EQ(r.skipped.size(), 1);
    EXPECT_EQ(r.skipped[0].fileName, QStringLiteral("pipe.edt"));

    QByteArray bytes;
    QString error;
    EXPECT_TRUE(ReadScriptFile(dataFile(QStringLiteral("good.edt")), bytes, &error));
    // A huge file is refused after reading only a little more than a script's
    // largest size (the file is sparse: this costs no disk).
    QFile big(dataFile(QStringLiteral("big.edt")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Resizing sets a 100 MB length without writing data. The read must stop after a little over
    // the 1024 KB limit and leave the output empty.
    ASSERT_TRUE(big.resize(100LL * 1024 * 1024));
    big.close();
    EXPECT_FALSE(ReadScriptFile(big.fileName(), bytes, &error));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(error, QStringLiteral("it is larger than 1024 KB"));
}

// A script that is a symbolic link to a file outside the program folder
// (a private key, say) looks like a script by its name and lies in the data
// folder by the text of its path: it is still skipped and named, never
// indexed, and never read for posting or sending.
TEST_F(EngineIndex, ALinkToAFileOutsideIsSkippedAndNeverRead)
{
    QTemporaryDir outside;
    const QString secret = QDir(outside.path()).filePath(QStringLiteral("id_key"));
    WriteBytes(secret, Script("Secret Key", "SPIDER"));
    WriteBytes(dataFile(QStringLiteral("good.edt")), Script("Good One", "NEW"));
    // One link points outside the program folder and the other at a real script inside the data
    // folder. Both must be skipped for the same reason.
    ASSERT_TRUE(QFile::link(secret, dataFile(QStringLiteral("key.edt"))));
    ASSERT_TRUE(QFile::link(dataFile(QStringLiteral("good.edt")), dataFile(QStringLiteral("twin.edt"))));

    const IndexResult r = RebuildEngineIndex(app);
    ASSERT_TRUE(r.written);
    QStringList skipped;
    for (const SkippedScript &s : r.skipped) {
        skipped << s.fileName;
        EXPECT_EQ(s.reason, QStringLiteral("it is a symbolic link, not a file of its own"));
    }
    EXPECT_EQ(skipped, (QStringList{"key.edt", "twin.edt"}));
    EngineCatalogue cat;
    ASSERT_TRUE(LoadEngineIndex(app, cat));
    ASSERT_EQ(cat.size(), 1);
    EXPECT_EQ(cat[0].name, QStringLiteral("Good One"));

    // Read for posting or sending by its path: refused all the same.
    QByteArray bytes;
    QString error;
    const QString linkPath = dataFile(QStringLiteral("key.edt"));
    // The link passes the path-text check, which shows that the refusal below comes from the file
    // read itself.
    ASSERT_TRUE(IsEngineScriptPath(app, linkPath));
    EXPECT_FALSE(ReadScriptFile(linkPath, bytes, &error));
    EXPECT_TRUE(bytes.isEmpty());
    EXPECT_EQ(error, QStringLiteral("it is a symbolic link, not a file of its own"));
    // ReadListedFile with a 1024-byte limit refuses the link as well and leaves the output empty.
    EXPECT_FALSE(ReadListedFile(linkPath, 1024, bytes, &error));
    EXPECT_TRUE(bytes.isEmpty());
}

TEST_F(UserDataFile, AFailedWriteKeepsTheOldFile)
{
    // Writes a first file to be kept, captured as the bytes to compare after the failed write.
    ASSERT_TRUE(WriteUserDataFile(app, QStringLiteral("Created"), QStringLiteral("old@site.example"), QStringLiteral("45"),
                                  QStringLiteral("6")));
    const QByteArray before = ReadBytes(QDir(app).filePath(QStringLiteral("userdata.kvx")));
    QString error;
    {
        // The failure guard ends at the closing brace, so the later reads run normally.
        ScopedWriteFailure full;
        EXPECT_FALSE(WriteUserDataFile(app, QStringLiteral("Created"), QStringLiteral("new@site.example"),
                                       QStringLiteral("30"), QStringLiteral("5"), &error));
    }
    EXPECT_FALSE(error.isEmpty());
    // The old bytes are still there, so a failed write must not cut or replace the existing file.
    EXPECT_EQ(ReadBytes(QDir(app).filePath(QStringLiteral("userdata.kvx"))), before);
}

using ManualFile = AppDirFixture;

TEST_F(ManualFile, NamelessRecordsAreSkippedAndTheListIsCapped)
{
    // The 30000 commas make 30000 empty items, which is exactly 10000 nameless three-item records.
    // These are skipped, so "Engine 0" still starts a record and comes first.
    QByteArray bytes(30000, ',');
    for (int i = 0; i < kMaxListedItems + 3; ++i)
        bytes += "Engine " + QByteArray::number(i) + ",http://e.test/,d\r\n";
    WriteBytes(QDir(app).filePath(QStringLiteral("mansub.kvx")), bytes);
    ManualEngineList list;
    int count = 0;
    bool cut = false;
    const QStringList entries = FillManualEngineList(app, list, count, &cut);
    // Three records past the cap are written. The count stops at kMaxListedItems and cut is set.
    EXPECT_EQ(count, kMaxListedItems);
    EXPECT_TRUE(cut);
    EXPECT_EQ(entries.first(), QStringLiteral("Engine 0"));
}

TEST_F(ManualFile, CompleteRecordsAppendedEachTime)
{
    // Records are read as three items each (name, address, description), across line breaks. The
    // quoted description keeps its comma, and the blank line at the end adds no record.
    WriteBytes(QDir(app).filePath(QStringLiteral("mansub.kvx")),
               "Hand Dir\r\nhttp://hand.example/add\r\nNA\r\nPeople Pages\r\nhttp://people.example/\r\n\"Fill in, then press Add\"\r\n\r\n");
    ManualEngineList list;
    // Starts at -1 to show the call sets the count itself rather than adding to it.
    int count = -1;
    EXPECT_EQ(FillManualEngineList(app, list, count), (QStringList{"Hand Dir", "People Pages"}));
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list.value(1).description, QStringLiteral("Fill in, then press Add"));
    // A second fill appends to the list (now 4 entries) while the count reports only the 2 records
    // read this time. Index 2 is therefore the first record again.
    FillManualEngineList(app, list, count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(list.size(), 4);
    EXPECT_EQ(list.value(2).url, QStringLiteral("http://hand.example/add"));

    QFile::remove(QDir(app).filePath(QStringLiteral("mansub.kvx")));
    // With the file gone, nothing is added and the count is reset to 0.
    EXPECT_TRUE(FillManualEngineList(app, list, count).isEmpty());
    EXPECT_EQ(count, 0);
}

// A manual engine's address is loaded into a browser view as it stands:
// only web addresses are taken; a local folder, a "javascript:" address or
// anything else leaves its record out, named with the reason.
TEST_F(ManualFile, OnlyWebAddressesAreTaken)
{
    // Taken: http or https in any letter case, with a host and an optional leading blank. Refused:
    // file, javascript in any case or after blanks, data, ftp, about, a bare path, http with no
    // host, and an empty address.
    const struct {
        const char *address;
        bool taken;
    } cases[] = {
        {"http://hand.example/add", true},
        {"https://hand.example/add?a=1&b=two words", true},
        {"HTTP://upper.example/", true},
        {" http://blank.example/", true},
        {"file:///proc/self/cwd/", false},
        {"file:///C:\\\\Windows", false},
        {"javascript:fetch('file:///etc/passwd')", false},
        {"JavaScript:alert(1)", false},
        {"  javascript:alert(1)", false},
        {"data:text/html,<script>x()</script>", false},
        {"ftp://files.example/", false},
        {"about:blank", false},
        {"/etc/passwd", false},
        {"http:///no-host", false},
        {"", false},
    };
    QByteArray bytes;
    QStringList expected, refused;
    int i = 0;
    for (const auto &c : cases) {
        const QByteArray name = "Engine " + QByteArray::number(i++);
        // Each record quotes its name and address so that commas and spaces in the address stay in
        // one item.
        bytes += "\"" + name + "\",\"" + QByteArray(c.address) + "\",NA\r\n";
        // The address check is tested directly as well as through the list, so both must agree on
        // every case.
        EXPECT_EQ(IsManualEngineAddress(QString::fromUtf8(c.address)), c.taken) << c.address;
        (c.taken ? expected : refused) << QString::fromUtf8(name);
    }
    WriteBytes(QDir(app).filePath(QStringLiteral("mansub.kvx")), bytes);
    ManualEngineList list;
    int count = 0;
    QVector<SkippedManualEngine> skipped;
    // Passing null for the two middle outputs shows they are optional when only the skipped
    // records are wanted.
    FillManualEngineList(app, list, count, nullptr, nullptr, &skipped);
    QStringList names, skippedNames;
    for (const ManualEngine &m : list)
        names << m.name;
    for (const SkippedManualEngine &s : skipped) {
        skippedNames << s.name;
        EXPECT_EQ(s.reason, QStringLiteral("its address is not a web address (http or https)"));
    }
    EXPECT_EQ(names, expected);
    // The count includes only the records taken, never the refused ones, which are reported by
    // name in the same order as the file.
    EXPECT_EQ(count, expected.size());
    EXPECT_EQ(skippedNames, refused);
}
