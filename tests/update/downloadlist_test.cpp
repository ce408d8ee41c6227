// The download list: records and the check of the names it gives.
#include "catalogue/datafiles.h"
#include "update/downloadlist.h"
#include "update/enginedownload.h"

#include <gtest/gtest.h>

// Each case pairs a name with whether ScriptNameProblem must find nothing wrong with it; an empty
// problem text means accepted. A double dot inside a name passes, while ".." alone, a leading dot,
// either slash, a drive letter, a question mark, an upper-case or trailing extension and a
// 304-character name fail. The NUL case passes its length, 9, explicitly so the characters after
// the NUL stay in the name.
TEST(ScriptName, OnlyPlainNamesEndingEdtAreAccepted)
{
    struct Case {
        QString name;
        bool accepted;
    };
    const Case cases[] = {
        {"altavista.edt", true},
        {"Yahoo Search.edt", true},
        {"a..b.edt", true},
        {"", false},
        {"../evil.edt", false},
        {"..", false},
        {"sub/inner.edt", false},
        {"sub\\inner.edt", false},
        {"/etc/passwd.edt", false},
        {"C:evil.edt", false},
        {"C:\\Windows\\evil.edt", false},
        {QString::fromUtf8("nul\0x.edt", 9), false},
        {".hidden.edt", false},
        {"script.EDT", false},
        {"script.edt.txt", false},
        {".edt", false},
        {"what?.edt", false},
        {QString(300, QLatin1Char('a')) + ".edt", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(ScriptNameProblem(c.name).isEmpty(), c.accepted) << c.name.toStdString();
}

TEST(DownloadList, RecordsAreReadLineByLineAndUnsafeNamesNamed)
{
    // Five lines: a plain record, an empty line, a quoted record whose engine name holds a comma,
    // a record whose file name has a path, and a line with no second field. The empty line yields
    // nothing, the path record goes to refused rather than vanishing, and the lone file name also
    // stands as its engine name.
    const DownloadList list = ParseDownloadList(
        "one.edt,Engine One\r\n\r\n\"two.edt\",\"Engine, Two\"\r\n../up.edt,Up\r\nlone.edt\r\n");
    // Three scripts survive out of the five lines.
    ASSERT_EQ(list.scripts.size(), 3);
    EXPECT_EQ(list.scripts[0].fileName, "one.edt");
    EXPECT_EQ(list.scripts[0].engineName, "Engine One");
    EXPECT_EQ(list.scripts[1].engineName, "Engine, Two");
    EXPECT_EQ(list.scripts[2].fileName, "lone.edt");
    EXPECT_EQ(list.scripts[2].engineName, "lone.edt");
    ASSERT_EQ(list.refused.size(), 1);
    EXPECT_EQ(list.refused[0].name, "../up.edt");
    EXPECT_EQ(list.refused[0].reason, "the name holds a path separator");
}

// A long engine name refuses a sound file name; a long file name is named
// shortened, whatever else is wrong with its rest.
TEST(DownloadList, LongNamesAreRefusedAndNamedShortened)
{
    // The first record has a sound file name but a 300-character engine name. The second has 300
    // characters, then the separator, before x.edt.
    const QString longEngine = QStringLiteral("northern.edt,") + QString(300, QLatin1Char('N')) + QStringLiteral("\r\n");
    const QString longFile = QString(300, QLatin1Char('a')) + QStringLiteral("/x.edt,Far\r\n");
    const DownloadList list = ParseDownloadList(longEngine + longFile);
    EXPECT_TRUE(list.scripts.isEmpty());
    ASSERT_EQ(list.refused.size(), 2);
    EXPECT_EQ(list.refused[0].name, "northern.edt");
    EXPECT_EQ(list.refused[0].reason, "the engine's name is too long");
    // The refused name is cut to its first 256 characters, so only the run of 'a' shows. Its
    // reason still comes from the separator beyond the cut.
    EXPECT_EQ(list.refused[1].name, QString(256, QLatin1Char('a')));
    EXPECT_EQ(list.refused[1].reason, "the name holds a path separator");
}

// An answer that names no script is damaged, never an empty catalogue:
// taken as one, it would take every installed script away.
TEST(DownloadList, NoSoundRecordIsDamaged)
{
    // Each case is the served text and the damaged reason it must give. A body that is empty or
    // holds only blank lines names no script at all. A login page and a list whose only record is
    // refused have lines, but none that can be downloaded.
    const struct {
        const char *text;
        const char *damaged;
    } cases[] = {
        {"", "it names no engine script"},
        {"\r\n\r\n", "it names no engine script"},
        {"<html><head><title>Hotel WiFi - Log in</title></head>\r\n<body><form action=\"/login\">\r\n</form></body></html>\r\n",
         "it names no engine script that can be downloaded"},
        {"../up.edt,Up\r\n", "it names no engine script that can be downloaded"},
    };
    for (const auto &c : cases) {
        const DownloadList list = ParseDownloadList(QString::fromLatin1(c.text));
        EXPECT_TRUE(list.scripts.isEmpty()) << c.text;
        EXPECT_EQ(list.damaged, QString::fromLatin1(c.damaged)) << c.text;
    }
    // One downloadable record is enough to keep a list from being damaged, even beside a refused
    // one.
    EXPECT_TRUE(ParseDownloadList("one.edt,One\r\n../up.edt,Up\r\n").damaged.isEmpty());
}

TEST(DownloadList, AsManyRecordsAsACatalogueHoldsAndNoMore)
{
    QString text;
    // Exactly kMaxListedItems records are accepted in full. One record more turns the whole list
    // damaged, and the message gives the limit as 10000.
    for (int i = 0; i < kMaxListedItems; ++i)
        text += QStringLiteral("e%1.edt,Engine %1\r\n").arg(i);
    EXPECT_TRUE(ParseDownloadList(text).damaged.isEmpty());
    EXPECT_EQ(ParseDownloadList(text).scripts.size(), kMaxListedItems);
    text += QStringLiteral("one-more.edt,One More\r\n");
    EXPECT_EQ(ParseDownloadList(text).damaged, QStringLiteral("it names more than 10000 scripts"));
}

TEST(DownloadList, RefusedNamesAreNamedUpToFifteenAndCounted)
{
    UpdateOutcome outcome;
    for (int i = 0; i < 20; ++i)
        outcome.refused.append({QStringLiteral("../e%1.edt").arg(i), QStringLiteral("the name holds a path separator")});
    const QStringList lines = UpdateProblemsText(outcome).split(QLatin1Char('\r'));
    ASSERT_EQ(lines.size(), 16);
    EXPECT_EQ(lines[14], QStringLiteral("The engine list names \"../e14.edt\", which was not downloaded: the name holds a path separator."));
    EXPECT_EQ(lines[15], QStringLiteral("... and 5 more names that were not downloaded."));
}

// A downloaded file replaces the installed one only when it reads as what
// it claims to be.
TEST(DownloadedFiles, ScriptsAndManualFilesAreRecognised)
{
    // The smallest script the check accepts: a first line, a version, Name: and Type:, a free
    // line, [ENGINE INFO] with its fields, [FIELD INFO] and [EOF]. The expected problems show the
    // lines being checked in order. A one-line page ends before name and type. A many-line page
    // reaches the place of [ENGINE INFO] and fails there. A Name line without its colon is too
    // short. A NUL byte, kept by the explicit length, makes the file not text.
    const QByteArray script = "Korvane Wizard Data File\r\nVersion 2\r\nName:Acorn\r\nType:SPIDER\r\nx\r\n[ENGINE INFO]\r\n"
                              "form\r\nURL=http://acorn.example/\r\nMETHOD=POST\r\n[FIELD INFO]\r\n[EOF]\r\n";
    const struct {
        QByteArray bytes;
        const char *scriptProblem;
    } scripts[] = {
        {script, ""},
        {"<html><head><title>404</title></head><body>Not found</body></html>\r\n",
         "it ends before the engine's name and type"},
        {"<html>\r\n<head>\r\n<title>Server Error</title>\r\n</head>\r\n<body>\r\n<h1>Error</h1>\r\n</body>\r\n</html>\r\n",
         "it has no [ENGINE INFO] line where a script has it"},
        {"Korvane\r\nV2\r\nName\r\nType:SPIDER\r\n", "its name or type line is too short"},
        {QByteArray("Korvane\r\nV2\r\nName:\0x\r\nType:SPIDER\r\n", 31), "it is not a text file"},
    };
    for (const auto &c : scripts)
        EXPECT_EQ(DownloadedScriptProblem(c.bytes), QString::fromLatin1(c.scriptProblem)) << c.bytes.toStdString();

    // For manual files an empty file has no problem. Markup after leading blanks still counts as a
    // web page. A javascript: address fails as record 2, so records are counted from 1.
    const struct {
        QByteArray bytes;
        const char *manualProblem;
    } manuals[] = {
        {"Cathedral,http://cathedral.example/,\"Choose a category, then paste.\"\r\nMariner,https://m.example/,NA\r\n", ""},
        {"", ""},
        {"  <html><body>Log in</body></html>\r\n", "it is a web page"},
        {"Cathedral,http://cathedral.example/,NA\r\nMariner,javascript:alert(1),NA\r\n", "record 2 gives no web address"},
    };
    for (const auto &c : manuals)
        EXPECT_EQ(ManualFileProblem(c.bytes), QString::fromLatin1(c.manualProblem)) << c.bytes.toStdString();
}
