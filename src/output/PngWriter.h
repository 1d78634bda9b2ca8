#pragma once

#include <cstdint>

#include <QByteArray>

class Bitmap32;

// Source pixels for the PNG writer: rows top-down, bytes B, G, R (channels 3) or
// B, G, R, A with straight alpha (channels 4).
struct PngSource
{
    const std::uint8_t* bits = nullptr;
    int width = 0;
    int height = 0;
    int stride = 0;
    int channels = 3;
};

// Compression level used unless a caller asks for another (0 fastest ... 3). Level 1 is
// within 0.1 % of the smallest files on screenshots at three quarters of level 2's time.
constexpr int kPngDefaultLevel = 1;

// Encodes a complete PNG file: 8-bit RGB for three channels, 8-bit RGBA for four. Bands of
// rows are filtered (each row with the filter that leaves the most zero bytes) and
// compressed in parallel into pieces of one zlib stream. Returns an empty array when the picture is
// empty or memory runs out. Thread-safe; starts and joins its own worker threads.
QByteArray EncodePng(const PngSource& source, int level = kPngDefaultLevel);

// Format24 pictures become RGB files, Format32 ones RGBA.
QByteArray EncodePng(const Bitmap32& image, int level = kPngDefaultLevel);
