#include "imaging/CanvasOps.h"

#include <algorithm>
#include <cstring>

namespace {

void FillSpan(std::uint8_t* p, int count, int format, std::uint32_t pixel)
{
    const std::uint8_t b = pixel & 0xFF;
    const std::uint8_t g = (pixel >> 8) & 0xFF;
    const std::uint8_t r = (pixel >> 16) & 0xFF;
    const std::uint8_t a = (pixel >> 24) & 0xFF;
    if (format == Bitmap32::Format32) {
        for (int i = 0; i < count; ++i, p += 4) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
            p[3] = a;
        }
    } else {
        for (int i = 0; i < count; ++i, p += 3) {
            p[0] = b;
            p[1] = g;
            p[2] = r;
        }
    }
}

// One row of a copy between any two formats.
void CopySpan(std::uint8_t* dst, int dstFormat, const std::uint8_t* src, int srcFormat, int count)
{
    if (dstFormat == srcFormat) {
        std::memcpy(dst, src, std::size_t(count) * (dstFormat == Bitmap32::Format32 ? 4 : 3));
        return;
    }
    const int srcStep = srcFormat == Bitmap32::Format32 ? 4 : 3;
    const int dstStep = dstFormat == Bitmap32::Format32 ? 4 : 3;
    for (int i = 0; i < count; ++i, src += srcStep, dst += dstStep) {
        dst[0] = src[0];
        dst[1] = src[1];
        dst[2] = src[2];
        if (dstFormat == Bitmap32::Format32)
            dst[3] = 0xFF;
    }
}

} // namespace

void FillCanvasRect(Bitmap32& canvas, const Rect& rect, std::uint32_t pixel)
{
    if (canvas.IsEmpty())
        return;
    const Rect r = rect.intersected(canvas.rect());
    if (r.isEmpty())
        return;
    const int bpp = canvas.bytesPerPixel();
    for (int y = r.top; y < r.bottom; ++y)
        FillSpan(canvas.scanLine(y) + std::size_t(r.left) * bpp, r.width(), canvas.format(), pixel);
}

void FillCanvasRegion(Bitmap32& canvas, const QRegion& region, std::uint32_t pixel)
{
    for (const QRect& r : region)
        FillCanvasRect(canvas, Rect::fromQRect(r), pixel);
}

void CopyToCanvas(Bitmap32& canvas, int x, int y, const Bitmap32& source, const Rect& from,
                  const QRegion* clip)
{
    if (canvas.IsEmpty() || source.IsEmpty())
        return;
    const Rect src = from.intersected(source.rect());
    if (src.isEmpty())
        return;
    // Where the whole source rectangle would land; clipped parts keep their position.
    const int dx = x - from.left;
    const int dy = y - from.top;
    const Rect target = src.translated(dx, dy).intersected(canvas.rect());
    if (target.isEmpty())
        return;
    const QRegion area = clip ? clip->intersected(target.toQRect()) : QRegion(target.toQRect());
    const int dstBpp = canvas.bytesPerPixel();
    const int srcBpp = source.bytesPerPixel();
    for (const QRect& q : area) {
        const Rect r = Rect::fromQRect(q);
        for (int row = r.top; row < r.bottom; ++row)
            CopySpan(canvas.scanLine(row) + std::size_t(r.left) * dstBpp, canvas.format(),
                     source.scanLine(row - dy) + std::size_t(r.left - dx) * srcBpp, source.format(),
                     r.width());
    }
}

void BlendOntoCanvas(Bitmap32& canvas, int x, int y, const QImage& picture)
{
    if (canvas.IsEmpty() || picture.isNull())
        return;
    const QImage src = picture.format() == QImage::Format_ARGB32
                           ? picture
                           : picture.convertToFormat(QImage::Format_ARGB32);
    const Rect r = Rect(x, y, x + src.width(), y + src.height()).intersected(canvas.rect());
    const int bpp = canvas.bytesPerPixel();
    const bool out32 = canvas.format() == Bitmap32::Format32;
    for (int row = r.top; row < r.bottom; ++row) {
        const auto* s = reinterpret_cast<const std::uint32_t*>(src.constScanLine(row - y));
        std::uint8_t* d = canvas.scanLine(row) + std::size_t(r.left) * bpp;
        for (int col = r.left; col < r.right; ++col, d += bpp) {
            const std::uint32_t p = s[col - x];
            const unsigned sa = p >> 24;
            if (sa == 0)
                continue;
            const unsigned sc[3] = {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF};
            const unsigned da = out32 ? d[3] : 255;
            // Straight-alpha source-over: out_a = sa + da (1 - sa); colours weighted.
            const unsigned oa = sa * 255 + da * (255 - sa); // scaled by 255
            for (int c = 0; c < 3; ++c) {
                const unsigned num = sc[c] * sa * 255 + d[c] * da * (255 - sa);
                d[c] = std::uint8_t((num + oa / 2) / oa);
            }
            if (out32)
                d[3] = std::uint8_t((oa + 127) / 255);
        }
    }
}
