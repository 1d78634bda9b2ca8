#include "imaging/ShadowOutline.h"

#include "imaging/CanvasOps.h"

#include <algorithm>

namespace {

// Largest rectangle of the region's rectangle list; the earlier one wins a tie.
bool LargestRect(const QRegion& region, Rect& out)
{
    long long best = -1;
    for (const QRect& r : region) {
        const long long area = (long long)r.width() * r.height();
        if (area > best) {
            best = area;
            out = Rect::fromQRect(r);
        }
    }
    return best >= 0;
}

void BlurBand(Bitmap32& canvas, COLORREF shadow, COLORREF background, const Rect& band, int radius)
{
    if (!band.isEmpty())
        canvas.BlurShadowRect(shadow, background, band, radius);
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
    if (source.shape) {
        Rect largest;
        if (LargestRect(*source.shape, largest))
            q = largest;
        FillCanvasRegion(canvas, source.shape->translated(g.Dx + g.sdx, g.Dy + g.sdy), pixel);
    } else {
        FillCanvasRect(canvas, q.translated(g.X + g.sdx, g.Y + g.sdy), pixel);
    }
    q = q.translated(g.X + g.sdx, g.Y + g.sdy).intersected(canvas.rect());

    const int z = std::max(s.ShSize, 0);
    const int W = canvas.width();
    const int H = canvas.height();
    if (q.width() > 2 * z && q.height() > 2 * z) {
        // The inside of the silhouette shrunk by z is uniform: only the edges need blurring.
        BlurBand(canvas, color, s.BgColor, Rect(0, 0, W, q.top + z), z);
        BlurBand(canvas, color, s.BgColor, Rect(0, q.top + z, q.left + z, q.bottom - z), z);
        BlurBand(canvas, color, s.BgColor, Rect(q.right - z, q.top + z, W, q.bottom - z), z);
        BlurBand(canvas, color, s.BgColor, Rect(0, q.bottom - z, W, H), z);
    } else {
        BlurBand(canvas, color, s.BgColor, Rect(0, 0, W, H), z);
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
