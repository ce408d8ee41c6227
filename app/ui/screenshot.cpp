#include "ui/screenshot.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>
#include <QPixmap>
#include <QWidget>

namespace {
// zlib's fastest level: a few milliseconds for a view, where the default
// level costs several times that for a file only a little smaller.
constexpr int kFastPngCompression = 1;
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
    writer.setCompression(kFastPngCompression);
    if (!writer.write(image))
        return {};
    return png;
}
