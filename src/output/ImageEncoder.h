#pragma once

#include "app/AppSettings.h"

#include <QByteArray>

class Bitmap32;

// The JPEG quality of a save options word; values above 100 act as 100.
constexpr int JpegQualityFromOptions(unsigned options)
{
    const int quality = int(options & SaveOptionQualityMask);
    return quality > 100 ? 100 : quality;
}

// True for the formats that can keep an alpha channel (PNG and TIFF).
bool FormatKeepsAlpha(int format);

// Encodes a picture as a complete file of the given format (1 BMP ... 5 TIFF). Format32
// pictures keep their alpha in PNG and TIFF; BMP, JPEG and GIF are written opaque.
// jpegQuality (0 ... 100) applies to JPEG only. Empty on failure or an unknown format.
QByteArray EncodeImage(const Bitmap32& image, int format, int jpegQuality);
