/*
 * Builds a fading mirror image in place, within the canvas's existing height. Sizes are clamped
 * and checked before the first write, so a false return leaves the pixels untouched. Then the gap
 * is filled, rows are copied outward from the picture's lower edge, and what remains below is
 * filled.
 */
#include "imaging/Reflection.h"

#include "imaging/CanvasOps.h"

#include <algorithm>
#include <cstring>

bool ReflectCanvas(COLORREF background, Bitmap32& canvas, int mirroredHeight, int gap, int opacity)
{
    if (canvas.IsEmpty())
        return false;
    const int h1 = std::clamp(mirroredHeight, 0, canvas.height());
    gap = std::max(gap, 0);
    const int n = canvas.height() - h1 - gap;
    if (n <= 0)
        return false;
    // Zero when h1 is 0: the loop, and with it the division by rows, is then skipped.
    const int rows = std::min(n, h1);
    const unsigned c = unsigned(std::clamp(opacity, 0, 100));
    // Weights are in 1/10000 of the background (or of transparency).
    const unsigned e0 = 100u * (100u - c);
    const bool is32 = canvas.format() == Bitmap32::Format32;
    const int width = canvas.width();
    // Blue first, as in the canvas rows; a COLORREF holds red in its lowest byte.
    const std::uint8_t bg[3] = {std::uint8_t((background >> 16) & 0xFF),
                                std::uint8_t((background >> 8) & 0xFF),
                                std::uint8_t(background & 0xFF)};
    const std::uint32_t fill = is32 ? 0u : (0xFF000000u | ColorToPixel(background));

    FillCanvasRect(canvas, Rect(0, h1, width, h1 + gap), fill);
    for (int k = 1; k <= rows; ++k) {
        // Opacity 50 over 4 rows: e0 = 5000 and l runs 6250, 7500, 8750, 10000, so the last row is
        // nothing but background.
        const unsigned l =
            std::min(10000u, (unsigned(k) * (10000u - e0) + e0 * unsigned(rows)) / unsigned(rows));
        const std::uint8_t* src = canvas.scanLine(h1 - k);
        std::uint8_t* dst = canvas.scanLine(h1 + gap + k - 1);
        if (is32) {
            std::memcpy(dst, src, std::size_t(width) * 4);
            for (int x = 0; x < width; ++x)
                dst[x * 4 + 3] = std::uint8_t(dst[x * 4 + 3] * (10000u - l) / 10000u);
        } else {
            for (int x = 0; x < width; ++x)
                for (int ch = 0; ch < 3; ++ch)
                    dst[x * 3 + ch] =
                        std::uint8_t((src[x * 3 + ch] * (10000u - l) + bg[ch] * l) / 10000u);
        }
    }
    FillCanvasRect(canvas, Rect(0, h1 + gap + rows, width, canvas.height()), fill);
    return true;
}
