#pragma once
// Every message box of the program goes through this service: a text (lines
// broken by CR), a style number and a title, giving an answer. Tests install
// a scripted service to read what was asked and to answer it.
#include <QString>
#include <QVector>

enum MsgAnswer { MsgOk = 1, MsgCancel = 2, MsgYes = 6, MsgNo = 7 };

// Style numbers: 0 OK, 4 Yes/No, 16 critical, 32 question with OK,
// 36 Yes/No with question, 48 exclamation, 64 information.
class MessageService {
public:
    virtual ~MessageService() = default;
    virtual int show(const QString &text, int style, const QString &title) = 0;
};

int MsgBox(const QString &text, int style = 0, const QString &title = QString());
MessageService &messageService();
// nullptr restores the service that shows real message boxes.
void setMessageService(MessageService *s);

// A service for tests: records each message and answers from a queue
// (Yes for Yes/No styles and OK otherwise once the queue is empty).
class ScriptedMessages : public MessageService {
public:
    struct Shown {
        QString text;
        int style;
        QString title;
    };
    int show(const QString &text, int style, const QString &title) override;
    QVector<Shown> shown;
    QVector<int> answers;
    ScriptedMessages() { setMessageService(this); }
    ~ScriptedMessages() override { setMessageService(nullptr); }
};

// Carriage return, the line break inside message texts.
inline const QString CR = QStringLiteral("\r");
