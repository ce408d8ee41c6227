#pragma once
// The report at the end of a run: the successful and failed engines, the
// time taken, "Copy to Clipboard", "Print Result", "History" (the run in
// the submission history, when the run was recorded) and "Exit". Closing it
// ends the program.
#include "submission/reportdata.h"

#include <QDialog>

class Ledger;
class QLabel;
class QPushButton;
class QLineEdit;
class QListWidget;
class QPrinter;
class QTimer;

class ReportWindow : public QDialog {
    Q_OBJECT
public:
    explicit ReportWindow(const ReportData &data, QWidget *parent = nullptr);

    // Draws the report on an open printer. False when the printer failed.
    bool printOn(QPrinter &printer);
    // Where the last printout went when there was no printer (empty else).
    QString pdfPath() const { return m_pdfPath; }
    // The ledger that kept this run and the run's id there: "History" opens
    // the site's history at this run. Without a ledger the button is hidden.
    void setHistory(Ledger *ledger, qint64 runId);

public slots:
    void tick();
    void copyToClipboard();
    void printResult();
    void exitProgram();
    void showHistory();

protected:
    void reject() override;

private:
    ReportData m_data;
    QString m_pdfPath;
    QTimer *m_timer = nullptr;
    QLineEdit *m_elapsed = nullptr;
    QListWidget *m_successList = nullptr;
    QListWidget *m_failureList = nullptr;
    QPushButton *m_historyButton = nullptr;
    Ledger *m_ledger = nullptr;
    qint64 m_runId = 0;
};

// The file a printout goes to on a machine without a printer.
QString ReportPdfPath(const QString &appDir, const QDateTime &now);
