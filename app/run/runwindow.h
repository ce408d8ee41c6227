#pragma once
// The automatic submission window. Loading it runs the whole run; the logic
// lives in RunProcedure and this window only shows its screen state and
// passes the button presses on.
#include "htmlview/htmlviewfactory.h"
#include "submission/reportdata.h"
#include "submission/runinput.h"
#include "run/runprocedure.h"
#include "run/runscreen.h"

#include <QPointer>
#include <QWidget>
#include <functional>

class HtmlView;
class QLabel;
class QPushButton;
class QFrame;
class RunProcedure;

class RunWindow : public QWidget {
    Q_OBJECT
public:
    // The two views are made with factory (the real program gives browser
    // views; tests give scripted ones): the working view at once, the
    // sponsor view only when the run has a sponsor page to show.
    RunWindow(const RunInput &input, const HtmlViewFactory &factory, QWidget *parent = nullptr);
    ~RunWindow() override;

    // Caption, centring, the run's load, showing the window; then the run
    // itself (the hidden "Start Submit" button). Returns when the run is
    // over and the report (if one is set) has been shown.
    void Load();

    // The view for downloads before the first post (category file and
    // checklist); without one those steps are left out.
    void setFetchViewFactory(std::function<HtmlView *(QObject *parent)> f);

    // What happens when the run is over (the real program opens the report
    // and ends). Without one, Load just returns.
    void setReportOpener(std::function<void(const ReportData &)> opener) { m_reportOpener = std::move(opener); }

    // Called after the window has shown each change of the run's screen.
    void setScreenObserver(std::function<void(const RunScreen &)> f) { m_observer = std::move(f); }

    // Shows the manual window beside the run (see RunProcedure).
    void setManualWindowLauncher(ManualWindowLauncher f);

    RunProcedure &run() { return *m_run; }
    HtmlView *workingView() const { return m_workingView; }
    HtmlView *sponsorView() const { return m_sponsorView; }

protected:
    void closeEvent(QCloseEvent *e) override;

private:
    void build();
    void applyScreen();
    void startSubmit();
    HtmlView *makeView(const QString &name);

    HtmlViewFactory m_viewFactory;
    HtmlView *m_workingView = nullptr;
    QPointer<HtmlView> m_sponsorView;
    RunProcedure *m_run = nullptr;
    QLabel *m_connecting = nullptr;
    QLabel *m_sitepost = nullptr;
    QLabel *m_finished = nullptr;
    QLabel *m_postto = nullptr;
    QLabel *m_submittedUrl = nullptr;
    QLabel *m_qwikTip = nullptr;
    QFrame *m_progressFrame = nullptr;
    QFrame *m_progressBar = nullptr;
    QPushButton *m_pause = nullptr;
    QPushButton *m_skip = nullptr;
    QPushButton *m_stop = nullptr;
    QPushButton *m_start = nullptr;
    bool m_running = false;
    std::function<void(const ReportData &)> m_reportOpener;
    std::function<void(const RunScreen &)> m_observer;
};
