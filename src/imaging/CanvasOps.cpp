/*
 * Fills, copies and blends pixels by writing canvas rows directly, after clipping to the canvas.
 * The two copy routines build a CopyArea, which turns the source rectangle, the canvas bounds and
 * the optional clip into a region plus an offset; they walk that region's rectangles and subtract
 * the offset to find the source pixel. Writable rows come from the non-const scanLine, which first
 * gives a canvas with shared pixels a buffer of its own.
 */
#include "imaging/CanvasOps.h"

#include <algorithm>
#include <cstring>

namespace {

void FillSpan(std::uint8_t* p, int count, int format, std::uint32_t pixel)
{
    if (count <= 0)
        return;
    const int bpp = format == Bitmap32::Format32 ? 4 : 3;
    // Split by shifts into memory order B, G, R, A; a 3-byte format simply leaves the last one
    // out.
    const std::uint8_t bytes[4] = {std::uint8_t(pixel & 0xFF), std::uint8_t((pixel >> 8) & 0xFF),
                                   std::uint8_t((pixel >> 16) & 0xFF), std::uint8_t(pixel >> 24)};
    std::memcpy(p, bytes, bpp);
    // Doubling copies: the span is filled at memcpy speed whatever the pixel size.
    const std::size_t total = std::size_t(count) * bpp;
    std::size_t done = bpp;
    // Each pass copies what is already filled, and the min keeps source and target from
    // overlapping and stops at the end. Five Format24 pixels are 15 bytes: done goes 3, 6, 12, 15.
    while (done < total) {
        const std::size_t n = std::min(done, total - done);
        std::memcpy(p + done, p, n);
        done += n;
    }
}

// One row of a copy between any two formats.
void CopySpan(std::uint8_t* dst, int dstFormat, const std::uint8_t* src, int srcFormat, int count)
{
    // Equal formats keep every byte, alpha included; only a mixed copy goes pixel by pixel.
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

// Where a copy of the source's rectangle `from` to (x, y) lands on the canvas: the whole
// rectangle keeps its position (dx, dy) however much of it is clipped away.
struct CopyArea
{
    CopyArea(const Bitmap32& canvas, int x, int y, const Rect& sourceRect, const Rect& from,
             const QRegion* clip)
        : dx(x - from.left), dy(y - from.top)
    {
        // Clipped to the source first, so no pixel outside it is read, then moved and clipped to
        // the canvas. With from.left 10 and x 4, dx is -6, and canvas column 4 reads source column
        // 10.
        const Rect target =
            from.intersected(sourceRect).translated(dx, dy).intersected(canvas.rect());
        // Without an overlap the region stays empty and the callers' loops do nothing.
        if (!target.isEmpty())
            area = clip ? clip->intersected(target.toQRect()) : QRegion(target.toQRect());
    }
    int dx;
    int dy;
    QRegion area;
};

} // namespace

void FillCanvasRect(Bitmap32& canvas, const Rect& rect, std::uint32_t pixel)
{
    if (canvas.IsEmpty())
        return;
    const Rect r = rect.intersected(canvas.rect());
    if (r.isEmpty())
        return;
    const std::size_t offset = std::size_t(r.left) * canvas.bytesPerPixel();
    const std::size_t span = std::size_t(r.width()) * canvas.bytesPerPixel();
    // This call detaches shared pixels if needed, so the later scanLine calls find a sole owner
    // and the pointer stays valid while the other rows are copied from it.
    const std::uint8_t* first = canvas.scanLine(r.top) + offset;
    FillSpan(canvas.scanLine(r.top) + offset, r.width(), canvas.format(), pixel);
    // Only the span is copied, so pixels beside the rectangle and row padding keep their bytes.
    for (int y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(canvas.scanLine(y) + offset, first, span);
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
    const CopyArea copy(canvas, x, y, source.rect(), from, clip);
    const int dstBpp = canvas.bytesPerPixel();
    const int srcBpp = source.bytesPerPixel();
    for (const QRect& q : copy.area) {
        const Rect r = Rect::fromQRect(q);
        for (int row = r.top; row < r.bottom; ++row)
            CopySpan(canvas.scanLine(row) + std::size_t(r.left) * dstBpp, canvas.format(),
                     source.scanLine(row - copy.dy) + std::size_t(r.left - copy.dx) * srcBpp,
                     source.format(), r.width());
    }
}

void BlendOntoCanvas(Bitmap32& canvas, int x, int y, const QImage& picture)
{
    if (canvas.IsEmpty() || picture.isNull())
        return;
    // The formula below needs straight alpha; converting also undoes premultiplied colours.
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
            // Leaves the canvas as it is, and also keeps oa above zero: with both alphas 0 the
            // division below would divide by zero.
            if (sa == 0)
                continue;
            const unsigned sc[3] = {p & 0xFF, (p >> 8) & 0xFF, (p >> 16) & 0xFF};
            // A Format24 canvas counts as opaque, which makes oa 65025 for every pixel.
            const unsigned da = out32 ? d[3] : 255;
            // Straight-alpha source-over: out_a = sa + da (1 - sa); colours weighted.
            const unsigned oa = sa * 255 + da * (255 - sa); // scaled by 255
            // The weights add up to oa, so the result cannot exceed 255; half of oa is added to
            // round. Source 200 at alpha 128 over an opaque 100 gives (9766500 + 32512) / 65025 =
            // 150.
            for (int c = 0; c < 3; ++c) {
                const unsigned num = sc[c] * sa * 255 + d[c] * da * (255 - sa);
                d[c] = std::uint8_t((num + oa / 2) / oa);
            }
            // Brings oa back to 0..255 with rounding: alpha 128 over a clear pixel has oa 32640
            // and stores 128.
            if (out32)
                d[3] = std::uint8_t((oa + 127) / 255);
        }
    }
}

void CopyAlphaToCanvas(Bitmap32& canvas, int x, int y, const QImage& picture, const Rect& from,
                       const QRegion* clip, bool colours)
{
    // The rows are read as 4-byte pixels with alpha last, so other formats are refused, not
    // converted.
    if (canvas.IsEmpty() || canvas.format() != Bitmap32::Format32 ||
        picture.format() != QImage::Format_ARGB32)
        return;
    const CopyArea copy(canvas, x, y, Rect(0, 0, picture.width(), picture.height()), from, clip);
    for (const QRect& q : copy.area) {
        const Rect r = Rect::fromQRect(q);
        for (int row = r.top; row < r.bottom; ++row) {
            std::uint8_t* d = canvas.scanLine(row) + std::size_t(r.left) * 4;
            const std::uint8_t* s =
                picture.constScanLine(row - copy.dy) + std::size_t(r.left - copy.dx) * 4;
            // Replaces whole pixels without blending; otherwise only the fourth byte is written
            // and the canvas colours stay.
            if (colours) {
                std::memcpy(d, s, std::size_t(r.width()) * 4);
                continue;
            }
            for (int i = 0; i < r.width(); ++i)
                d[i * 4 + 3] = s[i * 4 + 3];
        }
    }
}
