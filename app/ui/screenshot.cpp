#include "ui/screenshot.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QWidget>

namespace {
// Qt's PNG writer takes its zlib level from the quality, 100 being level 0
// (stored, no compression) and 0 level 9: 80 is level 1, the fastest that
// compresses. For a view of a page that is about half the time of the
// default level for a file a fifth larger, where level 0 would write the
// raw pixels (over 400 KB).
constexpr int kFastPngQuality = 80;
} // namespace

QByteArray WidgetScreenshotPng(QWidget *widget)
{
    if (!widget || !widget->isVisible() || widget->width() <= 0 || widget->height() <= 0)
        return {};
    const QImage image = widget->grab().toImage();
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "png");
    writer.setQuality(kFastPngQuality);
    if (!writer.write(image))
        return {};
    return png;
}
