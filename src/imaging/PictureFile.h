#pragma once

#include <QByteArray>
#include <QImage>
#include <QSize>
#include <QString>

class QIODevice;

// The one limit for every picture the program decodes (files, the clipboard, drops,
// watermark files, images inside object archives). Counted in pixels, because that is
// what decoding allocates (4 bytes each): 100 megapixels, 400 MB decoded, leave room for a
// panorama of several 8K monitors; a few bytes of PNG claiming more are broken or hostile.
inline constexpr qint64 kMaxPicturePixels = 100'000'000;
inline constexpr int kMaxPictureSide = 32767; // QPainter's coordinate range
// A file of a picture within that limit: even an uncompressed BMP stays below it.
inline constexpr qint64 kMaxPictureFileBytes = kMaxPicturePixels * 4 + 64 * 1024 * 1024;

bool IsPictureSizeAllowed(QSize size);

// Decodes a picture, or returns a null image: not a picture, truncated, or over the limit
// (checked from the header before anything is decoded). Orientation tags are applied and
// the result is in plain pixels (pixel ratio 1).
QImage ReadPicture(QIODevice& device);
QImage ReadPictureData(const QByteArray& bytes);
// Regular files only (a FIFO or a device would block or never end), or a picture built
// into the program (":/...").
QImage ReadPictureFile(const QString& path);
