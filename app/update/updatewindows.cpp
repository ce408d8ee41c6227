/*
 * Builds the engine data update's progress dialog, the downloader that runs DownloadEngineData
 * through its own view, and the menu command around them. RunEngineUpdate shows the dialog above
 * its owner and lets the downloader report ticks and engine names and poll for giving up through
 * callbacks, then closes both. The dialog's m_running flag separates a close during the download,
 * which sets m_givenUp, from a close after finish() or through closeQuietly, which gives nothing
 * up.
 */
#include "update/updatewindows.h"

#include "htmlview/useragent.h"
#include "htmlview/htmlviewfactory.h"
#include "state/programstate.h"
#include "ui/endprogram.h"
#include "ui/messages.h"
#include "ui/window.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QLabel>
#include <QPushButton>

QCheckBox *AddTickBox(QWidget *parent, const QString &name, int left, int top, int width, int height)
{
    auto *box = AddControl<QCheckBox>(parent, name, left, top, width, height);
    // Mouse events pass through and the box takes no focus, so neither a click nor a key can
    // change it.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    box->setFocusPolicy(Qt::NoFocus);
    return box;
}

UpdateProgressDialog::UpdateProgressDialog(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmUpdate"));
    setWindowTitle(QStringLiteral("Update Data Files"));
    StyleFixedDialog(this, 5520, 3000);
    setModal(false);

    auto *heading = AddLabel(this, QStringLiteral("Label1"), QStringLiteral("Updating Engine Information Files"), 240, 120);
    QFont font(QStringLiteral("Times New Roman"));
    font.setPointSizeF(15.75);
    font.setBold(true);
    heading->setFont(font);
    heading->adjustSize();

    struct Row {
        const char *label;
        const char *text;
    };
    const Row rows[4] = {{"Label2", "Connecting"},
                         {"Label3_0", "Obtaining Engine Index"},
                         {"Label3_1", "Obtaining Engine Data"},
                         {"Label4", "Finished"}};
    for (int i = 0; i < 4; ++i) {
        // Rows are 360 apart from 720, so row 3 sits at 1800; each label is set 15 lower to line
        // up with its box.
        const int top = 720 + i * 360;
        m_checks[i] = AddTickBox(this, QStringLiteral("Check1_%1").arg(i), 600, top, 240, 240);
        AddLabel(this, QString::fromLatin1(rows[i].label), QString::fromLatin1(rows[i].text), 960, top + 15);
    }
    m_updating = AddLabel(this, QStringLiteral("Label5"), QStringLiteral("Updating : "), 240, 2220);
    PlaceTwips(m_updating, 240, 2220, 5040, 240);
    // Every text here is shown as it reads; an engine's name comes from the
    // server and is never markup.
    for (QLabel *label : findChildren<QLabel *>())
        label->setTextFormat(Qt::PlainText);
    m_cancel = AddButton(this, QStringLiteral("Cancel"), QStringLiteral("Cancel"), 3000, 2520, 1095, 315);
    connect(m_cancel, &QPushButton::clicked, this, &QWidget::close);
    // "Wait" stays disabled until finish(). Its click calls closeQuietly, so pressing "Exit" never
    // counts as giving up.
    m_button = AddButton(this, QStringLiteral("Command1"), QStringLiteral("Wait"), 4200, 2520, 1095, 315);
    m_button->setEnabled(false);
    connect(m_button, &QPushButton::clicked, this, &UpdateProgressDialog::closeQuietly);
    CentreOnScreen(this);
}

void UpdateProgressDialog::tick(UpdateStep step)
{
    // A step's value is its row index, so UpdateStep values must lie in 0 to 3, in the order of
    // the rows above.
    m_checks[static_cast<int>(step)]->setChecked(true);
}

bool UpdateProgressDialog::ticked(UpdateStep step) const
{
    return m_checks[static_cast<int>(step)]->isChecked();
}

void UpdateProgressDialog::showFetching(const QString &engineName)
{
    m_updating->setText(QStringLiteral("Updating : ") + engineName);
}

void UpdateProgressDialog::finish()
{
    // m_running is cleared first so a later close is an ordinary close. Cancel is disabled because
    // there is nothing left to stop.
    m_running = false;
    m_button->setText(QStringLiteral("Exit"));
    m_button->setEnabled(true);
    m_cancel->setEnabled(false);
}

void UpdateProgressDialog::closeQuietly()
{
    m_running = false;
    close();
}

void UpdateProgressDialog::closeEvent(QCloseEvent *e)
{
    // Only a close while the download runs sets m_givenUp; every close is accepted.
    if (m_running)
        m_givenUp = true;
    m_running = false;
    e->accept();
}

void UpdateProgressDialog::reject()
{
    // Esc goes through close() so it gives up like Cancel. QDialog's own reject would only hide
    // the dialog.
    close();
}

EngineDataDownloader::EngineDataDownloader(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Form10"));
    setWindowTitle(QStringLiteral("Update"));
    setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    m_view = CreateFetchView(this, BrowserIdentity());
}

UpdateOutcome EngineDataDownloader::load(UpdateProgressDialog *progress, const EngineUpdateOptions &options)
{
    UpdateProgress report;
    report.tick = [progress](UpdateStep s) { progress->tick(s); };
    report.fetching = [progress](const QString &name) { progress->showFetching(name); };
    report.givenUp = [progress] { return progress->givenUp(); };
    // DownloadEngineData returns only when the download is over. finish() then runs for every
    // outcome, so the dialog always ends with "Exit" enabled.
    const UpdateOutcome outcome = DownloadEngineData(m_view, options.appDir, options.server, options.limits, report);
    progress->finish();
    hide();
    return outcome;
}

UpdateOutcome RunEngineUpdate(const EngineUpdateOptions &options)
{
    // A child dialog stays above its owner, so a click on the owner cannot
    // hide the only window that shows progress and offers Cancel.
    UpdateProgressDialog progress(options.owner);
    progress.show();
    // Made without a parent, unlike the progress dialog; it lives on the stack and is closed
    // before returning.
    EngineDataDownloader downloader;
    const UpdateOutcome outcome = downloader.load(&progress, options);
    progress.closeQuietly();
    downloader.close();
    return outcome;
}

QString UpdateQuestionText()
{
    return QStringLiteral("Updating the Engine Database will require a connection to the Internet.") + CR + CR
        + QStringLiteral("Do you want to continue?");
}

QString UpdateCompletedText()
{
    return QStringLiteral("The Wizard has completed the update") + CR + CR
        + QStringLiteral("The Wizard will now shut down.  Please restart the Wizard to load the new engine information.");
}

void MenuUpdate(const EngineUpdateOptions &options)
{
    // Any answer but Yes returns without touching anything.
    if (MsgBox(UpdateQuestionText(), MsgYesNoQuestion, QStringLiteral("Update Data Files")) != MsgYes)
        return;
    const UpdateOutcome outcome = RunEngineUpdate(options);
    switch (outcome.status) {
    case UpdateOutcome::DiskProblem:
        MsgBox(UnexpectedDiskProblemText() + CR + CR + QStringLiteral("(%1)").arg(outcome.error), MsgPlain,
               QStringLiteral("Unexpected Error"));
        // A disk problem ends the program with status 1 after its message.
        EndProgram(1);
        return;
    case UpdateOutcome::GivenUp:
        MsgBox(QStringLiteral("The update was stopped before it finished; no engine data has been changed."),
               MsgInformation, QStringLiteral("Update Data Files"));
        return;
    case UpdateOutcome::NotArrived:
    case UpdateOutcome::ListNotStored:
    case UpdateOutcome::ListDamaged:
        // These outcomes left the engine data unchanged, so the program keeps running after the
        // message.
        MsgBox(UpdateProblemsText(outcome), MsgExclamation, QStringLiteral("Update Data Files"));
        return;
    case UpdateOutcome::Finished:
        break;
    }
    // Only a finished update gets here: any problems are shown first, then the completion message,
    // and the program ends with status 0.
    const QString problems = UpdateProblemsText(outcome);
    if (!problems.isEmpty())
        MsgBox(problems, MsgExclamation, QStringLiteral("Update Data Files"));
    MsgBox(UpdateCompletedText(), MsgPlain, QStringLiteral("Completed Update"));
    EndProgram(0);
}
