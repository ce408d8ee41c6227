// The download list: records and the check of the names it gives.
#include "catalogue/datafiles.h"
#include "update/downloadlist.h"
#include "update/enginedownload.h"

#include <gtest/gtest.h>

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
    const DownloadList list = ParseDownloadList(
        "one.edt,Engine One\r\n\r\n\"two.edt\",\"Engine, Two\"\r\n../up.edt,Up\r\nlone.edt\r\n");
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
    const QString longEngine = QStringLiteral("northern.edt,") + QString(300, QLatin1Char('N')) + QStringLiteral("\r\n");
    const QString longFile = QString(300, QLatin1Char('a')) + QStringLiteral("/x.edt,Far\r\n");
    const DownloadList list = ParseDownloadList(longEngine + longFile);
    EXPECT_TRUE(list.scripts.isEmpty());
    ASSERT_EQ(list.refused.size(), 2);
    EXPECT_EQ(list.refused[0].name, "northern.edt");
    EXPECT_EQ(list.refused[0].reason, "the engine's name is too long");
    EXPECT_EQ(list.refused[1].name, QString(256, QLatin1Char('a')));
    EXPECT_EQ(list.refused[1].reason, "the name holds a path separator");
}

TEST(DownloadList, EmptyTextHasNoRecords)
{
    EXPECT_TRUE(ParseDownloadList("").scripts.isEmpty());
    EXPECT_TRUE(ParseDownloadList("\r\n\r\n").scripts.isEmpty());
}

TEST(DownloadList, AsManyRecordsAsACatalogueHoldsAndNoMore)
{
    QString text;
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
