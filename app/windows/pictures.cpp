/*
 * Draws the splash picture, the maker's logo and the product picture in code with QPainter, using
 * gradients, paths, text and the program's icon frames. Each function returns a pixmap of the
 * requested size. The splash scales its shapes by the picture's height; the other two scale by the
 * smaller side of a centred square. DrawFitted is shared by the splash's three text lines and
 * keeps each one within its box by stepping the font down.
 */
#include "windows/pictures.h"

#include "state/programstate.h"
#include "ui/window.h"

#include <QPalette>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {

// Fits a text into a box by shrinking the font until it fits.
void DrawFitted(QPainter &p, const QRectF &box, QFont font, const QString &text, int flags)
{
    // Each failed fit lowers the font by half a point, for up to 40 tries, stopping once the size
    // is 5 points or below; a 30-point font can therefore end as low as 10 points.
    for (int guard = 0; guard < 40; ++guard) {
        p.setFont(font);
        const QRectF need = p.boundingRect(box, flags, text);
        if (need.width() <= box.width() && need.height() <= box.height())
            break;
        if (font.pointSizeF() <= 5)
            break;
        font.setPointSizeF(font.pointSizeF() - 0.5);
    }
    p.setFont(font);
    // The text is drawn at the last size reached, even if it still does not fit.
    p.drawText(box, flags, text);
}

} // namespace

QPixmap SplashPicture(QSize size)
{
    // With the ratio fixed at 1, the pixmap has exactly size pixels, matching the label it fills.
    const qreal dpr = 1.0;
    QPixmap pm(size * dpr);
    pm.setDevicePixelRatio(dpr);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));

    // Night-blue sky fading to a lighter horizon.
    QLinearGradient sky(r.topLeft(), r.bottomLeft());
    sky.setColorAt(0.0, QColor(8, 20, 72));
    sky.setColorAt(0.65, QColor(24, 64, 150));
    sky.setColorAt(1.0, QColor(96, 150, 220));
    p.fillRect(r, sky);

    // Three swept "speed" lines behind the name, as if the glyph rode past.
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 3; ++i) {
        QLinearGradient streak(r.left(), 0, r.right(), 0);
        streak.setColorAt(0.0, QColor(255, 255, 255, 0));
        streak.setColorAt(0.5, QColor(255, 255, 255, 40 - i * 10));
        streak.setColorAt(1.0, QColor(255, 255, 255, 0));
        p.setBrush(streak);
        // The streaks lie at 30%, 47% and 64% of the height, each 5% tall, with peak alpha 40, 30
        // and 20. They start at 0.9 times the height, inside the glyph's area on the left.
        const qreal y = r.height() * (0.30 + 0.17 * i);
        p.drawRect(QRectF(r.height() * 0.9, y, r.width(), r.height() * 0.05));
    }

    // The glyph in a soft halo on the left.
    const qreal g = r.height() * 0.78;
    const QPointF gc(r.height() * 0.55, r.height() * 0.5);
    QRadialGradient halo(gc, g * 0.75);
    halo.setColorAt(0.0, QColor(255, 255, 220, 120));
    halo.setColorAt(1.0, QColor(255, 255, 220, 0));
    p.setBrush(halo);
    p.drawEllipse(gc, g * 0.75, g * 0.75);
    // The source rectangle takes the top-left int(g) by int(g) pixels of the frame pixmap, which
    // is requested at that size.
    p.drawPixmap(QRectF(gc.x() - g / 2, gc.y() - g / 2, g, g), IconFramePixmap(0, int(g)),
                 QRectF(0, 0, int(g), int(g)));

    // Name, version and maker.
    const qreal left = r.height() * 1.15;
    const QRectF nameBox(left, r.height() * 0.08, r.width() - left - 10, r.height() * 0.50);
    QFont nameFont = HeadingFont(30);
    nameFont.setItalic(true);
    p.setPen(QColor(0, 0, 0, 110));
    // The translucent shadow is drawn 2 pixels down and right first; the white name then goes over
    // it at the same fitted size, because both boxes are the same size.
    DrawFitted(p, nameBox.translated(2, 2), nameFont, QStringLiteral("Korvane Postrider"),
               Qt::AlignLeft | Qt::AlignVCenter);
    p.setPen(QColor(255, 255, 255));
    DrawFitted(p, nameBox, nameFont, QStringLiteral("Korvane Postrider"), Qt::AlignLeft | Qt::AlignVCenter);

    QFont sub = WindowFont(10);
    sub.setBold(true);
    p.setPen(QColor(255, 220, 120));
    DrawFitted(p, QRectF(left, r.height() * 0.56, r.width() - left - 10, r.height() * 0.18), sub,
               QStringLiteral("Search engine submission wizard  -  Version " KORPOST_VERSION), Qt::AlignLeft | Qt::AlignVCenter);

    p.setPen(QColor(220, 232, 255));
    DrawFitted(p, QRectF(left, r.height() * 0.76, r.width() - left - 10, r.height() * 0.16), WindowFont(8),
               QStringLiteral("Korvane Information Technology Ltd."), Qt::AlignLeft | Qt::AlignVCenter);
    return pm;
}

QPixmap MakerLogoPicture(QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(size.width(), size.height());
    // The box is inset 2 pixels so the outline pen is not clipped. For 60 by 80 pixels, s is 60
    // and the box is (2, 12, 56, 56).
    const QRectF box((size.width() - s) / 2 + 2, (size.height() - s) / 2 + 2, s - 4, s - 4);
    // A dark-blue shield with a gold "K".
    QPainterPath shield;
    shield.moveTo(box.center().x(), box.top());
    shield.lineTo(box.right(), box.top() + box.height() * 0.18);
    shield.cubicTo(box.right(), box.top() + box.height() * 0.70, box.center().x() + box.width() * 0.2,
                   box.bottom() - box.height() * 0.08, box.center().x(), box.bottom());
    shield.cubicTo(box.center().x() - box.width() * 0.2, box.bottom() - box.height() * 0.08, box.left(),
                   box.top() + box.height() * 0.70, box.left(), box.top() + box.height() * 0.18);
    shield.closeSubpath();
    QLinearGradient fill(box.topLeft(), box.bottomRight());
    fill.setColorAt(0, QColor(30, 60, 160));
    fill.setColorAt(1, QColor(8, 20, 80));
    // The pen width scales with the picture, about 2.1 pixels at s = 60.
    p.setPen(QPen(QColor(200, 160, 40), s / 28));
    p.setBrush(fill);
    p.drawPath(shield);
    QFont f = HeadingFont(10);
    // The letter is 55% of s in pixels and is raised by 4% of s within the box.
    f.setPixelSize(int(s * 0.55));
    p.setFont(f);
    p.setPen(QColor(240, 200, 70));
    p.drawText(box.adjusted(0, -s * 0.04, 0, 0), Qt::AlignCenter, QStringLiteral("K"));
    return pm;
}

QPixmap ProductPicture(QSize size)
{
    QPixmap pm(size);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = qMin(size.width(), size.height());
    const QRectF box((size.width() - s) / 2, (size.height() - s) / 2, s, s);
    // The glyph above a small name plate.
    const qreal g = s * 0.66;
    p.drawPixmap(QRectF(box.center().x() - g / 2, box.top() + s * 0.02, g, g), IconFramePixmap(1, int(g)),
                 QRectF(0, 0, int(g), int(g)));
    // For 60 by 60 the glyph is 39.6 pixels and the plate spans y 43.2 to 57.6; the label's font
    // is int(14.4 × 0.62) = 8 pixels, never below 6.
    const QRectF plate(box.left() + s * 0.04, box.top() + s * 0.72, s * 0.92, s * 0.24);
    p.setPen(QPen(QColor(0, 0, 128), 1));
    p.setBrush(QColor(0, 64, 192));
    p.drawRoundedRect(plate, s * 0.05, s * 0.05);
    p.setPen(Qt::white);
    QFont f = WindowFont(8);
    f.setBold(true);
    f.setPixelSize(qMax(6, int(plate.height() * 0.62)));
    p.setFont(f);
    p.drawText(plate, Qt::AlignCenter, QStringLiteral("Postrider"));
    return pm;
}
