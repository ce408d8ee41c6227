#pragma once
// The page of a browser view; a view that needs its page to behave
// differently when attended gives a page derived from this one.
#include <QWebEnginePage>

// The page of a view. Unattended, nothing on it can wait for a person: its
// scripts' dialogs are answered at once, new windows are not opened, and
// logins and client certificates are refused.
class ViewPage : public QWebEnginePage {
public:
    using QWebEnginePage::QWebEnginePage;
    bool unattended = false;

protected:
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
};

