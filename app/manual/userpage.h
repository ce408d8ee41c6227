#pragma once
// The page of the manual window's view. The engine's page is the user's to
// work with, so its dialogs and new windows are shown to the user; but the
// run goes on beside this window on the same thread, so nothing the page
// shows may hold the program in a dialog's own event loop when it can be
// avoided: alert() is shown without waiting for its OK, and a new window
// opens as a window of its own. Made unattended, it behaves as any view's
// page does then.
#include "htmlview/viewpage.h"

class UserPage : public ViewPage {
    Q_OBJECT
public:
    // dialogParent: the window the page's dialogs belong to.
    UserPage(QWebEngineProfile *profile, QWidget *dialogParent);

protected:
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    // confirm() and prompt() must give the page its answer before its
    // script can go on, so they wait for the user, over this window only.
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    QWebEnginePage *createWindow(WebWindowType type) override;

private:
    QWidget *m_dialogParent;
};
