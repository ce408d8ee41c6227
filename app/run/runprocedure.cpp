#include "run/runprocedure.h"

#include "htmlview/htmlview.h"
#include "run/catalogrefresh.h"
#include "run/formpages.h"
#include "run/pagefile.h"
#include "run/runhooks.h"
#include "run/runwait.h"
#include "state/clock.h"
#include "state/endprogram.h"
#include "state/messages.h"
#include "state/programstate.h"
#include "state/textfile.h"

#include <QCoreApplication>
#include <QFile>

QString EnginesRemainingText(int remaining)
{
    if (remaining == 1)
        return QStringLiteral("1 Engine remaining");
    if (remaining == 0)
        return QStringLiteral("Last Engine!");
    return SpacedNumber(remaining) + QStringLiteral(" Engines remaining");
}

QString StopQuestionText() { return QStringLiteral("Do you really want to stop submission?"); }

QString StoppedText()
{
    return QStringLiteral("Submission has been terminated.") + CR + CR
        + QStringLiteral("Please ensure your dialer disconnects");
}

QString PausedText()
{
    return QStringLiteral("Automatic Submission has been Paused") + CR + CR
        + QStringLiteral("Click Ok to re-start submission at any time.") + CR
        + QStringLiteral("If you disconnect from the net you may need to re-connect manually before continuing");
}

RunProcedure::RunProcedure(const RunInput &input, HtmlView *html1, HtmlView *html2, QObject *parent)
    : QObject(parent), m_input(input), m_html1(html1), m_html2(html2)
{
    m_submitter = new PageSubmitter(html1, screen, [this] { changed(); }, this);
}

void RunProcedure::changed()
{
    if (m_screenChanged)
        m_screenChanged();
}

// Lets pending events through without waiting for new ones: the passes
// yield once per catalogue row, so a wait here would add up.
void RunProcedure::yieldOnce() { QCoreApplication::processEvents(); }

void RunProcedure::setStatus(const QString &text, bool visible)
{
    screen.status = text;
    screen.statusVisible = visible;
    changed();
}

void RunProcedure::setBar(int index)
{
    const double w = ProgressBarWidth(index, programState().EngineCount, kBarFullWidth);
    if (w >= 0) {
        screen.bar2Width = w;
        changed();
    }
}

void RunProcedure::Load()
{
    ProgramState &s = programState();
    lists.List1 = QStringList{m_input.siteUrl};
    lists.List2 = QStringList{m_input.siteTitle};
    lists.List3 = QStringList{m_input.email};
    s.SkipRequested = false;
    s.ReplyShowDelay = 2;
    if (s.AdPage1 && m_html2)
        m_html2->LoadUrl(s.MakerUrl(QStringLiteral("/wizard/ad1.html")));
    changed();
}

void RunProcedure::Run()
{
    ProgramState &s = programState();

    // 1. Start.
    screen.skipEnabled = false;
    s.RunStartTime = WholeSecondsNow();
    s.EngineCount = int(m_input.engines.size()) - 1;
    setStatus(QStringLiteral("Sorting"));
    if (s.ManualPending) {
        screen.barVisible = true;
        changed();
    }

    // 2, 3. The work lists.
    PassHooks hooks;
    hooks.yield = [this] { yieldOnce(); };
    hooks.progress = [this](int i) { setBar(i); };
    SortingPass(m_input, s.ManualEngineCount, lists, hooks);

    screen.barVisible = true;
    screen.bar2Width = 1;
    setStatus(QStringLiteral("Compiling"));
    yieldOnce();
    CompilingPass(m_input, lists, hooks);

    // An automatic entry without a catalogue row is never posted.
    for (const QString &e : lists.SubStatus)
        if (!e.endsWith(QLatin1Char('~')) && !lists.AutoNameA.contains(e))
            outcomes.insert(e, {EngineOutcome::NoScript, 0});

    // 4. Every entry counts as failed until it is posted successfully.
    lists.selectAll();
    screen.barVisible = false;
    changed();

    // 5.
    setStatus(QStringLiteral("Connection/Authentification can take a while!"));
    yieldOnce();
    if (s.AdPage1)
        WaitQuietly([] { return false; }, qint64(s.AdPageSeconds * 1000));

    // 6. The page file.
    const PageFileChoice choice = ChoosePageFile(s.AppDir, [] { return programClock().randomFraction(); });
    if (choice.ok) {
        PagePath = choice.path;
        PageUrl = FileUrlForPath(PagePath);
    } else {
        MsgBox(PageFileProblemMessage(choice), 48, QStringLiteral("Temporary File"));
    }
    screen.statusVisible = true;
    changed();

    // 7, 8. Catalogue refresh and upload of the user's own scripts.
    if (m_fetchFactory) {
        HtmlView *fetch = m_fetchFactory(this);
        RefreshCategoryFile(fetch);
        if (pageFileMade()) {
            s.UploadPhase = true;
            UploadNewScripts(*this, fetch);
            // Whatever the last upload's answer still sends is not wanted.
            if (m_html1)
                m_html1->CancelLoad();
            s.UploadPhase = false;
        }
        delete fetch;
    }
    // 9.
    if (pageFileMade())
        PostLogEntry();

    // 10, 11.
    engineLoop();
    // 12.
    closeRun();
}

void RunProcedure::PostLogEntry()
{
    ProgramState &s = programState();
    const SubmissionInfo &info = submissionInfo();
    LogEntryValues v;
    v.siteTitle = lists.List2.value(0);
    v.email = lists.List3.value(0);
    v.siteUrl = lists.List1.value(0);
    v.state = info.state;
    v.country = info.country;
    v.appTitle = s.AppTitle;
    if (!WritePageFile(PagePath, BuildLogPage(v, s.MakerUrl(QStringLiteral("/cgi-bin/wizard/rivlog.cgi")))))
        return;
    s.DisplayUrl = lists.List1.value(0);
    m_submitter->SubmitPage(PageUrl);
}

void RunProcedure::UploadScript(const QString &scriptPath)
{
    ProgramState &s = programState();
    TextReader reader;
    if (!reader.open(scriptPath))
        return; // nothing to send; the run goes on
    QStringList scriptLines;
    QString line;
    while (reader.ReadTextLine(line))
        scriptLines << line;
    const QStringList page = BuildUploadPage(submissionInfo().email, s.MakerContact,
                                             s.MakerUrl(QStringLiteral("/cgi-bin/wizard/updateeng.cgi")), scriptLines);
    if (!WritePageFile(PagePath, page))
        return;
    s.ActiveEngineName = QStringLiteral("Updating The Data Files at Korvane to Reflect your new additions");
    s.DisplayUrl = submissionInfo().siteUrl;
    s.SubmitOk = false;
    m_submitter->SubmitPage(PageUrl);
}

void RunProcedure::engineLoop()
{
    ProgramState &s = programState();
    screen.statusVisible = false;
    screen.pauseEnabled = true;
    screen.skipEnabled = true;
    if (s.AdPage1)
        screen.html2Enlarged = true;
    else
        screen.sitepost = true;
    screen.connecting = false;
    changed();
    if (s.ManualPending) {
        if (const ManualWindowLauncher &launch = manualWindowLauncher())
            m_manualWindow = launch(lists, m_runWindow);
        if (!m_manualWindow) {
            // Nobody works through the manual queue: its engines stay failed.
            s.ManualPending = false;
        }
    }

    s.EngineCount = int(lists.AutoFileA.size()) - 1;
    setStatus(QString());
    for (int i = 0; i <= s.EngineCount; ++i) {
        setStatus(EnginesRemainingText(s.EngineCount - i));
        const QString name = lists.AutoNameA.value(i);
        s.ActiveEngineName = name;
        if (!pageFileMade()) {
            outcomes.insert(name, {EngineOutcome::PageError, 0});
            continue;
        }
        const EnginePage page = WriteEnginePage(lists.AutoFileA.value(i), name, PagePath, submissionInfo());
        if (page.status == EnginePage::ScriptError) {
            MsgBox(ScriptErrorMessage(name), 0, QStringLiteral("Error in Script"));
            outcomes.insert(name, {EngineOutcome::ScriptError, 0});
            continue;
        }
        if (page.status == EnginePage::PageError) {
            outcomes.insert(name, {EngineOutcome::PageError, 0});
            continue;
        }
        s.DisplayUrl = submissionInfo().siteUrl;
        s.SubmitOk = false;
        m_submitter->SubmitPage(PageUrl);
        outcomes.insert(name, m_submitter->outcome());
        if (s.SubmitOk)
            lists.clearSelection(name);
    }
}

void RunProcedure::closeRun()
{
    ProgramState &s = programState();
    setStatus(screen.status, false);
    WaitQuietly([] { return !programState().ManualPending; });
    if (m_manualWindow) {
        m_manualWindow->close();
        delete m_manualWindow.data();
    }

    if (m_html1)
        m_html1->CancelLoad();
    screen.html2Enlarged = false;
    screen.html1Enlarged = false;
    if (!s.AdPage2) {
        screen.sitepost = false;
        screen.finished = true;
        changed();
    } else {
        if (m_html2)
            m_html2->LoadUrl(s.MakerUrl(QStringLiteral("/wizard/ad2.html")));
        screen.html2Enlarged = true;
        changed();
        WaitQuietly([] { return false; }, qint64(s.AdPageSeconds * 1000));
    }

    if (pageFileMade())
        QFile::remove(PagePath);
}

void RunProcedure::StopClicked()
{
    if (MsgBox(StopQuestionText(), 36, QString()) != MsgYes)
        return;
    MsgBox(StoppedText(), 0, QString());
    EndProgram(0);
}

void RunProcedure::PauseClicked() { MsgBox(PausedText(), 0, QStringLiteral("Submission Paused")); }

void RunProcedure::SkipClicked()
{
    if (screen.skipEnabled)
        programState().SkipRequested = true;
}

ReportData RunProcedure::reportData() const
{
    const ProgramState &s = programState();
    const SubmissionInfo &info = submissionInfo();
    ReportData d;
    d.runStartTime = s.RunStartTime;
    d.appTitle = s.AppTitle;
    d.siteTitle = info.siteTitle;
    d.siteUrl = info.siteUrl;
    d.email = info.email;
    d.keywords = info.keywords;
    for (int i = 0; i < lists.SubStatus.size(); ++i) {
        ReportEntry e;
        e.text = lists.SubStatus[i];
        e.success = !lists.SubSelected.value(i, true);
        if (!e.success)
            e.note = outcomes.value(e.text).note();
        d.entries << e;
    }
    return d;
}
