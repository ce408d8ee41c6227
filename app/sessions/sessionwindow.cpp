/*
 * Runs the modal session dialog and the save command. The dialog lists the data directory's
 * session files, reads the chosen file with ReadSessionFile and hands the result to the caller's
 * apply function, or deletes the chosen file. populate must run before exec, as ShowSessionWindow
 * does: it fills the rows, each carrying its file name under kFileRole, and sets m_sessionsListed.
 * loadSelected and deleteSelected check that flag, and answer with the no-sessions message instead
 * of acting when it is false. SaveSession refuses incomplete data and a name already taken, then
 * writes the file atomically and reports the outcome.
 */
#include "sessions/sessionwindow.h"

#include "ui/messages.h"
#include "state/textfile.h"
#include "ui/window.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>

namespace {
// Data file used for each list row, so that a name ending in ".SAV" is
// opened and deleted under its own spelling.
constexpr int kFileRole = Qt::UserRole + 1;
} // namespace

SessionWindow::SessionWindow(const QString &dataDir, ApplyFunction apply, QWidget *parent)
    : QDialog(parent), m_dataDir(dataDir), m_apply(std::move(apply))
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Load Previously Saved Session"));
    // CustomizeWindowHint with only the title and close hints leaves the window a title bar and a
    // close button, with no minimize or maximize.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    setFont(WindowFont(8));
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(TwipsSize(4800, 3360));

    m_prompt = new QLabel(QStringLiteral("Select a session from the list below."), this);
    m_prompt->setObjectName(QStringLiteral("Label1"));
    PlaceTwips(m_prompt, 120, 120, 4560, 255);

    m_sessionList = new QListWidget(this);
    m_sessionList->setObjectName(QStringLiteral("List1"));
    m_sessionList->setSelectionMode(QAbstractItemView::SingleSelection);
    PlaceTwips(m_sessionList, 120, 420, 4560, 2280);

    auto *del = new QPushButton(QStringLiteral("Delete Site"), this);
    del->setObjectName(QStringLiteral("Delete"));
    PlaceTwips(del, 120, 2820, 1335, 375);
    auto *cancel = new QPushButton(QStringLiteral("Cancel"), this);
    cancel->setObjectName(QStringLiteral("Command2"));
    PlaceTwips(cancel, 1980, 2820, 1335, 375);
    auto *load = new QPushButton(QStringLiteral("Load Site"), this);
    load->setObjectName(QStringLiteral("Command1"));
    load->setDefault(true);
    PlaceTwips(load, 3345, 2820, 1335, 375);

    connect(del, &QPushButton::clicked, this, &SessionWindow::deleteSelected);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    // The button passes true so that an empty list repeats the no-sessions message; a double click
    // needs a listed row, so it passes false.
    connect(load, &QPushButton::clicked, this, [this] { loadSelected(true); });
    connect(m_sessionList, &QListWidget::itemDoubleClicked, this, [this] { loadSelected(false); });
}

void SessionWindow::populate()
{
    m_sessionList->clear();
    // Reset before the loop so that a second populate on an emptied directory reports no sessions;
    // the first row sets it again.
    m_sessionsListed = false;
    for (const QString &file : ListSessionFiles(m_dataDir)) {
        auto *item = new QListWidgetItem(SessionDisplayName(file), m_sessionList);
        item->setData(kFileRole, file);
        m_sessionsListed = true;
    }
    // populate runs before exec, so this message appears before the dialog opens.
    if (!m_sessionsListed)
        MsgBox(NoSessionsText(), MsgPlain, QString());
}

QString SessionWindow::selectedFile() const
{
    const QList<QListWidgetItem *> sel = m_sessionList->selectedItems();
    if (sel.isEmpty())
        return QString();
    // The list allows one selection, so the first item is the only one; an empty result means
    // nothing is chosen.
    return sel.first()->data(kFileRole).toString();
}

void SessionWindow::loadSelected(bool fromButton)
{
    if (fromButton && !m_sessionsListed) {
        MsgBox(NoSessionsText(), MsgPlain, QString());
        return;
    }
    const QString file = selectedFile();
    if (file.isEmpty())
        return; // nothing chosen: nothing to read, the main window stays as it was
    LoadedSession loaded;
    QString why;
    if (ReadSessionFile(QDir(m_dataDir).filePath(file), loaded, &why)) {
        if (m_apply)
            m_apply(loaded);
    } else {
        MsgBox(SessionNotLoadedText(SessionDisplayName(file), why), MsgExclamation, QStringLiteral("Session Not Loaded"));
    }
    // Reached after a success or a failure message, so the window closes either way; it stays open
    // only when nothing was chosen or the button found no sessions.
    accept();
}

void SessionWindow::deleteSelected()
{
    if (!m_sessionsListed) {
        MsgBox(NoSessionsText(), MsgPlain, QString());
        return;
    }
    // The question comes before the selection check, so with no row chosen a Yes does nothing.
    if (MsgBox(QStringLiteral("Are you sure you want to delete the selected entry?"), MsgYesNoQuestion, QString()) != MsgYes)
        return;
    const QList<QListWidgetItem *> sel = m_sessionList->selectedItems();
    if (sel.isEmpty())
        return;
    QListWidgetItem *item = sel.first();
    const QString path = QDir(m_dataDir).filePath(item->data(kFileRole).toString());
    QFile f(path);
    // A file that is already gone counts as deleted: its row is removed without a message.
    if (f.exists() && !f.remove()) {
        // The entry stays listed: the file is still there.
        MsgBox(QStringLiteral("The saved session could not be deleted.") + CR + CR + f.errorString(), MsgExclamation,
               QString());
        return;
    }
    delete m_sessionList->takeItem(m_sessionList->row(item));
    m_sessionList->clearSelection();
    // Nothing stays chosen, so the next Load or Delete acts only on a row the user picks.
    m_sessionList->setCurrentRow(-1);
}

void ShowSessionWindow(const QString &dataDir, SessionWindow::ApplyFunction apply, QWidget *parent)
{
    SessionWindow w(dataDir, std::move(apply), parent);
    w.populate();
    w.exec();
}

bool SaveSession(const QString &dataDir, const SiteData &site)
{
    if (site.anyFieldEmpty()) {
        MsgBox(SessionIncompleteText(), MsgExclamation, QString());
        return false;
    }
    const QString name = SessionFileName(site.siteTitle);
    for (const QString &existing : ListSessionFiles(dataDir)) {
        // Names are compared in any case, so a listed "MY SITE .SAV" blocks the title "My Site!",
        // which becomes "my site .sav".
        if (existing.compare(name, Qt::CaseInsensitive) == 0) {
            MsgBox(SessionDuplicateText(), MsgExclamation, QStringLiteral("Warning!"));
            return false;
        }
    }
    const QString path = QDir(dataDir).filePath(name);
    QString error;
    // A missing folder is reported by name rather than as a write error; both failures share the
    // message below.
    if (!QDir(dataDir).exists()) {
        error = QStringLiteral("the data folder does not exist");
    } else if (WriteFileAtomically(path, SessionFileBytes(site), &error)) {
        MsgBox(SessionSavedText(), MsgPlain, QString());
        return true;
    }
    MsgBox(QStringLiteral("The information about this site could not be saved.") + CR + CR
               + QStringLiteral("The Postrider could not write the file ") + QDir::toNativeSeparators(path)
               + QStringLiteral(" (") + error + QStringLiteral(").") + CR
               + QStringLiteral("Please check that the data folder exists and that you may write to it, then re-try."),
           MsgExclamation, QStringLiteral("Session Not Saved"));
    return false;
}
