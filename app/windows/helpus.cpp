/*
 * Builds the two "Help Us" texts from fixed wording, two CR breaks and the maker's contact address
 * taken from the program state, and shows each one in a question-style message box titled "Help
 * Us". The Text functions are kept apart from the Show functions, so the wording can be obtained
 * without opening a box.
 */
#include "windows/helpus.h"

#include "ui/messages.h"
#include "state/programstate.h"

QString NewEnginesMessageText()
{
    return QStringLiteral("Please help us to help you by sending us details of new search engines, free for all "
                          "links pages and other great sites on the net where it is possible to submit your url.")
        + CR + CR + QStringLiteral("Send your suggestions to ") + programState().MakerContact;
}

QString ReportFaultsMessageText()
{
    return QStringLiteral("If you find faults in this software please let us know so we can fix them.") + CR + CR
        + QStringLiteral("You can reach us using ") + programState().MakerContact;
}

void ShowNewEnginesMessage() { MsgBox(NewEnginesMessageText(), MsgQuestionOk, QStringLiteral("Help Us")); }

void ShowReportFaultsMessage() { MsgBox(ReportFaultsMessageText(), MsgQuestionOk, QStringLiteral("Help Us")); }
