#pragma once
// The report's texts, built without a window: the elapsed-time line, the
// text put on the clipboard and the lines of the printed page.
#include "submission/reportdata.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVector>

// Whole seconds from the run's start to now, both in seconds since
// midnight; a run that crossed midnight still comes out right.
int ElapsedSeconds(int runStartTime, int nowSeconds);
// " 1 Hour,  2 Minutes,  5 Seconds."
QString ElapsedText(int elapsedSeconds);

// The line shown for an engine in the report's lists (and its texts): the
// entry, and for a failure with a known cause, the cause in brackets.
QString ReportLine(const ReportEntry &e);
QStringList SuccessLines(const ReportData &d);
QStringList FailureLines(const ReportData &d);
// Engines that received the submission but have not confirmed it yet
// (neither success nor failure); the texts list them apart.
QStringList PendingLines(const ReportData &d);
QString PendingHeading();

// mm-dd-yyyy and hh:mm:ss (24-hour).
QString ReportDate(const QDateTime &t);
QString ReportTime(const QDateTime &t);

// The clipboard text: lines ended by a line feed, none after the last.
QString ClipboardText(const ReportData &d, const QDateTime &now);
// "The report has been copied to the clipboard" ...
QString CopiedMessage();

struct PrintLine {
    enum Colour { Default, DarkBlue, DarkRed };
    QString text;
    int indent = 0; // twips from the left margin
    Colour colour = Default;
};
// The printed page, line by line from the top.
QVector<PrintLine> PrintLines(const ReportData &d, const QDateTime &now);

QString PrinterReadyText();
QString PrintProblemText();
