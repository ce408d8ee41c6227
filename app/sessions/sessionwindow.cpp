#include "sessions/sessionwindow.h"

#include "state/messages.h"
#include "state/textfile.h"
#include "state/ui.h"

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

Form7::Form7(const QString &dataDir, ApplyFunction apply, QWidget *parent)
    : QDialog(parent), m_dataDir(dataDir), m_apply(std::move(apply))
{
    setObjectName(QStringLiteral("Form7"));
    setWindowTitle(QStringLiteral("Load Previously Saved Session"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setModal(true);
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSize(8);
    setFont(f);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setAutoFillBackground(true);
    setFixedSize(TwipsSize(4800, 3360));

    m_label = new QLabel(QStringLiteral("Select a session from the list below."), this);
    m_label->setObjectName(QStringLiteral("Label1"));
    PlaceTwips(m_label, 120, 120, 4560, 255);

    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("List1"));
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    PlaceTwips(m_list, 120, 420, 4560, 2280);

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

    connect(del, &QPushButton::clicked, this, &Form7::deleteSelected);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(load, &QPushButton::clicked, this, [this] { loadSelected(true); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, [this] { loadSelected(false); });
}

void Form7::populate()
{
    m_list->clear();
    m_sessionsListed = false;
    for (const QString &file : ListSessionFiles(m_dataDir)) {
        auto *item = new QListWidgetItem(SessionDisplayName(file), m_list);
        item->setData(kFileRole, file);
        m_sessionsListed = true;
    }
    if (!m_sessionsListed)
        MsgBox(NoSessionsText(), 0, QString());
}

QString Form7::selectedFile() const
{
    const QList<QListWidgetItem *> sel = m_list->selectedItems();
    if (sel.isEmpty())
        return QString();
    return sel.first()->data(kFileRole).toString();
}

void Form7::loadSelected(bool fromButton)
{
    if (fromButton && !m_sessionsListed) {
        MsgBox(NoSessionsText(), 0, QString());
        return;
    }
    const QString file = selectedFile();
    if (file.isEmpty())
        return; // nothing chosen: nothing to read, the main window stays as it was
    QFile f(QDir(m_dataDir).filePath(file));
    if (f.open(QIODevice::ReadOnly)) {
        const QByteArray bytes = f.readAll();
        f.close();
        const LoadedSession loaded = ParseSessionText(DecodeFileText(bytes));
        if (m_apply)
            m_apply(loaded);
    }
    accept();
}

void Form7::deleteSelected()
{
    if (!m_sessionsListed) {
        MsgBox(NoSessionsText(), 0, QString());
        return;
    }
    if (MsgBox(QStringLiteral("Are you sure you want to delete the selected entry?"), 36, QString()) != MsgYes)
        return;
    const QList<QListWidgetItem *> sel = m_list->selectedItems();
    if (sel.isEmpty())
        return;
    QListWidgetItem *item = sel.first();
    const QString path = QDir(m_dataDir).filePath(item->data(kFileRole).toString());
    QFile f(path);
    if (f.exists() && !f.remove()) {
        // The entry stays listed: the file is still there.
        MsgBox(QStringLiteral("The saved session could not be deleted.") + CR + CR + f.errorString(), 48,
               QString());
        return;
    }
    delete m_list->takeItem(m_list->row(item));
    m_list->clearSelection();
    m_list->setCurrentRow(-1);
}

void ShowSessionWindow(const QString &dataDir, Form7::ApplyFunction apply, QWidget *parent)
{
    Form7 w(dataDir, std::move(apply), parent);
    w.populate();
    w.exec();
}
