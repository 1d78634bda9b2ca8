#pragma once

#include "imaging/Bitmap32.h"
#include "imaging/Rect.h"

#include <cstdint>

#include <QImage>
#include <QRegion>

// Exact pixel operations on a composition canvas. They write bytes directly instead of
// going through QPainter, so that fills and 1:1 copies give the same bytes on Format24
// and Format32 and never blend or antialias. Every operation clips to the canvas.

// Sets every pixel of the rectangle to the pixel word (0xAARRGGBB); Format24 drops alpha.
void FillCanvasRect(Bitmap32& canvas, const Rect& rect, std::uint32_t pixel);
void FillCanvasRegion(Bitmap32& canvas, const QRegion& region, std::uint32_t pixel);

// Copies source's rectangle `from` with its top-left corner at (x, y), limited to `clip`
// (canvas coordinates) when one is given. A Format24 source becomes opaque on Format32.
void CopyToCanvas(Bitmap32& canvas, int x, int y, const Bitmap32& source, const Rect& from,
                  const QRegion* clip = nullptr);

// Draws a straight-alpha ARGB32 picture at (x, y) with source-over blending.
void BlendOntoCanvas(Bitmap32& canvas, int x, int y, const QImage& picture);

// Gives the Format32 canvas pixels the alpha of the straight-alpha ARGB32 picture's
// rectangle `from` placed at (x, y), limited to clip like CopyToCanvas; with colours set,
// its colours too. A Format24 canvas is left as it is.
void CopyAlphaToCanvas(Bitmap32& canvas, int x, int y, const QImage& picture, const Rect& from,
                       const QRegion* clip, bool colours);
