#include "ui/messages.h"

#include "state/programstate.h"

#include <QApplication>
#include <QMessageBox>

namespace {
class BoxService : public MessageService {
public:
    int show(const QString &text, int style, const QString &title, QWidget *over) override
    {
        QString shown = text;
        shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        shown.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        QMessageBox box(over);
        // The desktop gives a window without a title the program's file
        // name; a message without a title reads as the program's own title,
        // the same for every such message.
        box.setWindowTitle(title.isEmpty() ? QString::fromLatin1(kProductTitle) : title);
        // Messages carry names and text from files and servers: shown as
        // written, never read as markup.
        box.setTextFormat(Qt::PlainText);
        box.setText(shown);
        const int buttons = style & 7;
        const int icon = style & 0x70;
        switch (icon) {
        case 16: box.setIcon(QMessageBox::Critical); break;
        case 32: box.setIcon(QMessageBox::Question); break;
        case 48: box.setIcon(QMessageBox::Warning); break;
        case 64: box.setIcon(QMessageBox::Information); break;
        default: box.setIcon(QMessageBox::NoIcon); break;
        }
        if (buttons == 4) {
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            box.setDefaultButton(QMessageBox::Yes);
        } else if (buttons == 1) {
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        } else {
            box.setStandardButtons(QMessageBox::Ok);
        }
        const int r = box.exec();
        switch (r) {
        case QMessageBox::Yes: return MsgYes;
        case QMessageBox::No: return MsgNo;
        case QMessageBox::Cancel: return MsgCancel;
        default: return MsgOk;
        }
    }
};
BoxService g_boxes;
MessageService *g_service = &g_boxes;
} // namespace

MessageService &messageService() { return *g_service; }
void setMessageService(MessageService *s) { g_service = s ? s : &g_boxes; }

int MsgBox(const QString &text, MsgStyle style, const QString &title, QWidget *over)
{
    return g_service->show(text, style, title, over);
}

int ScriptedMessages::show(const QString &text, int style, const QString &title, QWidget *over)
{
    shown.push_back({text, style, title, over});
    if (!answers.isEmpty())
        return answers.takeFirst();
    return (style & 7) == 4 ? MsgYes : MsgOk;
}
