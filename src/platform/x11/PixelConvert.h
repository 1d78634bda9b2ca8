#pragma once

#include <cstddef>
#include <cstdint>

// Copies width x height pixels stored as 32-bit little-endian 0x??RRGGBB words (the X
// server's 24-bit depth layout) into B, G, R byte triples. Padding bytes after each
// destination row are left as they are.
void ConvertXrgbTo24(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* target,
                     std::size_t targetStride, int width, int height);
// Copies width x height such words as Format_RGB32 pixels: the padding byte becomes 0xFF.
void CopyXrgbOpaque(const std::uint8_t* source, std::size_t sourceStride, std::uint8_t* target,
                    std::size_t targetStride, int width, int height);
