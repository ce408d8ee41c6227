#pragma once
// The numbers a message is shown and answered with, and the line break inside
// message texts. Plain values: logic that words a message (and the style it
// is shown in) needs no widgets; ui/messages.h shows it.
#include <QString>

enum MsgAnswer { MsgOk = 1, MsgCancel = 2, MsgYes = 6, MsgNo = 7 };

// The message box styles, by their numbers.
enum MsgStyle {
    MsgPlain = 0,          // OK
    MsgYesNo = 4,          // Yes and No
    MsgCritical = 16,      // critical icon, OK
    MsgQuestionOk = 32,    // question icon, OK
    MsgYesNoQuestion = 36, // question icon, Yes and No
    MsgExclamation = 48,   // exclamation icon, OK
    MsgInformation = 64,   // information icon, OK
};

// Carriage return, the line break inside message texts.
inline const QString CR = QStringLiteral("\r");
