#pragma once
// "Submission History": the site's runs, newest first; per run the engines
// with outcome, reason, status and time; filters for failed engines and for
// one engine; an engine's saved answer as plain text (never rendered, so
// nothing is loaded and no script runs) with its screenshot; export of what
// is shown as CSV or JSON; the ledger's two settings (how recent an
// acceptance leaves an engine out of the next run, the evidence budget) and
// "Clear History" for the site. The window only shows: the ledger answers, the
// functions of historylogic.h and ledgerexport.h decide.
#include "ledger/ledger.h"

#include <QDialog>

#include <functional>

class QCheckBox;
class QComboBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTreeWidget;

// How the program tells a problem of the ledger: once, in a message box
// over `over` (plain text, as every message is). Nothing when there is none
// left to tell.
void TellLedgerProblem(Ledger &ledger, QWidget *over = nullptr);

class HistoryWindow : public QDialog {
    Q_OBJECT
public:
    // openRunId: the run to show first (0: the newest).
    HistoryWindow(Ledger &ledger, const QString &siteAddress, qint64 openRunId = 0, QWidget *parent = nullptr);

    // Asks for the file an export goes to (caption, suggested name, filter);
    // an empty answer cancels. A file dialog unless a test sets another.
    using SavePathChooser = std::function<QString(const QString &, const QString &, const QString &)>;
    void setSavePathChooser(SavePathChooser chooser) { m_chooseSavePath = std::move(chooser); }

    const QVector<LedgerRunHistory> &shownRuns() const { return m_shown; }

public slots:
    void reload();
    void exportCsv();
    void exportJson();
    void saveSettings();
    void clearHistory();

private:
    void applyFilter();
    void showRun(int index);
    void showEngine();
    void exportAs(const QString &caption, const QString &extension, const QString &filter, const QByteArray &bytes);

    Ledger &m_ledger;
    QString m_siteKey;
    qint64 m_openRunId;
    QVector<LedgerRunHistory> m_all;
    QVector<LedgerRunHistory> m_shown;
    SavePathChooser m_chooseSavePath;

    QLabel *m_siteLine = nullptr;
    QCheckBox *m_failedOnly = nullptr;
    QComboBox *m_engineFilter = nullptr;
    QListWidget *m_runList = nullptr;
    QTreeWidget *m_engineTable = nullptr;
    QPlainTextEdit *m_answerText = nullptr;
    QLabel *m_screenshot = nullptr;
    QSpinBox *m_skipRecentDays = nullptr;
    QSpinBox *m_evidenceBudget = nullptr;
    QPushButton *m_clearHistory = nullptr;
};
