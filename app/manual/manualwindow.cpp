#include "manual/manualwindow.h"

#include "htmlview/browserview.h"
#include "htmlview/htmlview.h"
#include "manual/keysender.h"
#include "manual/userpage.h"
#include "state/programstate.h"
#include "ui/messages.h"
#include "ui/screenshot.h"
#include "ui/window.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QUrl>
#include <QWebEngineProfile>

namespace {
constexpr int kStartWidth = 8535, kStartHeight = 6450;
constexpr int kStripHeight = 285, kStripButtonHeight = 225;
constexpr int kStripLefts[kAutoFillKeyCount] = {0, 1320, 2640, 3960, 5280};
constexpr int kStripWidths[kAutoFillKeyCount] = {1305, 1305, 1305, 1305, 1395};
constexpr int kReloadLeft = 6690, kReloadWidth = 1635;
// A page process that gives no sign of life this long is busy for ever.
constexpr qint64 kPageAnswerMs = 1000;

// The keys the window takes for itself. Every other key, characters and
// arrows alike, goes on to the focused control untouched.
bool IsWindowKey(int key)
{
    return (key >= Qt::Key_F2 && key <= Qt::Key_F6) || key == Qt::Key_F8;
}

QRect PixelsRect(const QRect &twips) { return TwipsRect(twips.x(), twips.y(), twips.width(), twips.height()); }

// Where a window of that size goes beside the run: to the run's right when
// the screen has room there, else to its left, else against the screen's
// right edge (overlapping the run as little as the screen allows).
QPoint PlaceBeside(QSize size, const QRect &run, const QRect &screen)
{
    if (!screen.isValid() || run.right() + 1 + size.width() <= screen.right() + 1)
        return {run.right() + 1, run.top()};
    if (run.left() - size.width() >= screen.left())
        return {run.left() - size.width(), run.top()};
    return {qMax(screen.left(), screen.right() + 1 - size.width()), run.top()};
}
} // namespace

ManualWindow::ManualWindow(RunLists &lists, const SiteData &site, const HtmlViewFactory &factory, QWidget *parent)
    : QWidget(parent, Qt::Window), m_lists(lists), m_site(site)
{
    setObjectName(QStringLiteral("ManSub"));
    setFont(WindowFont(8.25));
    m_client = new QWidget(this);
    m_client->setObjectName(QStringLiteral("client"));
    if (factory)
        m_view = factory(m_client);
    if (m_view)
        m_view->setObjectName(QStringLiteral("HTML1"));
    build();
}

ManualWindow::~ManualWindow()
{
    qApp->removeEventFilter(this);
}

void ManualWindow::build()
{
    m_menuBar = new QMenuBar(this);
    QMenu *file = m_menuBar->addMenu(QStringLiteral("File"));
    QAction *reload = file->addAction(QStringLiteral("Reload Startup Page for the Current Engine"));
    reload->setObjectName(QStringLiteral("MnuReload"));
    QAction *exit = file->addAction(QStringLiteral("Exit"));
    exit->setObjectName(QStringLiteral("mnuexit"));
    QMenu *options = m_menuBar->addMenu(QStringLiteral("Options"));
    m_loadImages = options->addAction(QStringLiteral("Load Images"));
    m_loadImages->setObjectName(QStringLiteral("MnuLdIm"));
    m_loadImages->setCheckable(true);
    connect(reload, &QAction::triggered, this, &ManualWindow::Reload);
    connect(exit, &QAction::triggered, this, &ManualWindow::MenuExit);
    // The check mark follows the view's setting, which the click changes.
    connect(m_loadImages, &QAction::triggered, this, &ManualWindow::ToggleLoadImages);

    m_strip = new QWidget(m_client);
    m_strip->setObjectName(QStringLiteral("strip"));
    for (int i = 0; i < kAutoFillKeyCount; ++i) {
        auto *b = AddButton(m_strip, QStringLiteral("Command4%1").arg(i), AutoFillButtonCaption(i), kStripLefts[i],
                            30, kStripWidths[i], kStripButtonHeight);
        b->setProperty("index", i);
        b->installEventFilter(this);
        connect(b, &QPushButton::clicked, this,
                [i] { MsgBox(AutoFillExplanation(i), MsgInformation, kAutoFillTitle); });
        m_keyButtons[i] = b;
    }
    m_reloadButton = AddButton(m_strip, QStringLiteral("Command5"), QStringLiteral("F8 - Reload Form"), kReloadLeft,
                               30, kReloadWidth, kStripButtonHeight);
    m_reloadButton->installEventFilter(this);
    connect(m_reloadButton, &QPushButton::clicked, this, &ManualWindow::Reload);

    m_heading = AddLabel(m_client, QStringLiteral("Label1"), QStringLiteral("Manual Submission"), 10, 350);
    QFont headingFont(QStringLiteral("Arial"), 12);
    headingFont.setBold(true);
    m_heading->setFont(headingFont);
    m_heading->installEventFilter(this);
    m_hint = AddLabel(m_client, QStringLiteral("Label2"), StartHint(), 10, 625);
    m_hint->setWordWrap(true);
    m_hint->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    m_status = AddLabel(m_client, QStringLiteral("Status"), QStringLiteral("Load Status"), 1000, 0);
    m_exit = new QPushButton(QStringLiteral("Exit"), m_client);
    m_exit->setObjectName(QStringLiteral("Command1"));
    m_failed = new QPushButton(QStringLiteral("Failed Submission"), m_client);
    m_failed->setObjectName(QStringLiteral("Command3"));
    m_next = new QPushButton(QStringLiteral("Start Submission"), m_client);
    m_next->setObjectName(QStringLiteral("Command2"));
    connect(m_exit, &QPushButton::clicked, this, &ManualWindow::ExitClicked);
    connect(m_failed, &QPushButton::clicked, this, &ManualWindow::FailedSubmission);
    connect(m_next, &QPushButton::clicked, this, &ManualWindow::StartOrNextEngine);

    // The pointer over the window's face gives the page the keyboard, so
    // that the F-keys reach the field the user is in.
    m_client->setMouseTracking(true);
    m_client->installEventFilter(this);

    if (m_view) {
        if (QWidget *w = m_view->widget())
            w->setObjectName(QStringLiteral("HTML1View"));
        connect(m_view, &HtmlView::TransferStateChanged, this, [this](int code) { showStatus(code, true); });
        connect(m_view, &HtmlView::ViewMouseMove, this, [this] {
            m_hint->setText(PageHint());
            focusView();
        });
    }

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &ManualWindow::timerTick);
}

void ManualWindow::Load()
{
    // Key preview: the window sees every key before the focused control.
    qApp->installEventFilter(this);
    setWindowTitle(ManualCaption(programState().AppTitle));
    m_awaitingStart = true;
    m_currentEngineName.clear();
    m_currentStartUrl.clear();
    resize(TwipsSize(kStartWidth, kStartHeight));
    layOut();
    m_keys = BuildAutoFillKeys(m_site);
    m_timer->start();
}

void ManualWindow::layOut()
{
    const QSize twips(PixelsToTwips(width()), PixelsToTwips(height()));
    const ManualLayout l = LayOutManual(twips);
    const int menuHeight = m_menuBar->sizeHint().height();
    m_menuBar->setGeometry(0, 0, width(), menuHeight);
    m_client->setGeometry(0, menuHeight, width(), height() - menuHeight);
    m_strip->setGeometry(0, 0, width(), Twips(kStripHeight));
    m_heading->adjustSize();
    m_hint->setGeometry(PixelsRect(l.label2));
    if (m_view && m_view->widget())
        m_view->widget()->setGeometry(PixelsRect(l.view));
    m_status->setGeometry(PixelsRect(l.status));
    m_exit->setGeometry(PixelsRect(l.exitButton));
    m_next->setGeometry(PixelsRect(l.nextButton));
    m_failed->setGeometry(PixelsRect(l.failedButton));
    for (QPushButton *b : {m_exit, m_next, m_failed})
        b->setVisible(true);
}

void ManualWindow::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    if (isMinimized())
        return;
    const QSize twips(PixelsToTwips(width()), PixelsToTwips(height()));
    const QSize snapped = SnappedManualSize(twips);
    if (snapped != twips) {
        // The resize comes back here with the snapped size.
        resize(snapped.width() != twips.width() ? Twips(snapped.width()) : width(),
               snapped.height() != twips.height() ? Twips(snapped.height()) : height());
        return;
    }
    layOut();
}

void ManualWindow::StartOrNextEngine()
{
    if (m_awaitingStart) {
        m_next->setText(QStringLiteral("Next Engine ->"));
        m_awaitingStart = false;
    }
    recordLeftEngine();
    if (m_view)
        m_view->CancelLoad();
    m_hint->setText(PageHint());
    if (m_lists.manualQueue.isEmpty()) {
        MsgBox(CompletionText(), MsgInformation, kCompletionTitle);
        programState().ManualPending = false;
        m_phaseEnded = true;
        hide();
        return;
    }
    const ManualEngine engine = m_lists.manualQueue.takeFirst();
    m_currentEngineName = engine.name;
    m_heading->setText(EngineHeading(engine));
    m_heading->adjustSize();
    m_currentStartUrl = engine.url;
    m_currentRecorded = false;
    m_shownFor.start();
    loadStartPage();
    MarkManualVisited(m_lists, engine.name);
    focusView();
}

void ManualWindow::FailedSubmission()
{
    MarkManualFailed(m_lists, m_currentEngineName);
    focusView();
    StartOrNextEngine();
}

void ManualWindow::ExitClicked()
{
    if (MsgBox(ExitQuestion(), MsgYesNo, QString(), this) != MsgYes)
        return;
    MenuExit();
}

void ManualWindow::MenuExit()
{
    endManualPhase();
    close();
}

// The page as the user left it: the document the view last received (the
// engine's answer when the user sent its form) and the view's picture,
// which shows what was typed into the fields.
void ManualWindow::recordLeftEngine()
{
    if (m_currentRecorded || !m_recorder)
        return;
    m_currentRecorded = true;
    const RunEngine *left = nullptr;
    for (const RunEngine &e : m_lists.engines)
        if (e.isManual() && e.name == m_currentEngineName) {
            left = &e;
            break;
        }
    if (!left)
        return;
    PostRecord record;
    record.postedTo = m_currentStartUrl;
    record.seconds = m_shownFor.isValid() ? m_shownFor.nsecsElapsed() / 1e9 : 0;
    record.reason = left->succeeded() ? QString() : left->outcome.note();
    if (m_view) {
        const QByteArray page = m_view->DocumentBytes();
        record.finalAddress = QUrl(m_view->CurrentUrl()).toString(QUrl::FullyEncoded);
        record.answerBytes = page.size();
        record.answerHead = page.left(kRecordedAnswerBytes);
        record.screenshotPng = WidgetScreenshotPng(m_view->widget());
    }
    m_recorder->engineJudged(*left, record);
}

void ManualWindow::endManualPhase()
{
    recordLeftEngine();
    m_phaseEnded = true;
    programState().ManualPending = false;
}

void ManualWindow::closeEvent(QCloseEvent *event)
{
    // The close box leaves the phase as the menu's Exit does, so that the
    // run never waits for a window that is gone.
    if (!m_phaseEnded)
        endManualPhase();
    m_timer->stop();
    QWidget::closeEvent(event);
}

void ManualWindow::Reload()
{
    loadStartPage();
}

void ManualWindow::loadStartPage()
{
    if (!m_view)
        return;
    // A page busy for ever in its script keeps its process from loading
    // another: the process is replaced first.
    if (!m_view->PageResponds(kPageAnswerMs))
        m_view->RestartPage();
    m_view->LoadUrl(m_currentStartUrl);
}

void ManualWindow::ToggleLoadImages()
{
    // The action has already changed its check mark: checked now means
    // "pages come with their images".
    if (m_view)
        m_view->setDeferImages(!m_loadImages->isChecked());
}

void ManualWindow::showStatus(int stateCode, bool fromEvent)
{
    if (const std::optional<QString> text = TransferStatusText(stateCode, fromEvent))
        m_status->setText(*text);
}

void ManualWindow::timerTick()
{
    if (m_view)
        showStatus(m_view->TransferState(), false);
    AdvanceIconFrame();
}

void ManualWindow::focusView()
{
    if (m_view && m_view->widget())
        m_view->widget()->setFocus(Qt::OtherFocusReason);
}

void ManualWindow::typeKeys(const QString &keys)
{
    m_typing = true;
    SendKeys(keys);
    m_typing = false;
}

void ManualWindow::runKey(int key)
{
    switch (key) {
    case Qt::Key_F2: typeKeys(m_keys.name); break;
    case Qt::Key_F3: typeKeys(m_keys.email); break;
    case Qt::Key_F4: typeKeys(m_keys.title); break;
    case Qt::Key_F5: typeKeys(m_keys.url); break;
    case Qt::Key_F6: typeKeys(FocusTakesLines() ? m_keys.description : m_keys.descriptionOneLine); break;
    case Qt::Key_F8:
        if (m_view) {
            m_view->CancelLoad();
            loadStartPage();
        }
        break;
    default: break;
    }
}

bool ManualWindow::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        auto *w = qobject_cast<QWidget *>(watched);
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (m_typing || !w || w->window() != this || !IsWindowKey(key))
            break;
        // A held key types its string once; the release is the window's too.
        if (event->type() == QEvent::KeyPress && !static_cast<QKeyEvent *>(event)->isAutoRepeat())
            runKey(key);
        return true;
    }
    case QEvent::Enter:
        if (watched == m_reloadButton)
            m_hint->setText(ReloadHint());
        else if (watched == m_heading)
            focusView();
        else if (auto *b = qobject_cast<QPushButton *>(watched); b && b->property("index").isValid())
            m_hint->setText(AutoFillHint(b->property("index").toInt()));
        break;
    case QEvent::MouseMove:
        if (watched == m_client)
            focusView();
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

namespace {
// The manual window's pages run in a page process of their own, apart from
// the run's: a page busy for ever in its script on one side never freezes
// the other, and ending the process of one never takes the other's page
// along. Like the default profile it keeps nothing on disk.
QWebEngineProfile *ManualProfile()
{
    static QPointer<QWebEngineProfile> profile;
    if (!profile)
        profile = new QWebEngineProfile(qApp);
    return profile;
}
} // namespace

HtmlView *CreateManualView(QWidget *parent)
{
    return new BrowserView(parent, new UserPage(ManualProfile(), parent->window()), BrowserView::Shows::WebPages);
}

QWidget *ShowManualWindow(RunLists &lists, const SiteData &site, QWidget *runWindow, RunRecorder *recorder)
{
    auto *window = new ManualWindow(lists, site, CreateManualView, runWindow);
    window->setRecorder(recorder);
    window->Load();
    window->show();
    if (runWindow)
        window->move(PlaceBeside(window->frameGeometry().size(), runWindow->frameGeometry(),
                                 runWindow->screen() ? runWindow->screen()->availableGeometry() : QRect()));
    return window;
}
