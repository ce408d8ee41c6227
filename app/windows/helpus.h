#pragma once
// The two messages of the "Help Us" menu, with the maker's contact address.
#include <QString>

QString NewEnginesMessageText();
QString ReportFaultsMessageText();
// "Tell us about new search engines".
void ShowNewEnginesMessage();
// "Report faults with this software".
void ShowReportFaultsMessage();
