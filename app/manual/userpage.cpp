/*
 * Shows a page's alert, confirm and prompt in a small dialog built by PageDialog over the given
 * parent, and opens each window the page asks for as a separate top-level web view with its own
 * UserPage on the same profile. When the page is unattended, every override hands the call to
 * ViewPage instead. Only the alert dialog is opened without waiting; confirm and prompt run the
 * dialog's own event loop until the user answers.
 */
#include "manual/userpage.h"

#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QVBoxLayout>
#include <QWebEngineView>

namespace {

// A page's own message: its text and the buttons the page asked for.
QDialog *PageDialog(QWidget *parent, const QString &title, const QString &text, QDialogButtonBox::StandardButtons buttons,
                    QLineEdit **input = nullptr)
{
    auto *dialog = new QDialog(parent);
    dialog->setObjectName(QStringLiteral("PageDialog"));
    dialog->setWindowTitle(title);
    // Window-modal blocks input only to the parent's window, so other windows of the program stay
    // usable while a page dialog is up.
    dialog->setWindowModality(Qt::WindowModal);
    auto *layout = new QVBoxLayout(dialog);
    auto *label = new QLabel(text, dialog);
    label->setObjectName(QStringLiteral("PageDialogText"));
    // The page's text is shown as plain text, so markup in an alert is never rendered.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    layout->addWidget(label);
    // Only prompt passes a pointer here; the line edit is created and handed back through it.
    if (input) {
        *input = new QLineEdit(dialog);
        layout->addWidget(*input);
    }
    auto *box = new QDialogButtonBox(buttons, dialog);
    QObject::connect(box, &QDialogButtonBox::accepted, dialog, &QDialog::accept);
    QObject::connect(box, &QDialogButtonBox::rejected, dialog, &QDialog::reject);
    layout->addWidget(box);
    return dialog;
}

QString DialogTitle(const QUrl &origin)
{
    // The host names the page when it has one; an origin with no host shows its whole text
    // instead.
    return QStringLiteral("The page at %1 says").arg(origin.host().isEmpty() ? origin.toString() : origin.host());
}

} // namespace

UserPage::UserPage(QWebEngineProfile *profile, QWidget *dialogParent)
    : ViewPage(profile), m_dialogParent(dialogParent)
{
}

void UserPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    if (unattended)
        return ViewPage::javaScriptAlert(securityOrigin, msg);
    QDialog *dialog = PageDialog(m_dialogParent, DialogTitle(securityOrigin), msg, QDialogButtonBox::Ok);
    // Opened without waiting, the dialog frees itself once the user closes it.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->open();
}

bool UserPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    if (unattended)
        return ViewPage::javaScriptConfirm(securityOrigin, msg);
    QPointer<QDialog> dialog =
        PageDialog(m_dialogParent, DialogTitle(securityOrigin), msg, QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The QPointer is null if the dialog died while exec ran, and deleting a null pointer does
    // nothing.
    delete dialog.data();
    return accepted;
}

bool UserPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                                QString *result)
{
    if (unattended)
        return ViewPage::javaScriptPrompt(securityOrigin, msg, defaultValue, result);
    QLineEdit *input = nullptr;
    QPointer<QDialog> dialog = PageDialog(m_dialogParent, DialogTitle(securityOrigin), msg,
                                          QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &input);
    input->setText(defaultValue);
    const bool accepted = dialog->exec() == QDialog::Accepted;
    // The line edit is a child of the dialog, so it is read only while the dialog still exists.
    if (accepted && dialog && result)
        *result = input->text();
    delete dialog.data();
    return accepted;
}

QWebEnginePage *UserPage::createWindow(WebWindowType type)
{
    if (unattended)
        return ViewPage::createWindow(type);
    // A window of its own, closed by the user, gone with the manual window.
    auto *view = new QWebEngineView(m_dialogParent);
    view->setWindowFlag(Qt::Window);
    view->setObjectName(QStringLiteral("PageWindow"));
    view->setAttribute(Qt::WA_DeleteOnClose);
    // The new page's own dialogs belong to its new window, not to the manual window.
    auto *page = new UserPage(profile(), view);
    // The view owns the page, so closing the window, which deletes the view, also deletes the
    // page.
    page->setParent(view);
    view->setPage(page);
    connect(page, &QWebEnginePage::titleChanged, view, &QWidget::setWindowTitle);
    connect(page, &QWebEnginePage::windowCloseRequested, view, &QWidget::close);
    // The new window takes the parent's size, or 800 by 600 pixels when there is no parent.
    view->resize(m_dialogParent ? m_dialogParent->size() : QSize(800, 600));
    view->show();
    return page;
}
