#pragma once
// Every message box of the program goes through this service: a text (lines
// broken by CR, shown as plain text), a style number and a title, giving an
// answer. Tests install
// a scripted service to read what was asked and to answer it.
#include "state/messagestyle.h"

#include <QString>
#include <QVector>

class QWidget;

class MessageService {
public:
    virtual ~MessageService() = default;
    // over: the window the box is centred over (none: the program's own choice).
    virtual int show(const QString &text, int style, const QString &title, QWidget *over) = 0;
};

int MsgBox(const QString &text, MsgStyle style = MsgPlain, const QString &title = QString(), QWidget *over = nullptr);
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
        QWidget *over = nullptr;
    };
    int show(const QString &text, int style, const QString &title, QWidget *over) override;
    QVector<Shown> shown;
    QVector<int> answers;
    ScriptedMessages() { setMessageService(this); }
    ~ScriptedMessages() override { setMessageService(nullptr); }
};
