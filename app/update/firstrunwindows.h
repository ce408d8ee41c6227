#pragma once
// The first run, window by window (object names in brackets): the welcome
// and e-mail address (Form3), the connection prompt that writes
// userdata.kvx (Form4), the progress of the category download (Form5) and
// the empty window that runs that download (Form6); then the engine data
// update. Start-up waits in RunFirstRunSetup until setup is over or the
// user gives up.
#include "update/categorydownload.h"
#include "update/updatewindows.h"

#include <QDialog>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimer;

struct FirstRunOptions {
    QString appDir;
    QString appTitle;
    ServerAddress server;
    bool userDataPresent = false;
    bool catalogPresent = false;
    UpdateLimits update;
    std::function<void(const std::function<bool()> &cutShort)> pause = PauseThreeSeconds;
};

// A first-run window: closing it by hand (or Esc) means the user gives up.
class FirstRunWindow : public QDialog {
    Q_OBJECT
public:
    explicit FirstRunWindow(const QString &name, const QString &appTitle, int widthTwips, int heightTwips);
    void closeQuietly();

signals:
    void closedByUser();

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    bool m_quiet = false;
};

class WelcomeWindow : public FirstRunWindow {
    Q_OBJECT
public:
    WelcomeWindow(const QString &appTitle, const QString &prefilledEmail);
    QString email() const;
    // "Continue ->": false (and the message) when the address is empty.
    bool continueSetup();

signals:
    void continued();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QLineEdit *m_email = nullptr;
    QLabel *m_hint = nullptr;
};

class ConnectionPromptWindow : public FirstRunWindow {
    Q_OBJECT
public:
    explicit ConnectionPromptWindow(const QString &appTitle);
    QPushButton *obtainButton() const { return m_obtain; }

private:
    QPushButton *m_obtain = nullptr;
};

class CategoryProgressWindow : public FirstRunWindow {
    Q_OBJECT
public:
    explicit CategoryProgressWindow(const QString &appTitle);
    void showStep(CategoryStep step);
    HtmlView *view() const { return m_view; }
    bool givenUp() const { return m_givenUp; }

private:
    QCheckBox *m_checks[4] = {};
    QLabel *m_status = nullptr;
    QLabel *m_images[3] = {};
    HtmlView *m_view = nullptr;
    bool m_givenUp = false;
};

// The empty window whose loading runs the category download with the
// progress window's view and ticks.
class CategoryDownloader : public QWidget {
    Q_OBJECT
public:
    explicit CategoryDownloader(const QString &appTitle);
    CategoryDownloadOutcome load(CategoryProgressWindow *progress, const FirstRunOptions &options);
};

// The example address of the welcome window's hint line.
QString ExampleEmailHint();

// Shows the welcome window and waits until both files are written and the
// downloads have returned (true), or the user gave up (false, after a
// message saying what to do).
bool RunFirstRunSetup(const FirstRunOptions &options);
