#pragma once
// One submission run, from the main window's selection to the moment the
// report opens: the work lists, the page file, the log entry, the engine
// loop and the close of the run. The window shows `screen`; the views are
// given from outside so that tests drive the run with scripted views.
#include "report/reportdata.h"
#include "run/outcome.h"
#include "run/runinput.h"
#include "run/runlists.h"
#include "run/runscreen.h"
#include "run/submitpage.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QWidget>
#include <functional>

#include "htmlview/htmlview.h"

class RunProcedure : public QObject {
    Q_OBJECT
public:
    RunProcedure(const RunInput &input, HtmlView *html1, HtmlView *html2, QObject *parent = nullptr);

    // What the window does when it loads, before the run: the site fields
    // into List1..List3, SkipRequested cleared, ReplyShowDelay 2, and the
    // sponsor page requested when there is one.
    void Load();
    // The run, up to the point where the report opens.
    void Run();

    // The run's state.
    RunScreen screen;
    RunLists lists;
    QString PagePath;
    QString PageUrl;
    // How the post to each automatic engine ended, by engine name.
    QHash<QString, EngineOutcome> outcomes;
    bool pageFileMade() const { return !PagePath.isEmpty(); }

    // Called after every change of `screen`.
    void setScreenChanged(std::function<void()> f) { m_screenChanged = std::move(f); }
    // Makes the view that downloads the category file and the checklist
    // before the first post; without one those two steps are left out.
    void setFetchViewFactory(std::function<HtmlView *(QObject *parent)> f) { m_fetchFactory = std::move(f); }
    // The window the manual window is shown beside.
    void setRunWindow(QWidget *w) { m_runWindow = w; }
    PageSubmitter &submitter() { return *m_submitter; }
    HtmlView *html1() const { return m_html1; }
    HtmlView *html2() const { return m_html2; }

    // Posts one script to the maker (used by the script upload step).
    void UploadScript(const QString &scriptPath);
    // Writes the log page and posts it.
    void PostLogEntry();

    // The buttons of the run window.
    void StopClicked();
    void PauseClicked();
    void SkipClicked();

    // The report's view of the finished run.
    ReportData reportData() const;

    // Lets the window's widgets catch up (default: one yield).
    void yieldOnce();

private:
    void changed();
    void setStatus(const QString &text, bool visible = true);
    void setBar(int index);
    void engineLoop();
    void closeRun();

    RunInput m_input;
    QPointer<HtmlView> m_html1;
    QPointer<HtmlView> m_html2;
    PageSubmitter *m_submitter = nullptr;
    std::function<void()> m_screenChanged;
    QPointer<QWidget> m_runWindow;
    QPointer<QWidget> m_manualWindow;
    std::function<HtmlView *(QObject *parent)> m_fetchFactory;
};

// The status line before an engine with `remaining` engines after it.
QString EnginesRemainingText(int remaining);
// The texts of the run's three buttons' messages.
QString StopQuestionText();
QString StoppedText();
QString PausedText();
