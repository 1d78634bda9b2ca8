#pragma once

#include <QByteArray>

class Bitmap32;

// Bits 0-7 of a save options word: the JPEG quality; values above 100 act as 100.
constexpr int JpegQualityFromOptions(unsigned options)
{
    return int(options & 0xFFu) > 100 ? 100 : int(options & 0xFFu);
}
// Bit 24 of a save options word: keep transparency in PNG and TIFF files.
constexpr unsigned SaveOptionTransparency = 0x01000000u;

// True for the formats that can keep an alpha channel (PNG and TIFF).
bool FormatKeepsAlpha(int format);

// Encodes a picture as a complete file of the given format (1 BMP ... 5 TIFF). Format32
// pictures keep their alpha in PNG and TIFF; BMP, JPEG and GIF are written opaque.
// jpegQuality (0 ... 100) applies to JPEG only. Empty on failure or an unknown format.
QByteArray EncodeImage(const Bitmap32& image, int format, int jpegQuality);
