#pragma once
// A small PNG picture of one colour, for cell, floating and background pictures in tests.
#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

namespace sample {

inline QByteArray pngBytes(QColor color = Qt::red, int size = 8)
{
    QImage img(size, size, QImage::Format_ARGB32);
    img.fill(color);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "PNG");
    return png;
}

} // namespace sample
