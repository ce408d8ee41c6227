/*
 * Converts twips to pixels at the primary screen's logical DPI and builds the placement helpers,
 * the drawn spinning icon, the etched frame and the grey fixed dialog style on that conversion.
 * Every twips helper goes through Twips, so each call reads the DPI afresh. AnimateWindowIcon
 * takes the next frame number from AdvanceIconFrame and shows it through the cached IconFrameIcon.
 */
#include "ui/window.h"

#include "state/programstate.h"

#include <QDialog>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QScreen>
#include <QWidget>
#include <array>

namespace {
double ScreenDpi()
{
    if (auto *s = QGuiApplication::primaryScreen())
        return s->logicalDotsPerInchY();
    // With no primary screen 96 DPI is used, at which 1440 twips make 96 pixels.
    return 96.0;
}
} // namespace

// At 96 DPI, 120 twips give 8 pixels and 100 twips give 6.67, rounded to 7. Each value is rounded
// on its own, so a rectangle's right edge can be a pixel off Twips(left + width).
int Twips(int twips) { return qRound(twips * ScreenDpi() / 1440.0); }

int PixelsToTwips(int pixels) { return qRound(pixels * 1440.0 / ScreenDpi()); }

QSize TwipsSize(int width, int height) { return {Twips(width), Twips(height)}; }

QRect TwipsRect(int left, int top, int width, int height)
{
    return {Twips(left), Twips(top), Twips(width), Twips(height)};
}

void PlaceTwips(QWidget *w, int left, int top, int width, int height)
{
    w->setGeometry(TwipsRect(left, top, width, height));
}

void CentreOnScreen(QWidget *w)
{
    QScreen *s = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!s)
        return;
    const QRect scr = s->geometry();
    // Once the window is shown, the frame size includes the title bar and borders; before that it
    // may be invalid, and the client size is used instead.
    const QSize size = w->frameGeometry().size().isValid() ? w->frameGeometry().size() : w->size();
    w->move(scr.left() + (scr.width() - size.width()) / 2, scr.top() + (scr.height() - size.height()) / 2);
}

QPixmap IconFramePixmap(int frame, int size)
{
    QPixmap pm(size, size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    // The glyph is drawn on a 32-unit grid centred at the origin, so scaling by size/32 gives the
    // same picture at 16 and at 32 pixels.
    p.translate(size / 2.0, size / 2.0);
    p.scale(size / 32.0, size / 32.0);
    // A blue disc with a white four-armed star that turns 45 degrees a frame;
    // one arm is red so that the turn is visible.
    p.setPen(QPen(QColor(0, 0, 128), 1.5));
    p.setBrush(QColor(0, 64, 192));
    p.drawEllipse(QPointF(0, 0), 15, 15);
    // frame & 7 maps any frame number onto 0..7, so frame 9 draws like frame 1, turned 45 degrees.
    p.rotate(45.0 * (frame & 7));
    for (int arm = 0; arm < 4; ++arm) {
        QPainterPath path;
        path.moveTo(0, -13);
        path.lineTo(3.5, -3.5);
        path.lineTo(-3.5, -3.5);
        path.closeSubpath();
        p.setPen(Qt::NoPen);
        p.setBrush(arm == 0 ? QColor(255, 64, 0) : QColor(255, 255, 255));
        p.drawPath(path);
        p.rotate(90);
    }
    p.setBrush(QColor(255, 255, 0));
    p.drawEllipse(QPointF(0, 0), 3.5, 3.5);
    return pm;
}

QIcon IconFrameIcon(int frame)
{
    // One icon per frame, built on first use and kept for the life of the process; it holds both a
    // 16 and a 32 pixel picture, so Qt can pick the closer size.
    static std::array<QIcon, 8> cache;
    QIcon &icon = cache[frame & 7];
    if (icon.isNull()) {
        icon.addPixmap(IconFramePixmap(frame, 16));
        icon.addPixmap(IconFramePixmap(frame, 32));
    }
    return icon;
}

void AnimateWindowIcon(QWidget *w)
{
    const int f = AdvanceIconFrame();
    if (w)
        w->setWindowIcon(IconFrameIcon(f));
}

void EtchedFrame::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QFontMetrics fm(font());
    const int top = fm.height() / 2;
    // The border starts half a text line down so that the caption sits centred on its top edge.
    // The 2 pixels taken off the right and bottom leave room for the white copy drawn one pixel
    // down and to the right, which gives the etched look.
    const QRect r = rect().adjusted(0, top, -2, -2);
    p.setPen(QColor(128, 128, 128));
    p.drawRect(r);
    p.setPen(QColor(255, 255, 255));
    p.drawRect(r.translated(1, 1));
    if (title().isEmpty())
        return;
    // The caption box is filled with the window colour so that the border lines do not run through
    // the text; it starts 90 twips in and is 6 pixels wider than the text.
    const QRect text(Twips(90), 0, fm.horizontalAdvance(title()) + 6, fm.height());
    p.fillRect(text, palette().color(QPalette::Window));
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(text, Qt::AlignCenter, title());
}

QFont WindowFont(double pointSize)
{
    QFont f(QStringLiteral("Arial"));
    f.setStyleHint(QFont::SansSerif);
    f.setPointSizeF(pointSize);
    return f;
}

QFont HeadingFont(double pointSize)
{
    QFont f(QStringLiteral("Times New Roman"));
    f.setStyleHint(QFont::Serif);
    f.setPointSizeF(pointSize);
    f.setBold(true);
    return f;
}

void StyleFixedDialog(QDialog *dialog, int widthTwips, int heightTwips)
{
    // The flags are listed explicitly, so the title bar gets only a close button; setFixedSize
    // below then stops any resizing.
    dialog->setWindowFlags(Qt::Dialog | Qt::MSWindowsFixedSizeDialogHint | Qt::CustomizeWindowHint
                           | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    dialog->setModal(true);
    dialog->setFont(WindowFont(8));
    QPalette pal = dialog->palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    dialog->setPalette(pal);
    dialog->setAutoFillBackground(true);
    dialog->setFixedSize(TwipsSize(widthTwips, heightTwips));
}

QLabel *AddLabel(QWidget *parent, const QString &name, const QString &text, int left, int top)
{
    auto *l = new QLabel(parent);
    l->setObjectName(name);
    // Many labels later show a name or text from a file or a server: plain
    // text, never markup.
    l->setTextFormat(Qt::PlainText);
    l->setText(text);
    l->adjustSize();
    l->move(Twips(left), Twips(top));
    return l;
}

QPushButton *AddButton(QWidget *parent, const QString &name, const QString &caption, int left, int top, int width,
                       int height)
{
    auto *b = AddControl<QPushButton>(parent, name, left, top, width, height);
    b->setText(caption);
    // With autoDefault off, a button does not become the dialog's default when it takes focus.
    b->setAutoDefault(false);
    return b;
}
