/*
 * Paints the pictures shown during a run's stages: each is drawn at the requested size on a blue
 * gradient sky with a faint grid, then a stage motif (a computer linked to a globe, a paper dart
 * flying to a globe, or a disk with a check mark) and a two-line caption. All positions and sizes
 * are fractions of the picture's width and height, so a picture scales with its size.
 */
#include "run/runpictures.h"

#include "ui/window.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

namespace {
void background(QPainter &p, const QRectF &r)
{
    QLinearGradient g(r.topLeft(), r.bottomLeft());
    g.setColorAt(0, QColor(8, 32, 96));
    g.setColorAt(1, QColor(24, 88, 168));
    p.fillRect(r, g);
    // A faint grid of "links" across the sky.
    p.setPen(QPen(QColor(255, 255, 255, 18), 1));
    // The step is a 24th of the width and a 16th of the height, giving about 24 vertical and 16
    // horizontal lines at any size.
    for (qreal x = r.left(); x < r.right(); x += r.width() / 24)
        p.drawLine(QPointF(x, r.top()), QPointF(x, r.bottom()));
    for (qreal y = r.top(); y < r.bottom(); y += r.height() / 16)
        p.drawLine(QPointF(r.left(), y), QPointF(r.right(), y));
}

void globe(QPainter &p, QPointF c, qreal radius)
{
    // The gradient's centre is moved up and left by a third of the radius to give a lit highlight.
    QRadialGradient g(c - QPointF(radius / 3, radius / 3), radius * 1.4);
    g.setColorAt(0, QColor(120, 200, 255));
    g.setColorAt(1, QColor(20, 90, 170));
    p.setPen(QPen(QColor(230, 240, 255), 2));
    p.setBrush(g);
    p.drawEllipse(c, radius, radius);
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QColor(230, 240, 255, 150), 1.2));
    // Three meridians: ellipses of full height whose horizontal radius is 1/4, 2/4 and 3/4 of the
    // globe's radius.
    for (int k = 1; k < 4; ++k)
        p.drawEllipse(c, radius * k / 4.0, radius);
    for (int k = -2; k <= 2; ++k) {
        const qreal y = c.y() + radius * k / 3.0;
        // Each parallel spans the circle's chord at that height; e.g. radius 30 and k 2 give
        // offset 20 and half-width sqrt(900 - 400), about 22.4. The max keeps the value under the
        // root from going negative.
        const qreal half = std::sqrt(std::max<qreal>(0, radius * radius - (y - c.y()) * (y - c.y())));
        p.drawLine(QPointF(c.x() - half, y), QPointF(c.x() + half, y));
    }
}

void caption(QPainter &p, const QRectF &r, const QString &big, const QString &small, Qt::Alignment align)
{
    QFont f = p.font();
    f.setBold(true);
    // Text size follows the height with a floor: a 220-pixel picture gives a 20-pixel headline and
    // a 10-pixel subline; below 132 pixels the headline stays at 12.
    f.setPixelSize(std::max(12, int(r.height() / 11)));
    p.setFont(f);
    p.setPen(Qt::white);
    QRectF top = r.adjusted(r.width() * 0.05, r.height() * 0.06, -r.width() * 0.05, 0);
    p.drawText(top, align | Qt::AlignTop, big);
    f.setBold(false);
    f.setPixelSize(std::max(10, int(r.height() / 22)));
    p.setFont(f);
    p.setPen(QColor(200, 220, 255));
    // The subline starts height/8.5 below the headline's top.
    p.drawText(top.adjusted(0, r.height() / 8.5, 0, 0), align | Qt::AlignTop, small);
}
} // namespace

QPixmap DrawRunPicture(RunPicture which, QSize size)
{
    // An empty size is replaced by 1x1 so that the pixmap and painter always have a surface.
    if (size.isEmpty())
        size = QSize(1, 1);
    QPixmap pm(size);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF r(QPointF(0, 0), QSizeF(size));
    background(p, r);
    // The globe or disk radius is 22% of the height.
    const qreal radius = r.height() * 0.22;

    switch (which) {
    case RunPicture::Connecting: {
        const QPointF c(r.width() * 0.70, r.height() * 0.58);
        globe(p, c, radius);
        // A small computer on the left, linked to the globe by a dotted arc.
        const QRectF screenRect(r.width() * 0.12, r.height() * 0.50, r.width() * 0.16, r.height() * 0.17);
        p.setPen(QPen(QColor(230, 240, 255), 2));
        p.setBrush(QColor(30, 50, 90));
        p.drawRoundedRect(screenRect, 4, 4);
        p.drawLine(QPointF(screenRect.center().x(), screenRect.bottom()),
                   QPointF(screenRect.center().x(), screenRect.bottom() + r.height() * 0.05));
        p.drawLine(QPointF(screenRect.center().x() - screenRect.width() / 4, screenRect.bottom() + r.height() * 0.05),
                   QPointF(screenRect.center().x() + screenRect.width() / 4, screenRect.bottom() + r.height() * 0.05));
        // The 32-pixel icon is offset by half its size so that it is centred on the screen.
        p.drawPixmap(screenRect.center() - QPointF(16, 16), IconFramePixmap(0, 32));
        QPainterPath arc;
        arc.moveTo(screenRect.right(), screenRect.center().y());
        // The arc bows up towards a quarter of the height between the screen and the globe's left
        // edge.
        arc.quadTo(QPointF((screenRect.right() + c.x()) / 2, r.height() * 0.25), c - QPointF(radius, 0));
        p.setBrush(Qt::NoBrush);
        p.setPen(QPen(QColor(255, 220, 80), 3, Qt::DotLine, Qt::RoundCap));
        p.drawPath(arc);
        caption(p, r, QStringLiteral("Connecting..."), QStringLiteral("Preparing your submission"), Qt::AlignLeft);
        break;
    }
    case RunPicture::Sitepost: {
        const QPointF c(r.width() * 0.78, r.height() * 0.50);
        globe(p, c, radius);
        // A paper dart flying towards the globe, with its trail.
        p.setPen(QPen(QColor(255, 220, 80), 3, Qt::DashLine, Qt::RoundCap));
        p.setBrush(Qt::NoBrush);
        QPainterPath trail;
        trail.moveTo(r.width() * 0.08, r.height() * 0.55);
        trail.cubicTo(QPointF(r.width() * 0.25, r.height() * 0.20), QPointF(r.width() * 0.40, r.height() * 0.60),
                      QPointF(r.width() * 0.52, r.height() * 0.36));
        p.drawPath(trail);
        QPainterPath dart;
        const QPointF tip(r.width() * 0.62, r.height() * 0.30);
        dart.moveTo(tip);
        dart.lineTo(tip + QPointF(-r.width() * 0.11, r.height() * 0.03));
        dart.lineTo(tip + QPointF(-r.width() * 0.07, r.height() * 0.06));
        dart.lineTo(tip + QPointF(-r.width() * 0.06, r.height() * 0.12));
        dart.closeSubpath();
        p.setPen(QPen(QColor(200, 210, 230), 1.5));
        p.setBrush(Qt::white);
        p.drawPath(dart);
        caption(p, r, QStringLiteral("Submitting your site"), QStringLiteral("Each engine's form is filled in and sent"),
                Qt::AlignLeft);
        break;
    }
    case RunPicture::Finished: {
        const QPointF c(r.width() * 0.5, r.height() * 0.60);
        p.setPen(QPen(QColor(230, 255, 230), 4));
        p.setBrush(QColor(30, 140, 60));
        p.drawEllipse(c, radius, radius);
        QPainterPath tick;
        tick.moveTo(c + QPointF(-radius * 0.5, 0));
        tick.lineTo(c + QPointF(-radius * 0.12, radius * 0.4));
        tick.lineTo(c + QPointF(radius * 0.55, -radius * 0.4));
        p.setBrush(Qt::NoBrush);
        // The stroke width is 16% of the radius, so the check mark scales with the picture.
        p.setPen(QPen(Qt::white, radius * 0.16, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        p.drawPath(tick);
        caption(p, r, QStringLiteral("Submission finished"), QStringLiteral("Your report is being prepared"),
                Qt::AlignHCenter);
        break;
    }
    }
    return pm;
}
