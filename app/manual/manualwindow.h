#pragma once
// The manual submission window: shown by the run beside its own window, it
// loads each manual engine's own submission page in a view of its own, types
// the site's data into the focused field on F2 to F6, and marks the run's
// entries as the user goes from engine to engine.
#include "htmlview/htmlviewfactory.h"
#include "manual/manuallogic.h"
#include "submission/runlists.h"
#include "submission/runrecorder.h"
#include "state/sitedata.h"

#include <QElapsedTimer>
#include <QWidget>

class HtmlView;
class QAction;
class QLabel;
class QMenuBar;
class QPushButton;
class QTimer;

class ManualWindow : public QWidget {
    Q_OBJECT
public:
    // The window works through lists.manualQueue and marks lists.engines;
    // both belong to the run, which outlives the window.
    ManualWindow(RunLists &lists, const SiteData &site, const HtmlViewFactory &factory, QWidget *parent = nullptr);
    ~ManualWindow() override;

    // Caption, layout and the keystroke strings; nothing is loaded yet.
    void Load();
    // Told each manual engine as the user leaves it (the next engine, a
    // failed one, the end of the phase), with the page as the user left it.
    void setRecorder(RunRecorder *recorder) { m_recorder = recorder; }

    // The buttons and menu entries.
    void StartOrNextEngine();
    void FailedSubmission();
    void ExitClicked();
    void MenuExit();
    void Reload();
    void ToggleLoadImages();

    HtmlView *view() const { return m_view; }
    const QString &currentEngineName() const { return m_currentEngineName; }
    const QString &currentStartUrl() const { return m_currentStartUrl; }
    const AutoFillKeys &autoFillKeys() const { return m_keys; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void build();
    void layOut();
    void showStatus(int stateCode, bool fromEvent);
    void timerTick();
    void focusView();
    void runKey(int key);
    void typeKeys(const QString &keys);
    void loadStartPage();
    void endManualPhase();
    void recordLeftEngine();

    RunLists &m_lists;
    SiteData m_site;
    HtmlView *m_view = nullptr;
    QMenuBar *m_menuBar = nullptr;
    QWidget *m_client = nullptr;
    QWidget *m_strip = nullptr;
    QPushButton *m_keyButtons[kAutoFillKeyCount] = {};
    QPushButton *m_reloadButton = nullptr;
    QLabel *m_heading = nullptr;
    QLabel *m_hint = nullptr;
    QLabel *m_status = nullptr;
    QPushButton *m_exit = nullptr;
    QPushButton *m_failed = nullptr;
    QPushButton *m_next = nullptr;
    QAction *m_loadImages = nullptr;
    QTimer *m_timer = nullptr;

    bool m_awaitingStart = true;
    bool m_typing = false;
    bool m_phaseEnded = false;
    QString m_currentEngineName;
    QString m_currentStartUrl;
    AutoFillKeys m_keys;
    RunRecorder *m_recorder = nullptr;
    bool m_currentRecorded = true; // no engine shown yet, or the shown one told
    QElapsedTimer m_shownFor;      // since the current engine's page was asked for
};

// The manual window's view: a browser view whose page shows its dialogs and
// new windows to the user without holding up the run.
HtmlView *CreateManualView(QWidget *parent);

// What the run calls when manual engines are included: the window with a
// browser view, loaded and shown beside runWindow, telling recorder (when
// given) the engines the user leaves.
QWidget *ShowManualWindow(RunLists &lists, const SiteData &site, QWidget *runWindow, RunRecorder *recorder = nullptr);
