/*
 * Shows a frameless start splash and a separate disclaimer strip below it, both placed in twips
 * relative to the screen's top-left corner. PlaceSplash holds the layout arithmetic. StartSplash
 * creates the strip with no parent, deletes it in its destructor, shows it after placing itself
 * and closes it whenever it closes. Both windows paint a raised edge over their background after
 * the default painting.
 */
#include "windows/splash.h"

#include "ui/window.h"
#include "windows/pictures.h"

#include <QCloseEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QLabel>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int kStartWidth = 7730;
constexpr int kStartHeight = 1640;
// All three sizes are in twips; the strip shares the splash's width so the two line up in one
// column.
constexpr int kStripHeight = 1140;

// The screen's size in twips.
QSize ScreenTwips(const QWidget *w, QPoint *origin)
{
    // Without any screen, the origin is (0,0) and the returned size is empty.
    QScreen *s = (w && w->screen()) ? w->screen() : QGuiApplication::primaryScreen();
    if (!s) {
        *origin = QPoint();
        return {};
    }
    const QRect g = s->geometry();
    *origin = g.topLeft();
    // The size is converted to twips so that PlaceSplash can work in the same unit as the layout
    // constants.
    return {PixelsToTwips(g.width()), PixelsToTwips(g.height())};
}

void PlaceOnScreen(QWidget *w, const QRect &twips)
{
    QPoint origin;
    // Only the origin is needed here; the position and size already come in twips.
    ScreenTwips(w, &origin);
    w->setFixedSize(TwipsSize(twips.width(), twips.height()));
    w->move(origin + QPoint(Twips(twips.left()), Twips(twips.top())));
}

// Both windows: no border, not in the task bar.
constexpr Qt::WindowFlags kBareWindow = Qt::SplashScreen | Qt::FramelessWindowHint;

void DrawRaisedEdge(QWidget *w)
{
    QPainter p(w);
    // Shrinking by one pixel keeps the bottom and right lines inside the widget.
    const QRect r = w->rect().adjusted(0, 0, -1, -1);
    p.setPen(QColor(255, 255, 255));
    p.drawLine(r.topLeft(), r.topRight());
    p.drawLine(r.topLeft(), r.bottomLeft());
    p.setPen(QColor(64, 64, 64));
    p.drawLine(r.bottomLeft(), r.bottomRight());
    p.drawLine(r.topRight(), r.bottomRight());
}

} // namespace

SplashPlacement PlaceSplash(int screenWidthTwips, int screenHeightTwips)
{
    SplashPlacement pl;
    // Example for a 14400 by 10800 twip screen: the splash is at (3335, 2290), ending at 3930; the
    // strip is at (3335, 5400) with height 1140.
    pl.start = QRect((screenWidthTwips - kStartWidth) / 2, (screenHeightTwips - kStartHeight) / 4, kStartWidth,
                     kStartHeight);
    pl.disclaimer = QRect((screenWidthTwips - kStartWidth) / 2, screenHeightTwips / 2, kStartWidth, kStripHeight);
    return pl;
}

DisclaimerStrip::DisclaimerStrip(QWidget *parent) : QWidget(parent, kBareWindow)
{
    setObjectName(QStringLiteral("Disclaimer"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    pal.setColor(QPalette::WindowText, Qt::black);
    setPalette(pal);
    setFont(WindowFont(7));
    setFixedSize(TwipsSize(kStartWidth, kStripHeight));

    // The frame reaches past the window's edges so that only its inside
    // shows; the window draws its own raised edge.
    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    // The frame spans from -10 to 7740 across and from -100 to 1160 down, past the strip's 7730 by
    // 1140, so its border stays hidden.
    PlaceTwips(frame, -10, -100, 7750, 1260);

    const auto label = [frame](const char *name, const QString &text, int l, int t, int w, int h,
                               Qt::Alignment align = Qt::AlignLeft | Qt::AlignTop) {
        auto *lab = new QLabel(text, frame);
        lab->setObjectName(QString::fromLatin1(name));
        lab->setWordWrap(true);
        lab->setAlignment(align);
        PlaceTwips(lab, l, t, w, h);
        return lab;
    };
    label("Label1_0",
          QStringLiteral("By using this software the user agrees to the terms and conditions as posted on the "
                         "Korvane web site."),
          130, 190, 7490, 210);
    label("Label1_1",
          QStringLiteral("The user hereby indemnifies and holds harmless Korvane Information Technology Ltd. and "
                         "all of its directors, agents, and shareholders from any and all liability that may "
                         "result from use of this software."),
          130, 460, 7490, 420);
    // The two bottom labels share one line, left and right aligned, without wrapping, so each
    // stays a single line.
    label("Label2", QStringLiteral("All trademarks are acknowledged."), 130, 950, 3000, 210)->setWordWrap(false);
    label("Label3", QStringLiteral("Copyright \u00A9 Korvane Information Technology Ltd."), 3140, 950, 4480, 210,
          Qt::AlignRight | Qt::AlignTop)
        ->setWordWrap(false);
}

void DisclaimerStrip::paintEvent(QPaintEvent *e)
{
    QWidget::paintEvent(e);
    DrawRaisedEdge(this);
}

void DisclaimerStrip::placeOnScreen()
{
    QPoint origin;
    const QSize scr = ScreenTwips(this, &origin);
    // It uses the same PlaceSplash result as the splash, which keeps the strip centred in the same
    // column.
    PlaceOnScreen(this, PlaceSplash(scr.width(), scr.height()).disclaimer);
}

StartSplash::StartSplash(QWidget *parent) : QWidget(parent, kBareWindow)
{
    setObjectName(QStringLiteral("Start"));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, QColor(192, 192, 192));
    setPalette(pal);
    setFixedSize(TwipsSize(kStartWidth, kStartHeight));

    auto *frame = new QFrame(this);
    frame->setObjectName(QStringLiteral("Frame1"));
    PlaceTwips(frame, -10, -100, 7750, 1750);
    auto *picture = new QLabel(frame);
    picture->setObjectName(QStringLiteral("Picture1"));
    PlaceTwips(picture, 100, 200, 7530, 1440);
    picture->setPixmap(SplashPicture(picture->size()));

    // With no parent the strip is a separate top-level window; the splash owns it and deletes it
    // in the destructor.
    m_disclaimer = new DisclaimerStrip();
}

StartSplash::~StartSplash()
{
    delete m_disclaimer;
}

void StartSplash::showSplash()
{
    QPoint origin;
    const QSize scr = ScreenTwips(this, &origin);
    // The window is placed before show(), so it appears already in position.
    PlaceOnScreen(this, PlaceSplash(scr.width(), scr.height()).start);
    show();
    m_disclaimer->placeOnScreen();
    m_disclaimer->show();
    // Raising after the strip is shown keeps the splash above it.
    raise();
}

void StartSplash::closeSplash()
{
    close();
    // When close() goes through closeEvent, the strip has already been closed there; this call
    // closes it directly as well.
    m_disclaimer->close();
}

void StartSplash::closeEvent(QCloseEvent *e)
{
    // The strip never outlives the splash.
    m_disclaimer->close();
    // The strip is closed before the base handler runs, whether or not the event is later ignored.
    QWidget::closeEvent(e);
}

void StartSplash::paintEvent(QPaintEvent *e)
{
    QWidget::paintEvent(e);
    DrawRaisedEdge(this);
}
