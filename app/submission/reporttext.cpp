/*
 * Builds the report's texts from a ReportData without a window: the elapsed-time line, the
 * clipboard text, and the printed page as lines with an indent and a colour. Every engine entry
 * passes through ReportLine and is sorted by SuccessLines, FailureLines and PendingLines. The
 * clipboard and the printed page therefore list the same engines, in the same order, under the
 * same headings. The success and failure sections always appear, even when empty; the pending
 * section appears only when it has at least one entry.
 */
#include "submission/reporttext.h"

#include "state/messagestyle.h"
#include "state/programstate.h"

int ElapsedSeconds(int runStartTime, int nowSeconds)
{
    int elapsed = nowSeconds - runStartTime;
    // Undoes one wrap past midnight: a start at 86390 and a now of 30 give -86360, and adding
    // 86400 gives 40 seconds.
    if (elapsed < 0)
        elapsed += 86400;
    return elapsed;
}

QString ElapsedText(int elapsed)
{
    // For 3725 seconds this gives 62 minutes and 5 seconds, then 1 hour and 2 minutes.
    int minutes = elapsed / 60;
    const int seconds = elapsed - minutes * 60;
    const int hours = minutes / 60;
    minutes -= hours * 60;
    QString t;
    // Hours and minutes are left out when they are zero, but seconds are always shown. Only
    // exactly 1 takes the singular, so 0 reads "Seconds".
    if (hours > 0)
        t += SpacedNumber(hours) + (hours > 1 ? QStringLiteral(" Hours, ") : QStringLiteral(" Hour, "));
    if (minutes > 0)
        t += SpacedNumber(minutes) + (minutes > 1 ? QStringLiteral(" Minutes, ") : QStringLiteral(" Minute, "));
    t += SpacedNumber(seconds) + (seconds == 1 ? QStringLiteral(" Second.") : QStringLiteral(" Seconds."));
    return t;
}

QString ReportLine(const ReportEntry &e)
{
    // A failure with a cause reads "Name  (HTTP status 500)". BuildReportData gives pending
    // entries their note too, so their lines also carry it in brackets.
    if (e.success || e.note.isEmpty())
        return e.text;
    return e.text + QStringLiteral("  (") + e.note + QLatin1Char(')');
}

namespace {
// The report's lines of the engines that pass.
template <typename Pass>
QStringList linesWhere(const ReportData &d, Pass pass)
{
    QStringList l;
    for (const ReportEntry &e : d.entries)
        if (pass(e))
            l << ReportLine(e);
    return l;
}
} // namespace

QStringList SuccessLines(const ReportData &d)
{
    return linesWhere(d, [](const ReportEntry &e) { return e.success; });
}

QStringList FailureLines(const ReportData &d)
{
    // Pending entries are kept out of the failures so that they appear only under PendingHeading.
    return linesWhere(d, [](const ReportEntry &e) { return !e.success && !e.pending; });
}

QStringList PendingLines(const ReportData &d)
{
    return linesWhere(d, [](const ReportEntry &e) { return e.pending; });
}

QString PendingHeading()
{
    return QStringLiteral("Submission to the following sites is pending: received, but the site's key is still to be "
                          "checked; the next run asks again.");
}

QString ReportDate(const QDateTime &t) { return t.toString(QStringLiteral("MM-dd-yyyy")); }
QString ReportTime(const QDateTime &t) { return t.toString(QStringLiteral("HH:mm:ss")); }

QString ClipboardText(const ReportData &d, const QDateTime &now)
{
    const QString LF = QStringLiteral("\n");
    QString t;
    t += d.appTitle + LF + LF;
    t += QStringLiteral("Date :") + ReportDate(now) + LF;
    t += QStringLiteral("Time :") + ReportTime(now) + LF;
    t += QStringLiteral("Site Description :") + d.site.siteTitle + LF;
    t += QStringLiteral("URL :") + d.site.siteUrl + LF + LF;
    t += QStringLiteral("Submission to the following sites was successful.") + LF + LF;
    for (const QString &l : SuccessLines(d))
        t += l + LF;
    t += LF;
    t += QStringLiteral("Submission to the following sites failed.") + LF + LF;
    for (const QString &l : FailureLines(d))
        t += l + LF;
    t += LF;
    // This section is added only when some engine is pending, unlike the two sections above, which
    // always appear.
    if (const QStringList pending = PendingLines(d); !pending.isEmpty()) {
        t += PendingHeading() + LF + LF;
        for (const QString &l : pending)
            t += l + LF;
        t += LF;
    }
    // The last line takes no line feed, so the text ends on the thanks.
    t += QStringLiteral("Thank you for supporting the Korvane Postrider project.");
    return t;
}

QString CopiedMessage()
{
    return QStringLiteral("The report has been copied to the clipboard\n\n"
                          "To view the report, use the paste function in Wordpad,  or your favorite application.");
}

QVector<PrintLine> PrintLines(const ReportData &d, const QDateTime &now)
{
    // The 80-dash rule that separates the printed sections.
    const QString rule(80, QLatin1Char('-'));
    const QString blank = QStringLiteral(" ");
    QVector<PrintLine> p;
    auto add = [&p](const QString &text, int indent = 0, PrintLine::Colour c = PrintLine::Default) {
        p.push_back({text, indent, c});
    };
    add(blank);
    add(blank);
    add(blank);
    add(d.appTitle, 750);
    add(rule, 750);
    add(QStringLiteral("Date :") + ReportDate(now), 750);
    add(QStringLiteral("Time :") + ReportTime(now), 750);
    add(QStringLiteral("Site Description :") + d.site.siteTitle, 750);
    add(QStringLiteral("URL :") + d.site.siteUrl, 750);
    add(QStringLiteral("Email :") + d.site.email, 750);
    // Reads keywords 0 to 3, so the site data must hold at least four keywords.
    add(QStringLiteral("Keywords :") + d.site.keywords[0] + QStringLiteral(", ") + d.site.keywords[1] + QStringLiteral(", ")
            + d.site.keywords[2] + QStringLiteral(", ") + d.site.keywords[3],
        750);
    add(blank);
    add(rule, 750);
    add(blank);
    add(QStringLiteral("Submission to the following sites was successful."), 750, PrintLine::DarkBlue);
    // Blank lines inside the success and failure sections take the section's colour.
    add(blank, 0, PrintLine::DarkBlue);
    for (const QString &l : SuccessLines(d))
        add(l, 1000, PrintLine::DarkBlue);
    add(blank, 0, PrintLine::DarkBlue);
    add(rule, 750, PrintLine::DarkBlue);
    add(blank, 0, PrintLine::DarkBlue);
    add(QStringLiteral("Submission to the following sites failed."), 750, PrintLine::DarkRed);
    add(blank, 0, PrintLine::DarkRed);
    for (const QString &l : FailureLines(d))
        add(l, 1000, PrintLine::DarkRed);
    if (const QStringList pending = PendingLines(d); !pending.isEmpty()) {
        add(blank);
        add(rule, 750);
        add(blank);
        add(PendingHeading(), 750);
        add(blank);
        for (const QString &l : pending)
            add(l, 1000);
    }
    add(blank);
    add(QStringLiteral("Thank you for supporting the Korvane Postrider project."), 750);
    // The page ends with an empty line after the thanks.
    add(QString());
    return p;
}

QString PrinterReadyText()
{
    return QStringLiteral("Please ensure you printer is turned on and is ready,  then press OK.");
}

QString PrintProblemText()
{
    return QStringLiteral("There was a problem sending data to your printer.") + CR + CR
        + QStringLiteral("Please check your printer and re-try.");
}
