#pragma once
// The engine data update as the user sees it: the progress dialog
// (FrmUpdate), the hidden downloader (Form10) and the menu command.
#include "update/enginedownload.h"

#include <QDialog>
#include <QWidget>

class HtmlView;
class QCheckBox;
class QLabel;
class QPushButton;

struct EngineUpdateOptions {
    QString appDir;
    ServerAddress server;
    UpdateLimits limits;
    // The window the progress dialog stays above (the main window, or the
    // first run's connection window).
    QWidget *owner = nullptr;
};

// "Update Data Files": four ticks, the engine being fetched and one button
// ("Wait" while it runs, "Exit" at the end), with "Cancel" beside it while
// the download runs. Cancel, or closing it while the download runs, gives
// the download up.
class UpdateProgressDialog : public QDialog {
    Q_OBJECT
public:
    explicit UpdateProgressDialog(QWidget *parent = nullptr);

    void tick(UpdateStep step);
    void showFetching(const QString &engineName);
    void finish();
    bool givenUp() const { return m_givenUp; }
    bool ticked(UpdateStep step) const;
    // Closes it without giving anything up.
    void closeQuietly();

protected:
    void closeEvent(QCloseEvent *e) override;
    void reject() override;

private:
    QCheckBox *m_checks[4] = {};
    QLabel *m_updating = nullptr;
    QPushButton *m_button = nullptr;
    QPushButton *m_cancel = nullptr;
    bool m_running = true;
    bool m_givenUp = false;
};

// The invisible window that does the downloads through its own view.
class EngineDataDownloader : public QWidget {
    Q_OBJECT
public:
    explicit EngineDataDownloader(QWidget *parent = nullptr);
    // Runs the whole download, reporting to progress; returns when it is over.
    UpdateOutcome load(UpdateProgressDialog *progress, const EngineUpdateOptions &options);
    HtmlView *view() const { return m_view; }

private:
    HtmlView *m_view = nullptr;
};

// A tick box that only the program ticks: the user cannot change it, and
// unlike a disabled box its caption stays readable.
QCheckBox *AddTickBox(QWidget *parent, const QString &name, int left, int top, int width, int height);

// Shows the progress dialog above options.owner, runs the downloader and
// closes both.
UpdateOutcome RunEngineUpdate(const EngineUpdateOptions &options);

// The menu command: asks, updates and ends the program (the next start
// rebuilds the engine index). Nothing happens on "No"; an update the user
// gave up, or that changed nothing because its list could not be had,
// leaves the program running.
void MenuUpdate(const EngineUpdateOptions &options);

QString UpdateQuestionText();
QString UpdateCompletedText();
