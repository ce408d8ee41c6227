#pragma once
// The session window: lists the saved sessions of the data directory and
// loads or deletes the chosen one.
#include "sessions/sessionfile.h"

#include <QDialog>
#include <functional>

class QLabel;
class QListWidget;
class QPushButton;

class SessionWindow : public QDialog {
    Q_OBJECT
public:
    using ApplyFunction = std::function<void(const LoadedSession &)>;
    SessionWindow(const QString &dataDir, ApplyFunction apply, QWidget *parent = nullptr);

    // Fills the list from the data directory; tells the user when there is
    // nothing to list.
    void populate();
    bool sessionsListed() const { return m_sessionsListed; }
    QListWidget *list() const { return m_sessionList; }

    // "Load Site" (fromButton) or a double click on an entry.
    void loadSelected(bool fromButton);
    // "Delete Site".
    void deleteSelected();

private:
    QString selectedFile() const;

    QString m_dataDir;
    ApplyFunction m_apply;
    bool m_sessionsListed = false;
    QLabel *m_prompt = nullptr;
    QListWidget *m_sessionList = nullptr;
};

// Opens the session window modally over parent.
void ShowSessionWindow(const QString &dataDir, SessionWindow::ApplyFunction apply, QWidget *parent);

// The whole save command: checks, duplicate test, atomic write and every
// message the user sees. True when the session was written.
bool SaveSession(const QString &dataDir, const SiteData &site);
