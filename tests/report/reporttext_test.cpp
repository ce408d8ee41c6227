// The report's texts: elapsed time, clipboard text, printed lines.
#include "gtest_qt.h"
#include "submission/reporttext.h"

#include <gtest/gtest.h>

namespace {
// Checks the report's text builders against a fixed run and a fixed time. ElapsedText and
// ElapsedSeconds build the elapsed line, ClipboardText the copied report, and FailureLines and
// PrintLines the printed page. knownRun supplies two successes and three failures, two of them
// with reasons. Each test compares whole texts or chosen lines, so a change in wording, blank
// lines or order shows up.
ReportData knownRun()
{
    ReportData d;
    d.appTitle = "Korvane Postrider V2.01d";
    d.site.siteTitle = "Ann's Garden";
    d.site.siteUrl = "http://garden.example/";
    d.site.email = "ann@example.com";
    d.site.keywords = {"roses", "tulips", "seeds", "soil"};
    d.entries = {{"Alpha", true, ""},
                 {"Bravo", false, "no answer in time"},
                 {"Hand~", true, ""},
                 {"Charlie", false, "HTTP status 500"},
                 {"Hand Two~", false, ""}};
    return d;
}
// A fixed moment so the date and time lines are known; the expected texts write the date month
// first.
const QDateTime kNow(QDate(2024, 3, 7), QTime(9, 5, 3));

TEST(Elapsed, TextTable)
{
    // Hours and minutes appear only when nonzero, seconds always, each singular for 1. Units are
    // joined by a comma and two blanks, and the text starts with a blank. For example, 3725 is 1
    // hour, 2 minutes and 5 seconds.
    const struct {
        int seconds;
        const char *text;
    } cases[] = {{0, " 0 Seconds."},
                 {1, " 1 Second."},
                 {59, " 59 Seconds."},
                 {60, " 1 Minute,  0 Seconds."},
                 {61, " 1 Minute,  1 Second."},
                 {150, " 2 Minutes,  30 Seconds."},
                 {3600, " 1 Hour,  0 Seconds."},
                 {3725, " 1 Hour,  2 Minutes,  5 Seconds."},
                 {7322, " 2 Hours,  2 Minutes,  2 Seconds."}};
    for (const auto &c : cases)
        EXPECT_EQ(ElapsedText(c.seconds), QString(c.text)) << c.seconds;
}

// ElapsedSeconds takes start, then end, in seconds since midnight, and adds a day when the end is
// earlier: 5 + 86400 - 86390 = 15.
TEST(Elapsed, AcrossMidnight)
{
    EXPECT_EQ(ElapsedSeconds(86390, 5), 15); // 23:59:50 to 00:00:05
    EXPECT_EQ(ElapsedSeconds(100, 159), 59);
    EXPECT_EQ(ElapsedText(ElapsedSeconds(86390, 5)), " 15 Seconds.");
}

TEST(Clipboard, KnownRun)
{
    // Each section has its heading between blank lines. A failure's reason follows two blanks in
    // parentheses, and an empty reason leaves the name alone.
    EXPECT_EQ(ClipboardText(knownRun(), kNow),
              "Korvane Postrider V2.01d\n"
              "\n"
              "Date :03-07-2024\n"
              "Time :09:05:03\n"
              "Site Description :Ann's Garden\n"
              "URL :http://garden.example/\n"
              "\n"
              "Submission to the following sites was successful.\n"
              "\n"
              "Alpha\n"
              "Hand~\n"
              "\n"
              "Submission to the following sites failed.\n"
              "\n"
              "Bravo  (no answer in time)\n"
              "Charlie  (HTTP status 500)\n"
              "Hand Two~\n"
              "\n"
              "Thank you for supporting the Korvane Postrider project.");
}

TEST(Clipboard, NoSuccessesLeavesTwoEmptyLinesBetweenTheHeadings)
{
    ReportData d = knownRun();
    // With no successes the success list is empty, leaving three line breaks between the two
    // headings.
    for (ReportEntry &e : d.entries)
        e.success = false;
    const QString t = ClipboardText(d, kNow);
    EXPECT_TRUE(t.contains("Submission to the following sites was successful.\n\n\n"
                           "Submission to the following sites failed.\n\nAlpha\nBravo  (no answer in time)\n"));
}

// A pending engine is neither a success nor a failure: the texts give it a
// list of its own after the failures, and only when there is one.
TEST(Clipboard, PendingEnginesListedApart)
{
    ReportData d = knownRun();
    // The fourth field marks the entry pending. FailureLines leaves it out and still counts the
    // three failures of knownRun.
    d.entries.append({"IndexNow", false, "pending: received, the key is still to be checked", true});
    const QString t = ClipboardText(d, kNow);
    EXPECT_TRUE(t.contains("Hand Two~\n\n" + PendingHeading()
                           + "\n\nIndexNow  (pending: received, the key is still to be "
                             "checked)\n\nThank you"))
        << t.toStdString();
    EXPECT_EQ(FailureLines(d).size(), 3);
    EXPECT_FALSE(ClipboardText(knownRun(), kNow).contains(PendingHeading()));
    bool printed = false;
    for (const PrintLine &line : PrintLines(d, kNow))
        printed = printed || line.text.startsWith("IndexNow  (pending");
    EXPECT_TRUE(printed);
}

TEST(Print, LinesIndentsAndColours)
{
    const QVector<PrintLine> p = PrintLines(knownRun(), kNow);
    QStringList texts;
    for (const PrintLine &l : p)
        texts << l.text;
    // An 80-dash rule separates the sections. The page also shows the email and the keywords
    // joined by a comma and a blank, which the clipboard text omits.
    const QString rule(80, '-');
    const QStringList expected = {" ", " ", " ", "Korvane Postrider V2.01d", rule, "Date :03-07-2024", "Time :09:05:03",
                                  "Site Description :Ann's Garden", "URL :http://garden.example/",
                                  "Email :ann@example.com", "Keywords :roses, tulips, seeds, soil", " ", rule, " ",
                                  "Submission to the following sites was successful.", " ", "Alpha", "Hand~", " ", rule,
                                  " ", "Submission to the following sites failed.", " ", "Bravo  (no answer in time)",
                                  "Charlie  (HTTP status 500)", "Hand Two~", " ",
                                  "Thank you for supporting the Korvane Postrider project.", ""};
    EXPECT_EQ(texts, expected);
    // Indices into expected: 3 is the title, 14 the success heading, 16 the first success, 23 the
    // first failure and 27 the closing line.
    EXPECT_EQ(p[3].indent, 750);
    EXPECT_EQ(p[16].indent, 1000);
    EXPECT_EQ(p[14].colour, PrintLine::DarkBlue);
    EXPECT_EQ(p[23].colour, PrintLine::DarkRed);
    EXPECT_EQ(p[27].colour, PrintLine::Default);
}
} // namespace
