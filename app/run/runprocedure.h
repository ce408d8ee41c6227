#pragma once
// One submission run in the window, from the main window's selection to the
// moment the report opens: it drives the run's steps with the browser views
// (the page file, the sponsor page, the engine loop and the manual window
// beside it) and closes the run. The window shows `screen`; the views are
// given from outside so that tests drive the run with scripted views.
#include "htmlview/htmlview.h"
#include "run/runscreen.h"
#include "run/submitpage.h"
#include "submission/formpages.h"
#include "submission/outcome.h"
#include "submission/reportdata.h"
#include "submission/runinput.h"
#include "submission/runlists.h"
#include "submission/submissionrun.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

// Shows the manual window (not modal) over the run's lists and returns it;
// the window clears ManualPending when its phase is over and tells recorder
// (when there is one) each manual engine the user leaves. The run deletes
// the window at its end if it still exists.
using ManualWindowLauncher = std::function<QWidget *(RunLists &lists, QWidget *runWindow, RunRecorder *recorder)>;
// Makes the sponsor view HTML2 in its place on the run window. A browser
// view costs a good share of the run's memory even while it stays idle, so
// the run makes it only when there is a sponsor page to show.
using SponsorViewMaker = std::function<HtmlView *()>;

class RunProcedure : public QObject, private RunDriver {
    Q_OBJECT
public:
    RunProcedure(const RunInput &input, HtmlView *workingView, SponsorViewMaker makeSponsorView, QObject *parent = nullptr);

    // What the window does when it loads, before the run: the sponsor page
    // requested when there is one.
    void Load();
    // The run, up to the point where the report opens.
    void Run();

    // The run's state.
    RunScreen screen;
    RunLists lists;
    QString PagePath;
    QString PageUrl;
    bool pageFileMade() const { return !PagePath.isEmpty(); }
    // Whole seconds since midnight at which the run started.
    int runStartTime() const { return m_runStartTime; }
    // Index of the last entry of the list the run works through (the engine
    // list while it sorts, the automatic work list while it posts).
    int lastEngineIndex() const { return m_lastIndex; }

    // Called after every change of `screen`.
    void setScreenChanged(std::function<void()> f) { m_screenChanged = std::move(f); }
    // Makes the view that downloads the category file and the checklist
    // before the first post; without one those two steps are left out.
    void setFetchViewFactory(std::function<HtmlView *(QObject *parent)> f) { m_fetchFactory = std::move(f); }
    // The window the manual window is shown beside.
    void setRunWindow(QWidget *w) { m_runWindow = w; }
    // Is told each engine's outcome as it is judged (the submission ledger).
    void setRecorder(RunRecorder *recorder) { m_recorder = recorder; }
    // Takes a picture of the working view (PNG) when an engine is judged,
    // for the recorder.
    void setViewShooter(std::function<QByteArray()> shoot) { m_shootView = std::move(shoot); }
    // Shows the manual window when manual engines are included; without one
    // the manual engines stay failed.
    void setManualWindowLauncher(ManualWindowLauncher f) { m_manualLauncher = std::move(f); }
    PageSubmitter &submitter() { return *m_submitter; }
    HtmlView *workingView() const { return m_workingView; }
    // The sponsor view; nullptr while there is none.
    HtmlView *sponsorView() const { return m_sponsorView; }

    // The buttons of the run window.
    void StopClicked();
    void PauseClicked();
    void SkipClicked();

    // The report's view of the finished run.
    ReportData reportData() const;

    // Lets the window's widgets catch up (default: one yield).
    void yieldOnce();
    // The same, at most about once a frame.
    void yieldWhenDue();

private:
    // The run's steps, as the window takes them.
    PassHooks passStarted(RunPass pass, int lastIndex) override;
    bool prepareToPost(const RunLists &lists) override;
    std::optional<DownloadedDocument> fetch(const QString &address, qint64 startMs) override;
    EngineOutcome postMakerPage(const MakerPage &page) override;
    void scriptsNotSent(const QStringList &refused) override;
    void warn(const QString &) override {}
    void postEngines(RunLists &lists, bool canPost, const EngineJudged &judged) override;
    void finishRun(RunLists &lists) override;
    IndexNowTransport indexNowTransport() override;
    void indexNowStatus(const QString &text) override { setStatus(text); }
    bool indexNowAddressesFound(const IndexNowAddressList &list) override;
    void indexNowKeyFileProblem(const KeyFileCheck &check) override;
    void indexNowJudged(const IndexNowEngineResult &) override {}
    // The window's Stop ends the program.
    bool stopRequested() const override { return false; }

    void changed();
    void setStatus(const QString &text, bool visible = true);
    void setBar(int index);
    void waitOnSponsorPage();
    void choosePageFile();
    void showManualWindow();
    void closeRun();
    void takeIndexNowSettings();
    PostRecord postRecord(const EnginePage &page, double seconds) const;
    HtmlView *ensureSponsorView(); // makes the sponsor view on first use
    void releaseSponsorView();

    RunInput m_input;
    QPointer<HtmlView> m_workingView;
    QPointer<HtmlView> m_sponsorView;
    SponsorViewMaker m_makeSponsorView;
    PageSubmitter *m_submitter = nullptr;
    std::function<void()> m_screenChanged;
    QPointer<QWidget> m_runWindow;
    QPointer<QWidget> m_manualWindow;
    std::function<HtmlView *(QObject *parent)> m_fetchFactory;
    QPointer<HtmlView> m_fetchView; // made for the first download, gone before the first engine
    ManualWindowLauncher m_manualLauncher;
    RunRecorder *m_recorder = nullptr;
    std::function<QByteArray()> m_shootView;
    QByteArray m_lastShot; // the working view when the last engine was judged
    int m_runStartTime = 0;
    int m_lastIndex = 0;
    YieldPacer m_passPacer;
    bool m_askingStop = false;
};

// The IndexNow messages of the run window.
QString IndexNowAddressesQuestion(const IndexNowAddressList &list);
QString IndexNowKeyFileText(const KeyFileCheck &check);

// The status line before an engine with `remaining` engines after it.
QString EnginesRemainingText(int remaining);
// The texts of the run's three buttons' messages.
QString StopQuestionText();
QString StoppedText();
QString PausedText();
