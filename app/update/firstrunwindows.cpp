/*
 * Runs the first-run setup as a chain of windows. FirstRunSetup shows the welcome window. An
 * accepted address brings up the connection prompt and writes the user data file. The prompt's
 * button runs the category download behind a progress window and, once that file is stored, the
 * engine data update. Every window derives from FirstRunWindow, whose closedByUser signal
 * separates a close by hand from closeQuietly, so only a manual close records a reason for giving
 * up. FirstRunSetup::run waits in WaitUntil until both files are present and no download runs, or
 * until a reason is set, then quietly closes what is still open.
 */
#include "update/firstrunwindows.h"

#include "catalogue/datafiles.h"
#include "htmlview/useragent.h"
#include "htmlview/htmlview.h"
#include "htmlview/htmlviewfactory.h"
#include "state/wait.h"
#include "ui/messages.h"
#include "ui/window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QTimer>

namespace {
// Plain text, so an address or message is shown exactly as written and never read as markup; word
// wrap lets the fixed rectangle hold several lines of it.
QLabel *AddWrappedLabel(QWidget *parent, const QString &name, const QString &text, int left, int top, int width,
                        int height)
{
    auto *l = AddControl<QLabel>(parent, name, left, top, width, height);
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->setWordWrap(true);
    return l;
}

QFont WelcomeFont()
{
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(15.75);
    font.setBold(true);
    return font;
}

// The three pictures of the progress window: connecting, loading, done.
QPixmap ProgressPicture(int which)
{
    // Each picture is drawn on a transparent 40 by 40 pixmap. Only 0 and 1 have their own drawing,
    // so 2 and any other index all draw the green tick.
    QPixmap pm(40, 40);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    if (which == 0) {
        p.drawRect(2, 12, 12, 10);
        p.drawRect(26, 12, 12, 10);
        p.setPen(QPen(Qt::darkBlue, 2, Qt::DotLine));
        p.drawLine(14, 17, 26, 17);
    } else if (which == 1) {
        p.setBrush(QColor(0, 0, 160));
        // Seven points trace a downward arrow: a shaft from x 14 to 26 down to y 20, widening to x
        // 6 and 34, with the point at (20, 36).
        const QPoint arrow[] = {{14, 4}, {26, 4}, {26, 20}, {34, 20}, {20, 36}, {6, 20}, {14, 20}};
        p.drawPolygon(arrow, 7);
    } else {
        p.setPen(QPen(QColor(0, 128, 0), 5));
        p.drawLine(6, 20, 16, 32);
        p.drawLine(16, 32, 34, 8);
    }
    return pm;
}

// Animates a window's icon with the shared frames every 100 ms.
void AnimateIcon(QWidget *w)
{
    // The timer is parented to the window, so Qt deletes it with the window and the animation ends
    // with it.
    auto *timer = new QTimer(w);
    timer->setInterval(100);
    QObject::connect(timer, &QTimer::timeout, w, [w] { AnimateWindowIcon(w); });
    timer->start();
}
} // namespace

FirstRunWindow::FirstRunWindow(const QString &name, const QString &appTitle, int widthTwips, int heightTwips)
{
    setObjectName(name);
    setWindowTitle(appTitle);
    StyleFixedDialog(this, widthTwips, heightTwips);
    // Non-modal: each window is opened with show() while the setup waits elsewhere, so the
    // connection prompt can stay open beneath the progress window.
    setModal(false);
    AnimateIcon(this);
}

void FirstRunWindow::closeQuietly()
{
    // The flag is set before close() so closeEvent sees it and stays silent. It is never reset, so
    // once a window is closed quietly, it never emits closedByUser again.
    m_quiet = true;
    close();
}

void FirstRunWindow::closeEvent(QCloseEvent *e)
{
    // A close is never refused, only reported; the flag decides whether the user counts as giving
    // up.
    e->accept();
    if (!m_quiet)
        emit closedByUser();
}

void FirstRunWindow::reject()
{
    // Esc arrives here. QDialog's own reject only hides the window without a closeEvent, so
    // routing it through close() makes Esc count as giving up, like the title-bar button.
    close();
}

QString ExampleEmailHint()
{
    return QStringLiteral("For example:  webmaster@my-site.example");
}

// ---- WelcomeWindow -----------------------------------------------------------

WelcomeWindow::WelcomeWindow(const QString &appTitle, const QString &prefilledEmail)
    : FirstRunWindow(QStringLiteral("Form3"), appTitle, 6000, 3720)
{
    auto *welcome = AddWrappedLabel(this, QStringLiteral("Welcome"), QStringLiteral("Welcome to the Postrider"), 240,
                                    120, 5520, 420);
    welcome->setFont(WelcomeFont());
    AddWrappedLabel(this, QStringLiteral("Label1_0"),
                    QStringLiteral("As no data files were found,  we assume this is the first time you are running the Postrider."),
                    240, 660, 5520, 420);
    AddWrappedLabel(this, QStringLiteral("Label1_1"),
                    QStringLiteral("In order to complete the installation of the Wizard,  please enter your email address into the box below then press the continue button to connect to the net and let the Wizard download the data files."),
                    240, 1140, 5520, 840);
    AddWrappedLabel(this, QStringLiteral("Label1_2"), QStringLiteral("Your email address"), 240, 2145, 1680, 240);
    m_email = AddControl<QLineEdit>(this, QStringLiteral("Text1"), 1980, 2100, 3780, 315);
    m_email->setText(prefilledEmail);
    // The window filters its own address box so focus changes can show and clear the example hint
    // beneath it.
    m_email->installEventFilter(this);
    // The hint line starts empty and holds text only while the address box has focus.
    m_hint = AddWrappedLabel(this, QStringLiteral("Label2"), QString(), 1980, 2460, 3780, 240);
    auto *go = AddButton(this, QStringLiteral("Command1"), QStringLiteral("Continue ->"), 4440, 3060, 1320, 375);
    // The signal drops continueSetup's bool; only the continued signal moves setup on.
    connect(go, &QPushButton::clicked, this, &WelcomeWindow::continueSetup);
    CentreOnScreen(this);
}

QString WelcomeWindow::email() const
{
    return m_email->text();
}

bool WelcomeWindow::eventFilter(QObject *watched, QEvent *event)
{
    // Only focus events of the address box are acted on, and every event still goes to the base
    // class, so none is swallowed here.
    if (watched == m_email && event->type() == QEvent::FocusIn)
        m_hint->setText(ExampleEmailHint());
    else if (watched == m_email && event->type() == QEvent::FocusOut)
        m_hint->clear();
    return FirstRunWindow::eventFilter(watched, event);
}

bool WelcomeWindow::continueSetup()
{
    // An empty box gets its own message before the format check. A non-empty string from
    // EmailAddressProblem is the message shown, and the window stays open for another try.
    if (m_email->text().isEmpty()) {
        MsgBox(QStringLiteral("You need to enter an email address."), MsgExclamation, QString());
        return false;
    }
    // The same rule as the options window's: the file stores the address quoted.
    if (const QString problem = EmailAddressProblem(m_email->text()); !problem.isEmpty()) {
        MsgBox(problem, MsgExclamation, QString());
        return false;
    }
    // Emitted only after both checks pass. FirstRunSetup answers by opening the connection prompt.
    emit continued();
    return true;
}

// ---- ConnectionPromptWindow --------------------------------------------------

ConnectionPromptWindow::ConnectionPromptWindow(const QString &appTitle) : FirstRunWindow(QStringLiteral("Form4"), appTitle, 6000, 3360)
{
    AddWrappedLabel(this, QStringLiteral("Label1_0"),
                    QStringLiteral("In order to obtain the latest data files for the Postrider you now need to obtain a connection to the internet."),
                    240, 180, 5520, 480);
    AddWrappedLabel(this, QStringLiteral("Label1_2"),
                    QStringLiteral("If the Wizard does not automatically bring up a dial up connection when you click the button below you will need to obtain a connection manually."),
                    240, 780, 5520, 660);
    AddWrappedLabel(this, QStringLiteral("Label1_3"),
                    QStringLiteral("If required, the best way is usually to launch your usual browser, then use the taskbar to switch back to the Postrider."),
                    240, 1560, 5520, 660);
    // Nothing is connected to the button here; FirstRunSetup reaches it through obtainButton() and
    // connects it to the download.
    m_obtain = AddButton(this, QStringLiteral("Command2"), QStringLiteral("Obtain Data Files -->>"), 3600, 2640,
                         2160, 375);
    CentreOnScreen(this);
}

// ---- CategoryProgressWindow --------------------------------------------------

CategoryProgressWindow::CategoryProgressWindow(const QString &appTitle) : FirstRunWindow(QStringLiteral("Form5"), appTitle, 4800, 2880)
{
    const char *texts[4] = {"Obtaining Connection", "Updating Data File", "Verifying Data", "Finished"};
    for (int i = 0; i < 4; ++i) {
        // Rows are 330 apart from a top of 900, so the last row, index 3, sits at 1890, under the
        // status line at 660.
        m_checks[i] = AddTickBox(this, QStringLiteral("Check1_%1").arg(i), 240, 900 + i * 330, 3000, 285);
        m_checks[i]->setText(QString::fromLatin1(texts[i]));
    }
    m_status = AddWrappedLabel(this, QStringLiteral("Label1"), QStringLiteral("Attempting to obtain internet connection."),
                               240, 660, 4320, 240);
    for (int i = 0; i < 3; ++i) {
        // All three pictures share one spot. Exactly one is visible at a time, and the connecting
        // picture is shown first.
        m_images[i] = AddControl<QLabel>(this, QStringLiteral("Image%1").arg(i + 1), 1500, 100, 600, 600);
        m_images[i]->setPixmap(ProgressPicture(i));
        m_images[i]->setVisible(i == 0);
    }
    // The category download has no time limit: this is the way out.
    auto *cancel = AddButton(this, QStringLiteral("Cancel"), QStringLiteral("Cancel"), 3480, 2340, 1095, 345);
    // Cancel goes through close(), a manual close, so closedByUser fires. The lambda below then
    // sets m_givenUp, which the download polls through givenUp().
    connect(cancel, &QPushButton::clicked, this, &QWidget::close);
    connect(this, &FirstRunWindow::closedByUser, this, [this] { m_givenUp = true; });
    // This view is the one the category download fetches through, handed out by view().
    m_view = CreateFetchView(this, BrowserIdentity());
    m_view->setObjectName(QStringLiteral("HTML1"));
    CentreOnScreen(this);
}

void CategoryProgressWindow::showStep(CategoryStep step)
{
    const auto showImage = [this](int index) {
        for (int i = 0; i < 3; ++i)
            m_images[i]->setVisible(i == index);
    };
    // NotConnected undoes Connected by clearing the first tick and going back to the connecting
    // picture, so the display can go back and forth while a connection is sought. Connected,
    // Updated and Finished leave the picture as it is.
    switch (step) {
    case CategoryStep::Connected:
        m_checks[0]->setChecked(true);
        m_checks[0]->setText(QStringLiteral("Connected"));
        break;
    case CategoryStep::NotConnected:
        showImage(0);
        m_checks[0]->setChecked(false);
        m_checks[0]->setText(QStringLiteral("Obtaining Connection"));
        m_status->setText(QStringLiteral("Attempting to obtain internet connection."));
        break;
    case CategoryStep::Loading:
        showImage(1);
        m_status->setText(QStringLiteral("Connection made - loading data"));
        break;
    case CategoryStep::Updated:
        m_checks[1]->setChecked(true);
        m_checks[1]->setText(QStringLiteral("Updated Data File"));
        break;
    case CategoryStep::Verified:
        showImage(2);
        m_checks[2]->setChecked(true);
        m_checks[2]->setText(QStringLiteral("Verified Data"));
        break;
    case CategoryStep::Finished:
        m_checks[3]->setChecked(true);
        m_status->setText(QStringLiteral("Finished"));
        break;
    }
}

// ---- CategoryDownloader ------------------------------------------------------

CategoryDownloader::CategoryDownloader(const QString &appTitle)
{
    // Only a name and title are set; load does the work, and this widget is never shown here.
    setObjectName(QStringLiteral("Form6"));
    setWindowTitle(appTitle);
}

CategoryDownloadOutcome CategoryDownloader::load(CategoryProgressWindow *progress, const FirstRunOptions &options)
{
    CategoryDownloadSteps steps;
    // The download sees the progress window only through these callbacks. It reports steps to
    // showStep and polls givenUp(), which turns true once the window is closed by hand.
    steps.step = [progress](CategoryStep s) { progress->showStep(s); };
    steps.pause = options.pause;
    steps.givenUp = [progress] { return progress->givenUp(); };
    // The category file is of the size of the engine list: the same limits.
    return DownloadCategoryFile(progress->view(), options.server(QStringLiteral("/wizard/wizdata.kvx")),
                                options.appDir, steps, {-1, options.update.stallMs, options.update.listTotalMs});
}

// ---- The sequence ------------------------------------------------------

namespace {
// Holds the state the wait in run() reads: the two file flags, the running download and the first
// reason for giving up.
class FirstRunSetup : public QObject {
public:
    // The address is prefilled from the existing user data file only when that file is present;
    // otherwise the box starts empty.
    explicit FirstRunSetup(const FirstRunOptions &options)
        : m_options(options), m_userDataPresent(options.userDataPresent), m_catalogPresent(options.catalogPresent),
          m_welcome(options.appTitle, options.userDataPresent ? UserDataEmail(options.appDir) : QString())
    {
        connect(&m_welcome, &WelcomeWindow::continued, this, &FirstRunSetup::showConnectionPrompt);
        connect(&m_welcome, &FirstRunWindow::closedByUser, this,
                [this] { giveUp(QStringLiteral("The welcome window was closed before setup finished.")); });
    }

    bool run()
    {
        m_welcome.show();
        // m_catalogPresent turns true before the engine data update starts, so m_downloading keeps
        // the wait open until that update returns. For example, with user data present and no
        // catalogue, this returns only after obtainDataFiles stores the file and finishes, or
        // after a window is closed by hand.
        WaitUntil([this] { return (m_userDataPresent && m_catalogPresent && !m_downloading) || !m_whyGivenUp.isEmpty(); });
        // Quiet closes, so tearing the windows down after the wait adds no reason for giving up.
        m_welcome.closeQuietly();
        if (m_prompt)
            m_prompt->closeQuietly();
        if (m_whyGivenUp.isEmpty())
            return true;
        MsgBox(m_whyGivenUp + CR + CR
                   + QStringLiteral("The Postrider cannot start without its data files and will now close.  "
                                    "Start it again to finish setting it up."),
               MsgExclamation, QStringLiteral("Setup Not Finished"));
        return false;
    }

private:
    void giveUp(const QString &why)
    {
        // The first reason wins; a later manual close of another window does not replace it.
        if (m_whyGivenUp.isEmpty())
            m_whyGivenUp = why;
    }

    void showConnectionPrompt()
    {
        if (m_prompt)
            return; // the welcome window is hidden once it handed over
        m_prompt = std::make_unique<ConnectionPromptWindow>(m_options.appTitle);
        connect(m_prompt.get(), &FirstRunWindow::closedByUser, this,
                [this] { giveUp(QStringLiteral("The connection window was closed before the data files were downloaded.")); });
        connect(m_prompt->obtainButton(), &QPushButton::clicked, this, &FirstRunSetup::obtainDataFiles);
        m_prompt->show();
        // hide() rather than close(), so the welcome window is set aside without a closeEvent and
        // does not count as giving up.
        m_welcome.hide();
        QString error;
        // The file is written only after the prompt is showing. A failure records a reason, and
        // that alone ends the wait in run().
        if (!WriteFirstRunUserData(m_options.appDir, m_options.appTitle, m_welcome.email(), &error)) {
            giveUp(QStringLiteral("The user information file userdata.kvx could not be written (%1).").arg(error));
            return;
        }
        m_userDataPresent = true;
        // With the catalogue already present, there is nothing left to download, so the prompt
        // closes quietly and the wait condition is met.
        if (m_catalogPresent)
            m_prompt->closeQuietly();
    }

    void obtainDataFiles()
    {
        // Set before anything else so the wait cannot end during the downloads. The button is
        // disabled so a second click cannot start another download while this one runs.
        m_downloading = true;
        m_prompt->obtainButton()->setEnabled(false);
        const CategoryDownloadOutcome category = downloadCategoryFile();
        if (category.status == CategoryDownloadOutcome::GivenUp) {
            giveUp(QStringLiteral("The download of the category file was cancelled."));
        } else if (category.status == CategoryDownloadOutcome::NotStored) {
            MsgBox(QStringLiteral("The category file could not be downloaded: %1.").arg(category.error) + CR + CR
                       + QStringLiteral("Check the connection and press \"Obtain Data Files -->>\" to try again."),
                   MsgExclamation, QStringLiteral("Category File"));
        } else {
            m_catalogPresent = true;
            // The catalogue counts as present as soon as its file is stored. The engine data
            // update's outcome only produces a message and never stops setup from finishing.
            downloadEngineData();
        }
        m_downloading = false;
        m_prompt->obtainButton()->setEnabled(true);
        // A given-up download leaves the prompt open, but its recorded reason already ends the
        // wait.
        if (m_catalogPresent)
            m_prompt->closeQuietly();
    }

    CategoryDownloadOutcome downloadCategoryFile()
    {
        // The progress window lives on the stack for this one download and is destroyed on return.
        CategoryProgressWindow progress(m_options.appTitle);
        progress.show();
        CategoryDownloader loader(m_options.appTitle);
        const CategoryDownloadOutcome outcome = loader.load(&progress, m_options);
        progress.closeQuietly();
        return outcome;
    }

    void downloadEngineData()
    {
        const UpdateOutcome outcome
            = RunEngineUpdate({m_options.appDir, m_options.server, m_options.update, m_prompt.get()});
        QString text;
        if (outcome.status == UpdateOutcome::GivenUp)
            text = QStringLiteral("The engine data download was stopped; no engine data was installed.");
        else if (outcome.status == UpdateOutcome::DiskProblem)
            text = UnexpectedDiskProblemText() + CR + CR + QStringLiteral("(%1)").arg(outcome.error);
        else
            text = UpdateProblemsText(outcome);
        // No message when the text is empty, which covers an update that finished with no problems
        // to report.
        if (!text.isEmpty())
            MsgBox(text + CR + CR
                       + QStringLiteral("Choose 'Update Engine Data Files' from the File menu to download the engines again."),
                   MsgExclamation, QStringLiteral("Update Data Files"));
    }

    FirstRunOptions m_options;
    // These start from the options and become true as setup writes or downloads each file; they
    // are never set back to false.
    bool m_userDataPresent;
    bool m_catalogPresent;
    bool m_downloading = false;
    QString m_whyGivenUp;
    WelcomeWindow m_welcome;
    // Made only on the first continued signal and kept until setup ends, so run() and
    // obtainDataFiles can reach it.
    std::unique_ptr<ConnectionPromptWindow> m_prompt;
};
} // namespace

bool RunFirstRunSetup(const FirstRunOptions &options)
{
    // The setup and all its windows live on the stack and are gone when the result is returned.
    FirstRunSetup setup(options);
    return setup.run();
}
