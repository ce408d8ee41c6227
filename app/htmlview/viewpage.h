#pragma once
// The page of a browser view; a view that needs its page to behave
// differently when attended gives a page derived from this one.
#include <QUrl>
#include <QWebEnginePage>

// The page of a view. Unattended, nothing on it can wait for a person: its
// scripts' dialogs are answered at once, new windows are not opened, and
// logins and client certificates are refused.
//
// What it loads: web pages (http, https), and local files only where the
// view shows the program's own pages, and then only the file the program
// itself asked for. A "javascript:" address or any other is never loaded,
// and a page may not take the view to a local file: that is how a page from
// outside would read the files of this machine. No page reads another local
// file.
class ViewPage : public QWebEnginePage {
public:
    explicit ViewPage(QWebEngineProfile *profile, QObject *parent = nullptr);
    bool unattended = false;
    // The view shows the program's own local pages (see BrowserView).
    bool ownPages = false;

    // Whether the program may load this address into the view. A local file
    // that may be loaded becomes the one local page a navigation may reach.
    bool admitLoad(const QUrl &url);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    void javaScriptAlert(const QUrl &origin, const QString &msg) override
    {
        if (!unattended)
            QWebEnginePage::javaScriptAlert(origin, msg);
    }
    // Also asked before a page is left ("beforeunload"): leaving is allowed.
    bool javaScriptConfirm(const QUrl &origin, const QString &msg) override
    {
        return unattended || QWebEnginePage::javaScriptConfirm(origin, msg);
    }
    bool javaScriptPrompt(const QUrl &origin, const QString &msg, const QString &defaultValue, QString *result) override
    {
        return !unattended && QWebEnginePage::javaScriptPrompt(origin, msg, defaultValue, result);
    }
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles, const QStringList &types) override
    {
        return unattended ? QStringList() : QWebEnginePage::chooseFiles(mode, oldFiles, types);
    }
    QWebEnginePage *createWindow(WebWindowType type) override
    {
        return unattended ? nullptr : QWebEnginePage::createWindow(type);
    }

private:
    QUrl m_admittedFile; // the local page the program asked for last
};
