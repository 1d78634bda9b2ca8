/*
 * Turns a bitmap into the bytes of a complete picture file. EncodeImage picks the encoder by
 * format number: PNG and GIF have their own writers, the others go through Qt's image writer into
 * a memory buffer. Failures come back as an empty array.
 */
#include "output/ImageEncoder.h"

#include "app/FileName.h"
#include "imaging/Bitmap32.h"
#include "output/GifWriter.h"
#include "output/PngWriter.h"

#include <QBuffer>
#include <QImageWriter>

namespace {

QByteArray EncodeWithQt(const QImage& image, const char* format, int quality, int compression)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, format);
    // A negative quality or compression leaves the Qt writer's default in place.
    if (quality >= 0)
        writer.setQuality(quality);
    if (compression >= 0)
        writer.setCompression(compression);
    // Bytes already written are dropped, so callers never get a partial file.
    if (!writer.write(image))
        return {};
    return out;
}

} // namespace

bool FormatKeepsAlpha(int format)
{
    return format == FormatPng || format == FormatTiff;
}

QByteArray EncodeImage(const Bitmap32& image, int format, int jpegQuality)
{
    if (image.IsEmpty())
        return {};
    const QImage& view = image.handle();
    // Formats without alpha get the colour channels only.
    const QImage opaque =
        image.format() == Bitmap32::Format32 ? view.convertToFormat(QImage::Format_RGB888) : view;
    // BMP and JPEG take the copy without alpha, while TIFF takes the original view and keeps it.
    switch (format) {
    case FormatBmp:
        return EncodeWithQt(opaque, "bmp", -1, -1);
    case FormatJpeg:
        return EncodeWithQt(opaque, "jpeg", std::clamp(jpegQuality, 0, 100), -1);
    case FormatPng:
        return EncodePng(image);
    case FormatGif:
        return EncodeGif(image);
    case FormatTiff:
        return EncodeWithQt(view, "tiff", -1, 1); // LZW
    default:
        return {};
    }
}
