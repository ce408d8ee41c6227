/*
 * Builds the fixed-size run window from twips measures: three pictures stacked in the display
 * area, the two browser views collapsed to a point there, and the row of status line, progress bar
 * and buttons below. RunProcedure keeps the run's RunScreen and calls applyScreen after each
 * change; applyScreen copies that state onto the widgets and lays the enlarged views over the
 * pictures. Load shows the window and clicks the hidden Start button, which runs the whole run
 * inside startSubmit and then hands the report data to the report opener. Closing the window while
 * the run is going is routed to Stop.
 */
#include "run/runwindow.h"

#include "htmlview/htmlview.h"
#include "run/runpictures.h"
#include "run/runprocedure.h"
#include "state/programstate.h"
#include "ui/window.h"

#include <QCloseEvent>
#include <QFrame>
#include <QLabel>
#include <QPushButton>

namespace {
// The form's outer size in twips; build() fixes the window at it.
constexpr int kFormWidth = 6720, kFormHeight = 4320;
}

RunWindow::RunWindow(const RunInput &input, const HtmlViewFactory &factory, QWidget *parent)
    : QWidget(parent), m_viewFactory(factory)
{
    setObjectName(QStringLiteral("Form1"));
    // A fixed border with a minimise button and no maximise button. Only
    // the hints given here: without the customising hint the window system
    // adds its own.
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint);
    m_workingView = makeView(QStringLiteral("HTML1"));
    // The sponsor view is made only when the run asks for it; the lambda also stores it in
    // m_sponsorView so that applyScreen can place it. The run must exist before build(), whose
    // button connections call it.
    m_run = new RunProcedure(input, m_workingView, [this] { return m_sponsorView = makeView(QStringLiteral("HTML2")); }, this);
    m_run->setRunWindow(this);
    build();
    // Set only after build(): applyScreen touches the labels, frames and buttons that build()
    // creates.
    m_run->setScreenChanged([this] { applyScreen(); });
    // Puts the initial state on screen: the Connecting picture, with the status line, bar and
    // Pause and Skip disabled.
    applyScreen();
}

// A view in the display area, collapsed until the run enlarges it.
HtmlView *RunWindow::makeView(const QString &name)
{
    // Without a factory or a view the pointer stays null; applyScreen's placeView then skips it.
    if (!m_viewFactory)
        return nullptr;
    HtmlView *view = m_viewFactory(this);
    if (!view)
        return nullptr;
    // Nobody answers the pages of a run: its views never wait for a person.
    view->setUnattended(true);
    view->setObjectName(name);
    if (QWidget *w = view->widget()) {
        w->setParent(this);
        // Zero size at the display area's top-left corner, so the view takes no room until
        // enlarged.
        w->setGeometry(QRect(TwipsRect(kDisplayLeft, kDisplayTop, 0, 0).topLeft(), QSize(0, 0)));
        w->show();
    }
    return view;
}

RunWindow::~RunWindow() = default;

void RunWindow::build()
{
    setFixedSize(TwipsSize(kFormWidth, kFormHeight));
    // The bottom row's measures are made for a small sans-serif face.
    setFont(WindowFont(8.25));
    const QSize area = TwipsSize(kDisplayWidth, kDisplayHeight);

    // All three pictures share the display area; siblings made later lie above earlier ones, so
    // Connecting is lowest until applyScreen raises another.
    auto picture = [&](const char *name, RunPicture which) {
        auto *l = new QLabel(this);
        l->setObjectName(QLatin1String(name));
        l->setPixmap(DrawRunPicture(which, area));
        PlaceTwips(l, kDisplayLeft, kDisplayTop, kDisplayWidth, kDisplayHeight);
        return l;
    };
    m_connecting = picture("Connecting", RunPicture::Connecting);
    m_sitepost = picture("Sitepost", RunPicture::Sitepost);
    m_finished = picture("Finished", RunPicture::Finished);

    auto whiteLabel = [&](const char *name, int top, int w, int h) {
        // Children of the Sitepost picture, so they show and hide with it.
        auto *l = new QLabel(m_sitepost);
        l->setObjectName(QLatin1String(name));
        l->setTextFormat(Qt::PlainText); // an engine's name, the site's address
        l->setStyleSheet(QStringLiteral("color: white; background: transparent;"));
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
        l->setWordWrap(true);
        PlaceTwips(l, 120, top, w, h);
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
        return l;
    };
    m_postto = whiteLabel("Postto", 2430, 4035, 255);
    m_submittedUrl = whiteLabel("SubmittedUrl", 2670, 4185, 465);

    m_pause = new QPushButton(QStringLiteral("Pause"), this);
    m_pause->setObjectName(QStringLiteral("Command3"));
    PlaceTwips(m_pause, 30, 3900, 795, 345);
    m_qwikTip = new QLabel(this);
    m_qwikTip->setObjectName(QStringLiteral("QwikTip"));
    m_qwikTip->setTextFormat(Qt::PlainText);
    PlaceTwips(m_qwikTip, 900, 3930, 3675, 225);
    m_progressFrame = new QFrame(this);
    m_progressFrame->setObjectName(QStringLiteral("Bar1"));
    m_progressFrame->setFrameShape(QFrame::Box);
    m_progressFrame->setStyleSheet(QStringLiteral("QFrame#Bar1 { background: white; border: 1px solid #808080; }"));
    PlaceTwips(m_progressFrame, 2790, 3900, 1785, 315);
    m_progressBar = new QFrame(m_progressFrame);
    m_progressBar->setObjectName(QStringLiteral("Bar2"));
    m_progressBar->setStyleSheet(QStringLiteral("background: rgb(0, 0, 192);"));
    // The -30 twips offset lays the fill over the frame's border; its width starts at zero and
    // applyScreen sets it from progressBarWidth.
    PlaceTwips(m_progressBar, -30, -30, 0, 315);
    m_skip = new QPushButton(QStringLiteral("Skip to next ->"), this);
    m_skip->setObjectName(QStringLiteral("skip"));
    m_skip->setStyleSheet(QStringLiteral("QPushButton#skip { background: white; border: 1px solid #707070; "
                                         "border-radius: 2px; padding: 0px; } QPushButton#skip:disabled { color: #a0a0a0; }"));
    PlaceTwips(m_skip, 4650, 3900, 1185, 345);
    m_stop = new QPushButton(QStringLiteral("Stop!"), this);
    m_stop->setObjectName(QStringLiteral("Command1"));
    PlaceTwips(m_stop, 5880, 3900, 765, 345);
    m_start = new QPushButton(QStringLiteral("Start Submit"), this);
    m_start->setObjectName(QStringLiteral("Command2"));
    // Never shown; Load clicks it to start the run.
    m_start->hide();

    connect(m_stop, &QPushButton::clicked, this, [this] { m_run->StopClicked(); });
    connect(m_pause, &QPushButton::clicked, this, [this] { m_run->PauseClicked(); });
    connect(m_skip, &QPushButton::clicked, this, [this] { m_run->SkipClicked(); });
    connect(m_start, &QPushButton::clicked, this, &RunWindow::startSubmit);
}

void RunWindow::applyScreen()
{
    const RunScreen &s = m_run->screen;
    m_connecting->setVisible(s.connecting);
    m_sitepost->setVisible(s.sitepost);
    m_finished->setVisible(s.finished);
    // Stacking: the pictures in their order, the views above them when
    // enlarged.
    if (s.sitepost)
        m_sitepost->raise();
    // Raised after Sitepost, so Finished lies on top when both are visible.
    if (s.finished)
        m_finished->raise();
    m_postto->setText(s.postto);
    m_postto->setVisible(s.posttoVisible);
    m_submittedUrl->setText(s.submittedUrl);
    m_submittedUrl->setVisible(s.submittedUrlVisible);
    auto placeView = [](HtmlView *v, bool enlarged) {
        if (!v || !v->widget())
            return;
        QWidget *w = v->widget();
        if (enlarged) {
            w->setGeometry(TwipsRect(kDisplayLeft, kDisplayTop, kDisplayWidth, kDisplayHeight));
            w->raise();
        } else {
            w->setGeometry(QRect(TwipsRect(kDisplayLeft, kDisplayTop, 0, 0).topLeft(), QSize(0, 0)));
        }
    };
    placeView(m_sponsorView, s.sponsorViewEnlarged);
    // The working view is placed last, so when both views are enlarged it ends up above the
    // sponsor view.
    placeView(m_workingView, s.workingViewEnlarged);
    m_qwikTip->setText(s.status);
    m_qwikTip->setVisible(s.statusVisible);
    m_progressFrame->setVisible(s.barVisible);
    // The width in twips is truncated: 892.6 becomes 892, and Twips converts that for the screen.
    m_progressBar->setGeometry(Twips(-30), Twips(-30), Twips(int(s.progressBarWidth)), Twips(315));
    // Raised after the pictures and views so the bar's frame stays on top of whatever was raised
    // earlier in this pass.
    if (s.barVisible)
        m_progressFrame->raise();
    m_pause->setEnabled(s.pauseEnabled);
    m_skip->setEnabled(s.skipEnabled);
    if (m_observer)
        m_observer(s);
}

void RunWindow::setManualWindowLauncher(ManualWindowLauncher f) { m_run->setManualWindowLauncher(std::move(f)); }

void RunWindow::setFetchViewFactory(std::function<HtmlView *(QObject *parent)> f)
{
    m_run->setFetchViewFactory(std::move(f));
}

void RunWindow::Load()
{
    setWindowTitle(programState().AppTitle);
    m_run->Load();
    show();
    CentreOnScreen(this);
    // click() emits clicked at once, so Load returns only after the run has finished and the
    // report opener has been called.
    m_start->click();
}

void RunWindow::startSubmit()
{
    // The run lets events through while it works, so a second click would otherwise start a nested
    // run.
    if (m_running)
        return;
    m_running = true;
    m_run->Run();
    // Cleared before the report opens, so closing the window from then on closes it normally.
    m_running = false;
    if (m_reportOpener)
        m_reportOpener(m_run->reportData());
}

void RunWindow::closeEvent(QCloseEvent *e)
{
    // Closing the window during a run is the same as "Stop!".
    if (m_running) {
        // The window stays open; StopClicked asks, and on Yes ends the program.
        e->ignore();
        m_run->StopClicked();
        return;
    }
    QWidget::closeEvent(e);
}
