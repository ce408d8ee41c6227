/*
 * Builds the fixed-size modal dialog that ends a run, from a copy of the ReportData it is given:
 * two pictures painted in code, lists of the successful engines and of the failed or pending ones,
 * and a running time refreshed every 100 ms. Copy puts the report text on the clipboard; Print
 * sends the lines from PrintLines to the default printer, or to a timestamped PDF file when there
 * is no printer. The History button stays hidden until setHistory gives it a ledger. Exit, and any
 * reject such as the close box, ends the whole program.
 */
#include "report/reportwindow.h"

#include "history/historywindow.h"
#include "submission/reporttext.h"
#include "state/clock.h"
#include "ui/endprogram.h"
#include "ui/messages.h"
#include "state/programstate.h"
#include "ui/window.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPainterPath>
#include <QPrinter>
#include <QPrinterInfo>
#include <QPushButton>
#include <QTimer>

namespace {
// The banner is a horizontal dark-to-light blue rounded panel with the program icon at its left
// and two lines of text beside it. The icon is the height less 12 pixels, capped at 64; at 71
// pixels high that gives a 59-pixel icon placed 6 pixels from the top.
QPixmap bannerPicture(QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(8, 32, 96));
    g.setColorAt(1, QColor(40, 110, 190));
    p.setPen(Qt::NoPen);
    p.setBrush(g);
    p.drawRoundedRect(QRectF(0, 0, size.width(), size.height()), 6, 6);
    const int icon = qMin(size.height() - 12, 64);
    p.drawPixmap(8, (size.height() - icon) / 2, IconFramePixmap(0, icon));
    QFont f = p.font();
    f.setBold(true);
    f.setPixelSize(qMax(12, size.height() / 4));
    p.setFont(f);
    p.setPen(Qt::white);
    // The text starts 18 pixels right of the icon; the first line sits a sixth of the height down
    // and the second halfway down.
    const QRect textRect(icon + 18, 0, size.width() - icon - 24, size.height());
    p.drawText(textRect.adjusted(0, size.height() / 6, 0, 0), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Korvane"));
    f.setPixelSize(qMax(11, size.height() / 5));
    f.setBold(false);
    p.setFont(f);
    p.setPen(QColor(200, 220, 255));
    p.drawText(textRect.adjusted(0, size.height() / 2, 0, 0), Qt::AlignLeft | Qt::AlignTop,
               QStringLiteral("Postrider"));
    return pm;
}

// Draws a page with a shadow, six ruled lines and a green circle with a tick on its lower right
// edge, all scaled to the pixmap's size.
QPixmap reportPicture(QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF sheet(size.width() * 0.18, size.height() * 0.06, size.width() * 0.56, size.height() * 0.84);
    p.setPen(QPen(QColor(90, 90, 90), 1.2));
    p.setBrush(QColor(250, 250, 245));
    // The shadow is drawn first, offset by 3 pixels, so that the sheet drawn after it covers all
    // of it but the offset edge.
    p.drawRect(sheet.translated(3, 3));
    p.drawRect(sheet);
    p.setPen(QPen(QColor(150, 160, 180), 1.5));
    for (int i = 0; i < 6; ++i) {
        const qreal y = sheet.top() + sheet.height() * (0.18 + i * 0.12);
        p.drawLine(QPointF(sheet.left() + sheet.width() * 0.12, y),
                   QPointF(sheet.right() - sheet.width() * (i % 2 ? 0.30 : 0.12), y));
    }
    const qreal r = size.height() * 0.20;
    // The circle's radius is 20% of the picture's height, and its centre lies on the sheet's right
    // edge.
    const QPointF c(sheet.right(), sheet.bottom() - r * 0.6);
    p.setPen(QPen(Qt::white, 2));
    p.setBrush(QColor(30, 140, 60));
    p.drawEllipse(c, r, r);
    QPainterPath tick;
    tick.moveTo(c + QPointF(-r * 0.5, 0));
    tick.lineTo(c + QPointF(-r * 0.1, r * 0.4));
    tick.lineTo(c + QPointF(r * 0.55, -r * 0.4));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(Qt::white, r * 0.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    p.drawPath(tick);
    return pm;
}

// Creates a named label placed in twips within the parent.
QLabel *label(QWidget *parent, const char *name, const QString &text, int l, int t, int w, int h)
{
    auto *lab = new QLabel(text, parent);
    lab->setObjectName(QLatin1String(name));
    PlaceTwips(lab, l, t, w, h);
    return lab;
}
} // namespace

// The file name carries the time to the second; with an empty application directory the file goes
// to the process's current directory.
QString ReportPdfPath(const QString &appDir, const QDateTime &now)
{
    const QString name = QStringLiteral("submission-report-%1.pdf").arg(now.toString(QStringLiteral("yyyyMMdd-HHmmss")));
    return QDir::toNativeSeparators(QDir(appDir.isEmpty() ? QDir::currentPath() : appDir).filePath(name));
}

ReportWindow::ReportWindow(const ReportData &data, QWidget *parent) : QDialog(parent), m_data(data)
{
    setObjectName(QStringLiteral("Form12"));
    setWindowTitle(QStringLiteral("Finished Submission"));
    // Only the hints given here: without the customising hint the window
    // system adds its own minimise and maximise buttons.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint
                   | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    // 5640 by 4260 twips, fixed, so the twip positions below always fit.
    setFixedSize(TwipsSize(5640, 4260));
    setModal(true);
    // The window's measures are made for a small sans-serif face.
    setFont(WindowFont(8.25));

    auto *bannerLabel = new QLabel(this);
    bannerLabel->setObjectName(QStringLiteral("Picture1"));
    bannerLabel->setPixmap(bannerPicture(TwipsSize(3555, 1070)));
    PlaceTwips(bannerLabel, 90, 60, 3555, 1070);
    auto *pictureLabel = new QLabel(this);
    pictureLabel->setObjectName(QStringLiteral("Picture2"));
    pictureLabel->setPixmap(reportPicture(TwipsSize(1770, 1590)));
    PlaceTwips(pictureLabel, 3750, 30, 1770, 1590);

    label(this, "Label2_0", QStringLiteral("The Submission Process has been completed."), 90, 1150, 3615, 225);
    auto *title = label(this, "Label4", data.appTitle, 870, 1350, 2835, 195);
    title->setFont(WindowFont(8.25));
    title->setAlignment(Qt::AlignRight | Qt::AlignVCenter);

    auto *line = new QFrame(this);
    line->setObjectName(QStringLiteral("Line1"));
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    PlaceTwips(line, 120, 1560, 3690, 30);

    auto *frame = new EtchedFrame(QStringLiteral("Submission Report"), this);
    frame->setObjectName(QStringLiteral("Frame1"));
    PlaceTwips(frame, 90, 1680, 5475, 1905);
    label(frame, "Label3_0", QStringLiteral("Sucessful Submission Sites"), 120, 210, 2040, 255);
    label(frame, "Label3_1", QStringLiteral("Failed Submission Sites"), 120, 840, 2040, 255);
    m_successList = new QListWidget(frame);
    m_successList->setObjectName(QStringLiteral("List1"));
    PlaceTwips(m_successList, 2190, 180, 3195, 645);
    m_failureList = new QListWidget(frame);
    m_failureList->setObjectName(QStringLiteral("List2"));
    PlaceTwips(m_failureList, 2190, 870, 3195, 645);
    label(frame, "Label5", QStringLiteral("Time taken for submission:"), 120, 1590, 2040, 225);
    m_elapsed = new QLineEdit(QStringLiteral("Calculating"), frame);
    m_elapsed->setObjectName(QStringLiteral("Text1"));
    // A frameless, read-only, transparent line edit reads as a label, yet its text can still be
    // selected.
    m_elapsed->setFrame(false);
    m_elapsed->setReadOnly(true);
    m_elapsed->setStyleSheet(QStringLiteral("background: transparent;"));
    PlaceTwips(m_elapsed, 2190, 1590, 3195, 225);

    auto *copy = new QPushButton(QStringLiteral("Copy to Clipboard"), this);
    copy->setObjectName(QStringLiteral("Command3"));
    PlaceTwips(copy, 2580, 3630, 1455, 255);
    auto *print = new QPushButton(QStringLiteral("Print Result"), this);
    print->setObjectName(QStringLiteral("Command2"));
    PlaceTwips(print, 4110, 3630, 1455, 255);
    m_historyButton = AddButton(this, QStringLiteral("HistoryButton"), QStringLiteral("History"), 1530, 3630, 975, 255);
    // Hidden until setHistory is given a non-null ledger.
    m_historyButton->hide();
    auto *exit = new QPushButton(QStringLiteral("Exit"), this);
    exit->setObjectName(QStringLiteral("Command1"));
    // Enter in the dialog presses Exit, which ends the program.
    exit->setDefault(true);
    PlaceTwips(exit, 4590, 3930, 975, 255);
    label(this, "Label1", QStringLiteral("All Trademarks used within this software are acknowledged."), 90, 3990, 4365,
          225);

    m_successList->addItems(SuccessLines(data));
    m_failureList->addItems(FailureLines(data));
    // Pending engines have not failed; their lines say "pending".
    m_failureList->addItems(PendingLines(data));

    connect(copy, &QPushButton::clicked, this, &ReportWindow::copyToClipboard);
    connect(print, &QPushButton::clicked, this, &ReportWindow::printResult);
    connect(exit, &QPushButton::clicked, this, &ReportWindow::exitProgram);
    connect(m_historyButton, &QPushButton::clicked, this, &ReportWindow::showHistory);

    m_timer = new QTimer(this);
    m_timer->setObjectName(QStringLiteral("Timer1"));
    m_timer->setInterval(100);
    connect(m_timer, &QTimer::timeout, this, &ReportWindow::tick);
    // The elapsed field reads "Calculating" only until the first tick, 100 ms after construction.
    m_timer->start();
}

void ReportWindow::setHistory(Ledger *ledger, qint64 runId)
{
    m_ledger = ledger;
    m_runId = runId;
    m_historyButton->setVisible(ledger != nullptr);
}

void ReportWindow::showHistory()
{
    if (!m_ledger)
        return;
    TellLedgerProblem(*m_ledger, this);
    // The history dialog lives on the stack and runs modally until the user closes it.
    HistoryWindow history(*m_ledger, m_data.site.siteUrl, m_runId, this);
    history.exec();
}

void ReportWindow::tick()
{
    // runStartTime and the current time are both whole seconds since midnight, so the elapsed text
    // is their difference.
    m_elapsed->setText(ElapsedText(ElapsedSeconds(m_data.runStartTime, WholeSecondsNow())));
    AnimateWindowIcon(this);
}

void ReportWindow::copyToClipboard()
{
    QApplication::clipboard()->setText(ClipboardText(m_data, programClock().now()));
    MsgBox(CopiedMessage(), MsgPlain, QString());
}

// Returns false if the painter cannot start, a new page cannot be made or the painter cannot
// finish.
bool ReportWindow::printOn(QPrinter &printer)
{
    QPainter p;
    if (!p.begin(&printer))
        return false;
    // A twip is 1/1440 inch, so at 1200 dpi one twip is 0.833 pixels and the 500-twip top margin
    // is about 417 pixels.
    const double perTwip = printer.resolution() / 1440.0;
    const bool colour = printer.colorMode() == QPrinter::Color;
    QFont font = WindowFont(10);
    p.setFont(font);
    const QFontMetricsF fm(font, &printer);
    const double pageHeight = printer.pageLayout().paintRectPixels(printer.resolution()).height();
    double y = 500 * perTwip;
    for (const PrintLine &line : PrintLines(m_data, programClock().now())) {
        // A line that would pass the bottom of the paint rectangle starts a new page, which begins
        // again at the top margin.
        if (y + fm.height() > pageHeight) {
            if (!printer.newPage()) {
                p.end();
                return false;
            }
            y = 500 * perTwip;
        }
        QColor c = Qt::black;
        // Colours other than black are used only when the printer prints in colour.
        if (colour && line.colour == PrintLine::DarkBlue)
            c = QColor(0, 0, 128);
        else if (colour && line.colour == PrintLine::DarkRed)
            c = QColor(128, 0, 0);
        p.setPen(c);
        // The point given to drawText is the baseline, so the ascent is added to place the line's
        // top at y.
        p.drawText(QPointF(line.indent * perTwip, y + fm.ascent()), line.text);
        y += fm.height();
    }
    return p.end();
}

void ReportWindow::printResult()
{
    const QPrinterInfo info = QPrinterInfo::defaultPrinter();
    bool ok = false;
    if (!info.isNull()) {
        MsgBox(PrinterReadyText(), MsgPlain, QStringLiteral("Printer Ready?"));
        // The printer-ready message waits for the user before anything is printed.
        QPrinter printer(info, QPrinter::HighResolution);
        ok = printOn(printer);
    } else {
        // No printer on this machine: the printout goes to a PDF file.
        const QString path = ReportPdfPath(programState().AppDir, programClock().now());
        QPrinter printer(QPrinter::HighResolution);
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(path);
        printer.setDocName(QStringLiteral("Submission Report"));
        // Success also needs the file on disk, because painting can finish without the file being
        // written.
        ok = printOn(printer) && QFileInfo::exists(path);
        if (ok) {
            m_pdfPath = path;
            MsgBox(QStringLiteral("There is no printer on this computer, so the report has been saved as a PDF file:")
                       + CR + CR + path,
                   MsgInformation, QStringLiteral("Print Result"));
        }
    }
    // Either way, any failure shows the same printing-problem message.
    if (!ok)
        MsgBox(PrintProblemText(), MsgPlain, QStringLiteral("Problem while Printing"));
}

void ReportWindow::exitProgram()
{
    // The timer is stopped first so that no tick touches the window while the program ends.
    m_timer->stop();
    EndProgram(0);
    accept();
}

void ReportWindow::reject()
{
    // Closing the report ends the program as Exit does.
    exitProgram();
}
