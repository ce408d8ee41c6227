#pragma once
// The report at the end of a run: the successful and failed engines, the
// time taken, "Copy to Clipboard", "Print Result" and "Exit". Closing it
// ends the program.
#include "submission/reportdata.h"

#include <QDialog>

class QLabel;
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

public slots:
    void tick();
    void copyToClipboard();
    void printResult();
    void exitProgram();

protected:
    void reject() override;

private:
    ReportData m_data;
    QString m_pdfPath;
    QTimer *m_timer = nullptr;
    QLineEdit *m_elapsed = nullptr;
    QListWidget *m_successList = nullptr;
    QListWidget *m_failureList = nullptr;
};

// The file a printout goes to on a machine without a printer.
QString ReportPdfPath(const QString &appDir, const QDateTime &now);
