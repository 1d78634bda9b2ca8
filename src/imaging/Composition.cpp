/*
 * Builds the picture that a capture ends up as: the shadow, outline, picture, reflection and
 * highlight areas laid on one canvas. ComposeEffects refreshes the colorize cache, has
 * ComputeCanvasGeometry work out the sizes and positions, and then paints from the bottom layer
 * up, so the order of its calls decides what covers what. The position it reports is what
 * RedrawImageArea later needs to repaint the picture on that canvas without rebuilding the effects
 * around it. Both go through PictureToDraw and DrawPicture, which keeps a redraw consistent with
 * the first drawing.
 */
#include "imaging/Composition.h"

#include "imaging/CanvasOps.h"
#include "imaging/Colorize.h"
#include "imaging/Reflection.h"
#include "imaging/ShadowOutline.h"

#include <algorithm>
#include <cmath>
#include <optional>

namespace {

// Rounds half away from zero, the side taken from the sign of the trigonometric value.
int Nearest(float trig, int distance)
{
    const double v = double(trig) * distance;
    return int(std::trunc(trig >= 0 ? v + 0.5 : v - 0.5));
}

// Returns a reference, not a copy: DrawPicture compares its address with source.image to tell the
// plain picture from the colorized one.
const Bitmap32& PictureToDraw(const ComposeSource& source, const EffectSettings& s)
{
    if ((s.Effects & EffectColorize) && source.effectCache && !source.effectCache->IsEmpty())
        return *source.effectCache;
    return *source.image;
}

// The picture's shapeBox at (x, y). The copy over white has lost the alpha of windows
// that draw translucent parts themselves: on a canvas with alpha, a capture with the native
// shadow takes it back from its alpha picture.
void DrawPicture(Bitmap32& canvas, int x, int y, const ComposeSource& source,
                 const Bitmap32& picture, const QRegion* clip)
{
    CopyToCanvas(canvas, x, y, picture, source.shapeBox, clip);
    if (source.nativeShadow && source.alphaImage && !source.alphaImage->isNull())
        CopyAlphaToCanvas(canvas, x, y, *source.alphaImage, source.shapeBox, clip,
                          &picture == source.image);
}

// Always draws source.image, not the colorized cache, which is how a highlight reveals the
// original colours. The area is cut to the moved shape so that nothing appears outside a shaped
// picture.
void DrawHighlights(Bitmap32& canvas, const CanvasGeometry& g, const ComposeSource& source,
                    const QRegion* movedShape, const QPainterPath& highlight)
{
    QRegion area = HighlightRegion(highlight, g.X, g.Y);
    if (movedShape)
        area &= *movedShape;
    if (!area.isEmpty())
        DrawPicture(canvas, g.X, g.Y, source, *source.image, &area);
}

} // namespace

// The x offset is negated and y is not, because canvas rows grow downwards: the shadow falls away
// from the light. Angle 135 and distance 5 give cos * 5 = -3.54, rounded to -4, so sdx is 4; sin *
// 5 = 3.54 gives sdy 4, right and down.
void ShadowOffset(int angle, int distance, int& sdx, int& sdy)
{
    const float pi = 3.1415927410125732f;
    const float theta = float(angle) * pi / 180.0f;
    const float c = float(std::cos(double(theta)));
    const float s = float(std::sin(double(theta)));
    sdx = -Nearest(c, distance);
    sdy = Nearest(s, distance);
}

CanvasGeometry ComputeCanvasGeometry(const EffectSettings& s, int imageWidth, int imageHeight,
                                     const Rect& shapeBox, bool nativeShadow)
{
    CanvasGeometry g;
    g.w = nativeShadow ? shapeBox.width() : imageWidth;
    g.h = nativeShadow ? shapeBox.height() : imageHeight;
    const int z = s.ShSize;
    const int o = s.Outline;
    const bool shadow = s.Effects & EffectShadow;
    const bool outline = s.Effects & EffectOutline;

    if (shadow && !nativeShadow) {
        ShadowOffset(s.ShAngle, s.ShDistance, g.sdx, g.sdy);
        // The shadow reaches z beyond the picture on each side, shifted by its offset. With z = 16
        // and sdx = 4 the left margin is 12 and the right one 20, so EW is 32.
        g.X = std::max(z - g.sdx, 0);
        g.Y = std::max(z - g.sdy, 0);
        g.EW = g.X + z + std::max(g.sdx, 0);
        g.EH = g.Y + z + std::max(g.sdy, 0);
        if (outline) {
            // The outline may need more room than the shadow leaves. With z = 16, sdx = 14 and o =
            // 4, X rises from 2 to 4, and EW is computed again from the new X: 4 + 30 = 34.
            g.X = std::max(g.X, o);
            g.Y = std::max(g.Y, o);
            g.EW = g.X + std::max(o, z + std::max(g.sdx, 0));
            g.EH = g.Y + std::max(o, z + std::max(g.sdy, 0));
        }
    } else if (shadow) {
        // The capture already contains its shadow, so the margins are those around shapeBox in the
        // image, and the canvas without a reflection is as large as the image.
        g.X = shapeBox.left;
        g.Y = shapeBox.top;
        g.EW = imageWidth - g.w;
        g.EH = imageHeight - g.h;
    } else if (outline) {
        g.X = g.Y = o;
        g.EW = g.EH = 2 * o;
    }

    if (s.Effects & EffectReflection) {
        // The band is measured against the picture with its margins, not the picture alone: 200
        // rows plus 32 at 30 percent give 69, the fraction dropped. A height in pixels is capped
        // at the rows there are to mirror.
        const int above = g.h + g.EH;
        g.R = (s.Effects & EffectReflectionPercent) ? above * s.ReflPercent / 100
                                                    : std::min(s.ReflPixels, above);
        g.R = std::max(g.R, 0);
    }
    g.W = g.w + g.EW;
    g.H = g.h + g.EH;
    if (g.R >= 1) {
        g.gap = std::max(s.ReflOffset, 0);
        g.H += g.R + g.gap;
    }
    // Image coordinates start at the image's corner, but with a native shadow X is where shapeBox
    // begins, so its left edge is subtracted. Shapes are moved by Dx and Dy, the picture is drawn
    // at X and Y.
    g.Dx = nativeShadow ? g.X - shapeBox.left : g.X;
    g.Dy = nativeShadow ? g.Y - shapeBox.top : g.Y;
    return g;
}

QRegion HighlightRegion(const QPainterPath& path, int dx, int dy)
{
    // Each outline is a closed figure of the same orientation, so the winding fill of
    // the whole path is the union of the figures.
    QRegion region;
    for (const QPolygonF& polygon : path.toSubpathPolygons())
        region += QRegion(polygon.toPolygon(), Qt::WindingFill);
    return region.translated(dx, dy);
}

Bitmap32 ComposeEffects(const ComposeSource& source, bool opaque, const EffectSettings& s,
                        const QPainterPath* highlight, QPointF* position)
{
    if (!source.image || source.image->IsEmpty())
        return {};
    // Has to run before PictureToDraw below, which may pick the cache this call updates. With the
    // colorize bit off the effect passed is 0.
    if (source.effectCache && source.effectCacheKey)
        ApplyColorize(*source.image, source.shapeBox, *source.effectCache, *source.effectCacheKey,
                      (s.Effects & EffectColorize) ? s.ClrEffect : 0);

    const CanvasGeometry g = ComputeCanvasGeometry(s, source.image->width(), source.image->height(),
                                                   source.shapeBox, source.nativeShadow);
    if (g.w < 1 || g.h < 1)
        return {};

    // Nothing around or over the picture: the canvas is the picture itself, its pixels
    // shared until one of the two is written.
    const Bitmap32& picture = PictureToDraw(source, s);
    // Sharing is possible only if a fresh canvas would hold exactly these pixels, so each
    // condition rules out something that would change size, format or content.
    if (opaque && !highlight && !source.shape && !source.nativeShadow && g.R < 1 &&
        !(s.Effects & (EffectShadow | EffectOutline)) && picture.format() == Bitmap32::Format24 &&
        source.shapeBox == picture.rect() && g.W == picture.width() && g.H == picture.height()) {
        if (position)
            *position = QPointF(0, 0);
        return picture.Share();
    }

    Bitmap32 canvas;
    if (!canvas.Create(g.W, g.H, opaque ? Bitmap32::Format24 : Bitmap32::Format32))
        return {};
    if (opaque)
        FillCanvasRect(canvas, canvas.rect(), 0xFF000000u | ColorToPixel(s.BgColor));

    if (s.Effects & EffectShadow)
        PaintShadow(canvas, s, g, source);

    // Keeps the moved region alive for the rest of the function, since shape only points into it;
    // a null shape means no clipping.
    std::optional<QRegion> movedShape;
    if (source.shape)
        movedShape = source.shape->translated(g.Dx, g.Dy);
    const QRegion* shape = movedShape ? &*movedShape : nullptr;

    if (s.Effects & EffectOutline)
        PaintOutline(canvas, s, g, shape);

    DrawPicture(canvas, g.X, g.Y, source, picture, shape);

    // Mirrors what the canvas holds by now, margins included, so shadow, outline and picture must
    // all be painted before it.
    if ((s.Effects & EffectReflection) && g.R >= 1)
        ReflectCanvas(s.BgColor, canvas, g.mirroredHeight(), g.gap, s.ReflOpacity);

    // After the reflection, so that the band never shows the highlight areas.
    if (highlight)
        DrawHighlights(canvas, g, source, shape, *highlight);

    if (position)
        *position = QPointF(g.X, g.Y);
    return canvas;
}

// Expects the position that ComposeEffects reported. It does not run the colorize step, so it
// draws the cache as it was left.
void RedrawImageArea(Bitmap32& canvas, const EffectSettings& s, QPointF position,
                     const QPainterPath* highlight, const ComposeSource& source)
{
    if (canvas.IsEmpty() || !source.image || source.image->IsEmpty())
        return;
    // Only the position and offset fields are filled in; DrawHighlights reads nothing but X and Y.
    CanvasGeometry g;
    g.X = int(position.x());
    g.Y = int(position.y());
    g.Dx = source.nativeShadow ? g.X - source.shapeBox.left : g.X;
    g.Dy = source.nativeShadow ? g.Y - source.shapeBox.top : g.Y;

    std::optional<QRegion> movedShape;
    if (source.shape)
        movedShape = source.shape->translated(g.Dx, g.Dy);
    const QRegion* shape = movedShape ? &*movedShape : nullptr;

    // Painting the whole picture first wipes the old highlight areas. Without colorize the picture
    // is already the original, so highlights would change nothing.
    DrawPicture(canvas, g.X, g.Y, source, PictureToDraw(source, s), shape);
    if ((s.Effects & EffectColorize) && highlight)
        DrawHighlights(canvas, g, source, shape, *highlight);
}
