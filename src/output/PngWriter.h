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

// libdeflate level used unless a caller asks for another (1 fastest ... 12 smallest).
constexpr int kPngDefaultLevel = 5;

// Encodes a complete PNG file: 8-bit RGB for three channels, 8-bit RGBA for four. Rows
// are filtered in parallel, each with the filter of least capped absolute sum, then
// compressed as one zlib stream. Returns an empty array when the picture is empty or memory runs out.
// Thread-safe; starts and joins its own worker threads.
QByteArray EncodePng(const PngSource& source, int level = kPngDefaultLevel);

// Format24 pictures become RGB files, Format32 ones RGBA.
QByteArray EncodePng(const Bitmap32& image, int level = kPngDefaultLevel);
