/*
 * Shows one site's submission history from the ledger and keeps its views in step. reload fetches
 * every run of the site into m_all and rebuilds the engine choices; applyFilter narrows m_all to
 * m_shown and refills the run list; the selected run fills the engine table through showRun, and
 * the selected engine's evidence is read through showEngine. Signals are blocked while a list is
 * refilled, so each step runs once, in that order. Changing a setting or clearing the history
 * writes to the ledger, tells any problem once, then calls reload.
 */
#include "history/historywindow.h"

#include "history/historylogic.h"
#include "ledger/ledgersite.h"
#include "state/textfile.h"
#include "ui/messages.h"
#include "ui/window.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QSplitter>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {
QString fileDialogPath(QWidget *parent, const QString &caption, const QString &suggested, const QString &filter)
{
    // The suggested name is placed in the home directory; a cancelled dialog returns an empty
    // path.
    return QFileDialog::getSaveFileName(parent, caption, QDir::home().filePath(suggested), filter);
}
} // namespace

void TellLedgerProblem(Ledger &ledger, QWidget *over)
{
    if (const QString why = ledger.takeProblem(); !why.isEmpty())
        MsgBox(why, MsgExclamation, QStringLiteral("Submission History"), over);
}

HistoryWindow::HistoryWindow(Ledger &ledger, const QString &siteAddress, qint64 openRunId, QWidget *parent)
    : QDialog(parent), m_ledger(ledger), m_siteKey(NormalisedSiteAddress(siteAddress)), m_openRunId(openRunId)
{
    setObjectName(QStringLiteral("HistoryWindow"));
    setWindowTitle(QStringLiteral("Submission History"));
    setFont(WindowFont(8.25));
    setSizeGripEnabled(true);
    resize(TwipsSize(13500, 9000));
    // Captures this so the dialog opens over the window.
    m_chooseSavePath = [this](const QString &caption, const QString &suggested, const QString &filter) {
        return fileDialogPath(this, caption, suggested, filter);
    };

    m_siteLine = new QLabel(this);
    m_siteLine->setObjectName(QStringLiteral("SiteLine"));
    // Plain text so a site title holding markup shows as written.
    m_siteLine->setTextFormat(Qt::PlainText);
    m_siteLine->setWordWrap(true);

    m_failedOnly = new QCheckBox(QStringLiteral("Failed only"), this);
    m_failedOnly->setObjectName(QStringLiteral("FailedOnly"));
    m_engineFilter = new QComboBox(this);
    m_engineFilter->setObjectName(QStringLiteral("EngineFilter"));
    m_engineFilter->setMinimumWidth(Twips(2800));
    auto *filters = new QHBoxLayout;
    filters->addWidget(m_failedOnly);
    filters->addSpacing(Twips(240));
    filters->addWidget(new QLabel(QStringLiteral("Engine:"), this));
    filters->addWidget(m_engineFilter);
    filters->addStretch();

    m_runList = new QListWidget(this);
    m_runList->setObjectName(QStringLiteral("RunList"));
    m_engineTable = new QTreeWidget(this);
    m_engineTable->setObjectName(QStringLiteral("EngineTable"));
    m_engineTable->setRootIsDecorated(false);
    m_engineTable->setUniformRowHeights(true);
    m_engineTable->setHeaderLabels(kEngineColumns);
    // The engine's name and the reason take the room; the short columns
    // take what their texts need.
    m_engineTable->header()->setStretchLastSection(false);
    for (int c = 0; c < kEngineColumns.size(); ++c)
        m_engineTable->header()->setSectionResizeMode(c,
                                                      c == 0 || c == 2 ? QHeaderView::Stretch
                                                                       : QHeaderView::ResizeToContents);

    m_answerText = new QPlainTextEdit(this);
    m_answerText->setObjectName(QStringLiteral("AnswerText"));
    m_answerText->setReadOnly(true);
    m_answerText->setLineWrapMode(QPlainTextEdit::NoWrap);
    m_screenshot = new QLabel(this);
    m_screenshot->setObjectName(QStringLiteral("Screenshot"));
    m_screenshot->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    auto *screenshotArea = new QScrollArea(this);
    screenshotArea->setObjectName(QStringLiteral("ScreenshotArea"));
    screenshotArea->setWidget(m_screenshot);
    screenshotArea->setWidgetResizable(true);

    auto *evidence = new QSplitter(Qt::Horizontal, this);
    evidence->addWidget(m_answerText);
    evidence->addWidget(screenshotArea);
    evidence->setSizes({Twips(6750), Twips(6750)});
    auto *runs = new QSplitter(Qt::Horizontal, this);
    runs->addWidget(m_runList);
    runs->addWidget(m_engineTable);
    runs->setSizes({Twips(4200), Twips(9300)});
    auto *parts = new QSplitter(Qt::Vertical, this);
    parts->addWidget(runs);
    parts->addWidget(evidence);

    auto *csv = new QPushButton(QStringLiteral("Export CSV..."), this);
    csv->setObjectName(QStringLiteral("ExportCsv"));
    auto *json = new QPushButton(QStringLiteral("Export JSON..."), this);
    json->setObjectName(QStringLiteral("ExportJson"));
    // The settings are the ledger's: saved as soon as a value is taken (on
    // Enter, the arrows or leaving the box, not at every key typed).
    const LedgerSettings settings = m_ledger.settings();
    m_skipRecentDays = new QSpinBox(this);
    m_skipRecentDays->setObjectName(QStringLiteral("SkipRecentDays"));
    // The special text replaces the minimum, so 0 reads "off".
    m_skipRecentDays->setRange(0, LedgerSettings::kMaxSkipRecentDays);
    m_skipRecentDays->setValue(settings.skipRecentDays);
    m_skipRecentDays->setSpecialValueText(QStringLiteral("off"));
    m_skipRecentDays->setKeyboardTracking(false);
    m_evidenceBudget = new QSpinBox(this);
    m_evidenceBudget->setObjectName(QStringLiteral("EvidenceBudget"));
    // The budget cannot go below 1 MB.
    m_evidenceBudget->setRange(1, LedgerSettings::kMaxEvidenceBudgetMegabytes);
    m_evidenceBudget->setValue(settings.evidenceBudgetMegabytes);
    m_evidenceBudget->setSuffix(QStringLiteral(" MB"));
    m_evidenceBudget->setKeyboardTracking(false);
    // A ledger that is not open keeps no settings, so both boxes are disabled and just show the
    // values read above.
    m_skipRecentDays->setEnabled(m_ledger.isOpen());
    m_evidenceBudget->setEnabled(m_ledger.isOpen());
    auto *settingsRow = new QHBoxLayout;
    settingsRow->addWidget(
        new QLabel(QStringLiteral("Before a run, leave out engines that accepted the site within"), this));
    settingsRow->addWidget(m_skipRecentDays);
    settingsRow->addWidget(new QLabel(QStringLiteral("days (0: off)."), this));
    settingsRow->addSpacing(Twips(360));
    settingsRow->addWidget(new QLabel(QStringLiteral("Keep saved answers and screenshots up to"), this));
    settingsRow->addWidget(m_evidenceBudget);
    settingsRow->addStretch();

    m_clearHistory = new QPushButton(QStringLiteral("Clear History"), this);
    m_clearHistory->setObjectName(QStringLiteral("ClearHistory"));
    auto *close = new QPushButton(QStringLiteral("Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setDefault(true);
    auto *buttons = new QHBoxLayout;
    buttons->addWidget(csv);
    buttons->addWidget(json);
    buttons->addSpacing(Twips(240));
    buttons->addWidget(m_clearHistory);
    buttons->addStretch();
    buttons->addWidget(close);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_siteLine);
    layout->addLayout(filters);
    layout->addWidget(parts, 1);
    layout->addLayout(settingsRow);
    layout->addLayout(buttons);

    connect(m_failedOnly, &QCheckBox::toggled, this, &HistoryWindow::applyFilter);
    connect(m_engineFilter, &QComboBox::currentIndexChanged, this, &HistoryWindow::applyFilter);
    connect(m_runList, &QListWidget::currentRowChanged, this, &HistoryWindow::showRun);
    connect(m_engineTable, &QTreeWidget::currentItemChanged, this, &HistoryWindow::showEngine);
    connect(csv, &QPushButton::clicked, this, &HistoryWindow::exportCsv);
    connect(json, &QPushButton::clicked, this, &HistoryWindow::exportJson);
    // With keyboard tracking off, valueChanged fires only when a value is taken; either box saves
    // both values and reloads.
    connect(m_skipRecentDays, &QSpinBox::valueChanged, this, &HistoryWindow::saveSettings);
    connect(m_evidenceBudget, &QSpinBox::valueChanged, this, &HistoryWindow::saveSettings);
    connect(m_clearHistory, &QPushButton::clicked, this, &HistoryWindow::clearHistory);
    connect(close, &QPushButton::clicked, this, &QDialog::accept);

    // Fills every view the first time; openRunId is the run applyFilter selects while nothing is
    // selected.
    reload();
}

void HistoryWindow::reload()
{
    // Fetched anew on every reload, so after saving settings or clearing, the window reflects what
    // the ledger now holds.
    m_all = m_ledger.siteHistory(m_siteKey);
    const QString title = m_all.isEmpty() ? QString() : m_all.first().run.siteTitle;
    m_siteLine->setText(SiteLine(title, m_siteKey, m_ledger.isOpen() ? QString() : m_ledger.problem()));
    // Blocked so clearing and refilling the box does not call applyFilter at each step; the single
    // call at the end does.
    const QSignalBlocker block(m_engineFilter);
    // The chosen engine is kept by name, as its index can move when the names change; index 0 is
    // always "All engines".
    const QString chosen = m_engineFilter->currentIndex() > 0 ? m_engineFilter->currentText() : QString();
    m_engineFilter->clear();
    m_engineFilter->addItem(QStringLiteral("All engines"));
    m_engineFilter->addItems(EngineNames(m_all));
    // findText gives -1 when the name is gone, and qMax turns that into 0, "All engines".
    m_engineFilter->setCurrentIndex(qMax(0, m_engineFilter->findText(chosen)));
    // With no runs there is nothing to clear, so the button is disabled.
    m_clearHistory->setEnabled(!m_all.isEmpty());
    applyFilter();
}

void HistoryWindow::applyFilter()
{
    HistoryFilter filter;
    filter.failedOnly = m_failedOnly->isChecked();
    // An empty engine name means no engine filter.
    filter.engine = m_engineFilter->currentIndex() > 0 ? m_engineFilter->currentText() : QString();
    // The selected run is remembered by id before m_shown is replaced, so run 42 stays selected if
    // it survives the new filter; with no valid selection the run asked for at construction is
    // used.
    const qint64 current = m_runList->currentRow() >= 0 && m_runList->currentRow() < m_shown.size()
        ? m_shown[m_runList->currentRow()].run.id
        : m_openRunId;
    m_shown = FilterHistory(m_all, filter);
    // Blocked so clearing and refilling the list does not call showRun with rows of the old
    // m_shown; it is called once below.
    const QSignalBlocker block(m_runList);
    m_runList->clear();
    for (const LedgerRunHistory &run : m_shown)
        m_runList->addItem(RunLine(run));
    const int open = RunIndexToOpen(m_shown, current);
    // When nothing is shown the index is -1, and showRun then only clears the panes.
    m_runList->setCurrentRow(open);
    showRun(open);
}

void HistoryWindow::showRun(int index)
{
    // Cleared first so an out-of-range index leaves empty panes rather than the previous run.
    m_engineTable->clear();
    m_answerText->clear();
    m_screenshot->clear();
    if (index < 0 || index >= m_shown.size())
        return;
    for (const EngineLine &line : EngineLines(m_shown[index])) {
        auto *item = new QTreeWidgetItem(m_engineTable,
                                         QStringList{line.engine, line.outcome, line.reason, line.status, line.seconds,
                                                     line.judged});
        // The submission id rides on column 0 so showEngine can find the submission without
        // relying on row order.
        item->setData(0, Qt::UserRole, line.submissionId);
        if (line.failed)
            for (int c = 0; c < kEngineColumns.size(); ++c)
                item->setForeground(c, QColor(160, 0, 0));
    }
    // Selecting the first engine emits currentItemChanged, which shows its evidence.
    if (m_engineTable->topLevelItemCount() > 0)
        m_engineTable->setCurrentItem(m_engineTable->topLevelItem(0));
}

void HistoryWindow::showEngine()
{
    m_answerText->clear();
    m_screenshot->clear();
    // The run list's current row indexes m_shown, which applyFilter keeps aligned with the list.
    const int run = m_runList->currentRow();
    QTreeWidgetItem *item = m_engineTable->currentItem();
    if (run < 0 || run >= m_shown.size() || !item)
        return;
    const qint64 id = item->data(0, Qt::UserRole).toLongLong();
    for (const LedgerSubmission &s : m_shown[run].submissions) {
        if (s.id != id)
            continue;
        // Read from the ledger on each selection; nothing is cached in the window.
        const EvidenceContent content = m_ledger.readEvidence(s);
        m_answerText->setPlainText(EvidenceText(s, content));
        QImage picture;
        // An empty screenshot and bytes that do not load as PNG both show the text instead of an
        // image.
        if (!content.screenshotPng.isEmpty() && picture.loadFromData(content.screenshotPng, "PNG"))
            m_screenshot->setPixmap(QPixmap::fromImage(picture));
        else
            m_screenshot->setText(QStringLiteral("No screenshot."));
        return;
    }
}

void HistoryWindow::exportAs(const QString &caption, const QString &extension, const QString &filter,
                             const QByteArray &bytes)
{
    // The suggested name comes from the site's host, such as "history-garden.example.csv"; an
    // empty path means the user cancelled.
    const QString path = m_chooseSavePath(caption, ExportFileName(m_siteKey, extension), filter);
    if (path.isEmpty())
        return;
    QString why;
    // On failure the reason filled into why follows the path in native form.
    if (!WriteFileAtomically(path, bytes, &why))
        MsgBox(QStringLiteral("The history could not be written to %1:").arg(QDir::toNativeSeparators(path)) + CR + why,
               MsgExclamation, windowTitle(), this);
}

void HistoryWindow::exportCsv()
{
    // Exports m_shown, so the file holds only what the filters let through.
    exportAs(QStringLiteral("Export CSV"), QStringLiteral("csv"), QStringLiteral("CSV files (*.csv)"),
             HistoryCsv(m_shown));
}

void HistoryWindow::exportJson()
{
    exportAs(QStringLiteral("Export JSON"), QStringLiteral("json"), QStringLiteral("JSON files (*.json)"),
             HistoryJson(m_siteKey, m_shown));
}

void HistoryWindow::saveSettings()
{
    // Both values are taken from the boxes and saved together, whichever one changed.
    LedgerSettings settings;
    settings.skipRecentDays = m_skipRecentDays->value();
    settings.evidenceBudgetMegabytes = m_evidenceBudget->value();
    // A failed save is told, but the window still reloads.
    if (!m_ledger.saveSettings(settings))
        TellLedgerProblem(m_ledger, this);
    // A smaller budget may have pruned the evidence of older runs.
    reload();
}

void HistoryWindow::clearHistory()
{
    // The title comes from the first run; with no runs only the address is used.
    const QString question = ClearHistoryQuestion(m_all.isEmpty() ? QString() : m_all.first().run.siteTitle, m_siteKey);
    // Anything but Yes leaves the history untouched.
    if (MsgBox(question, MsgYesNoQuestion, QStringLiteral("Clear History"), this) != MsgYes)
        return;
    if (!m_ledger.clearHistory(m_siteKey))
        TellLedgerProblem(m_ledger, this);
    // Reloading after a clear empties the views and disables the button.
    reload();
}
