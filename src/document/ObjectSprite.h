#pragma once

#include <cstddef>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QPoint>
#include <QRgb>

class Bitmap32;

// An object's pixels rendered once for repeated output: the runs of each row that hold any
// pixel (premultiplied ARGB), so that neither memory nor blending pays for the empty inside
// of outlines. Rendering is translation-invariant for whole pixels, so a sprite serves the
// object wherever it moves.
struct ObjectSprite
{
    struct Span
    {
        int y, x0, x1;     // row and columns [x0, x1) of the rendering
        std::size_t first; // index of its first pixel
    };
    QPoint offset; // the rendering's top-left minus the object's normalised top-left
    std::vector<Span> spans;
    std::vector<QRgb> pixels;
    QByteArray key; // the appearance it was rendered for

    std::size_t bytes() const
    {
        return pixels.size() * sizeof(QRgb) + spans.size() * sizeof(Span) + sizeof *this;
    }
};

// Keeps the non-transparent runs of a premultiplied ARGB32 rendering.
void CollectSpans(ObjectSprite& sprite, const QImage& rendering);

// Blends the sprite over the bitmap with its rendering's top-left at (x, y), clipped to the
// bitmap: source-over onto Format24, or onto Format32's straight alpha.
void BlendSprite(Bitmap32& target, int x, int y, const ObjectSprite& sprite);

// The same for the spans from index first whose row on the bitmap lies above endRow, so that
// a caller can blend a band of rows while they are in cache. Returns the index of the first
// span left for later bands.
std::size_t BlendSpriteRows(Bitmap32& target, int x, int y, const ObjectSprite& sprite,
                            std::size_t first, int endRow);
