#include "imaging/ShadowOutline.h"

#include "imaging/CanvasOps.h"
#include "imaging/RegionRect.h"

#include <algorithm>
#include <cstring>

namespace {

// Blurs the band within reach: beyond the silhouette's bounds grown by the radius every
// pixel and every pixel it reads is plain background, which a blur leaves as it is, and
// an edge inside that reach is background too, so clamped reads see the same values.
void BlurBand(Bitmap32& canvas, COLORREF shadow, COLORREF background, const Rect& band,
              const Rect& reach, int radius)
{
    const Rect r = band.intersected(reach);
    if (!r.isEmpty())
        canvas.BlurShadowRect(shadow, background, r, radius);
}

std::uint32_t ReadPixel(const Bitmap32& canvas, int x, int y)
{
    const std::uint8_t* p = canvas.scanLine(y) + std::size_t(x) * canvas.bytesPerPixel();
    const std::uint32_t a = canvas.format() == Bitmap32::Format32 ? p[3] : 0xFF;
    return (a << 24) | (std::uint32_t(p[2]) << 16) | (std::uint32_t(p[1]) << 8) | p[0];
}

// The blur of a plain rectangular silhouette at least 2z + 2 wide and 2z + 1 high. Away
// from the corners every column of the top and bottom bands, and every row of the side
// bands, sees the same pixels within its reach, so one blurred column or row stands for
// all of them: the cost no longer grows with the blur radius times the edge length.
// The bytes are those of blurring each band whole.
void BlurRectSilhouette(Bitmap32& canvas, COLORREF shadow, COLORREF background, const Rect& q,
                        const Rect& reach, int z)
{
    const int m0 = q.left + z;      // first column whose reach lies inside the silhouette
    const int m1 = q.right - z - 1; // last such column, m1 > m0
    for (const Rect& band : {Rect(reach.left, reach.top, reach.right, q.top + z),
                             Rect(reach.left, q.bottom - z, reach.right, reach.bottom)}) {
        if (band.isEmpty())
            continue;
        canvas.BlurShadowRect(shadow, background, Rect(band.left, band.top, m0 + 1, band.bottom),
                              z);
        canvas.BlurShadowRect(shadow, background, Rect(m1, band.top, band.right, band.bottom), z);
        for (int y = band.top; y < band.bottom; ++y)
            FillCanvasRect(canvas, Rect(m0 + 1, y, m1, y + 1), ReadPixel(canvas, m0, y));
    }
    const int bpp = canvas.bytesPerPixel();
    for (const Rect& band : {Rect(reach.left, q.top + z, q.left + z, q.bottom - z),
                             Rect(q.right - z, q.top + z, reach.right, q.bottom - z)}) {
        if (band.isEmpty())
            continue;
        canvas.BlurShadowRect(shadow, background,
                              Rect(band.left, band.top, band.right, band.top + 1), z);
        const std::uint8_t* first = canvas.scanLine(band.top) + std::size_t(band.left) * bpp;
        for (int y = band.top + 1; y < band.bottom; ++y)
            std::memcpy(canvas.scanLine(y) + std::size_t(band.left) * bpp, first,
                        std::size_t(band.width()) * bpp);
    }
}

} // namespace

COLORREF ShadowColor(const EffectSettings& s, bool opaque)
{
    if (opaque) {
        const unsigned t = unsigned(std::clamp(s.ShOpacity, 0, 100));
        COLORREF mixed = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const unsigned bg = (s.BgColor >> shift) & 0xFF;
            const unsigned sh = (s.ShColor >> shift) & 0xFF;
            mixed |= ((bg * (100 - t) + sh * t) / 100) << shift;
        }
        return mixed;
    }
    const unsigned alpha = unsigned(std::clamp(s.ShOpacity, 0, 100)) * 255 / 100;
    return (s.ShColor & 0xFFFFFF) | (alpha << 24);
}

void PaintShadow(Bitmap32& canvas, const EffectSettings& s, const CanvasGeometry& g,
                 const ComposeSource& source)
{
    if (source.nativeShadow) {
        if (source.alphaImage && !source.alphaImage->isNull())
            BlendOntoCanvas(canvas, 0, 0, *source.alphaImage);
        else
            CopyToCanvas(canvas, 0, 0, *source.image, source.image->rect());
        return;
    }

    const bool opaque = canvas.format() == Bitmap32::Format24;
    const COLORREF color = ShadowColor(s, opaque);
    // The silhouette is written, not blended: on a transparent canvas it carries the
    // opacity as its alpha, which the alpha blur then spreads.
    const std::uint32_t pixel = opaque ? 0xFF000000u | ColorToPixel(color) : ColorToPixel(color);

    Rect q(0, 0, g.w, g.h);
    Rect silhouette;
    if (source.shape) {
        if (const std::optional<Rect> largest = LargestRectInRgn(*source.shape))
            q = *largest;
        const QRegion moved = source.shape->translated(g.Dx + g.sdx, g.Dy + g.sdy);
        FillCanvasRegion(canvas, moved, pixel);
        silhouette = Rect::fromQRect(moved.boundingRect());
    } else {
        silhouette = q.translated(g.X + g.sdx, g.Y + g.sdy);
        FillCanvasRect(canvas, silhouette, pixel);
    }
    q = q.translated(g.X + g.sdx, g.Y + g.sdy).intersected(canvas.rect());

    const int z = std::max(s.ShSize, 0);
    if (z < 1)
        return;
    const int W = canvas.width();
    const int H = canvas.height();
    const Rect reach =
        Rect(silhouette.left - z, silhouette.top - z, silhouette.right + z, silhouette.bottom + z)
            .intersected(canvas.rect());
    if (!source.shape && q == silhouette && q.width() > 2 * z + 1 && q.height() > 2 * z) {
        BlurRectSilhouette(canvas, color, s.BgColor, q, reach, z);
    } else if (q.width() > 2 * z && q.height() > 2 * z) {
        // The inside of the silhouette shrunk by z is uniform: only the edges need blurring.
        BlurBand(canvas, color, s.BgColor, Rect(0, 0, W, q.top + z), reach, z);
        BlurBand(canvas, color, s.BgColor, Rect(0, q.top + z, q.left + z, q.bottom - z), reach, z);
        BlurBand(canvas, color, s.BgColor, Rect(q.right - z, q.top + z, W, q.bottom - z), reach, z);
        BlurBand(canvas, color, s.BgColor, Rect(0, q.bottom - z, W, H), reach, z);
    } else {
        BlurBand(canvas, color, s.BgColor, Rect(0, 0, W, H), reach, z);
    }
}

void PaintOutline(Bitmap32& canvas, const EffectSettings& s, const CanvasGeometry& g,
                  const QRegion* movedShape)
{
    const std::uint32_t pixel = 0xFF000000u | ColorToPixel(s.OutColor);
    const int o = s.Outline;
    if (movedShape) {
        const int offsets[4][2] = {{-o, -o}, {o, -o}, {o, o}, {-o, o}};
        for (const auto& d : offsets)
            FillCanvasRegion(canvas, movedShape->translated(d[0], d[1]), pixel);
        return;
    }
    FillCanvasRect(canvas, Rect(g.X - o, g.Y - o, g.X + g.w + o, g.Y + g.h + o), pixel);
}
