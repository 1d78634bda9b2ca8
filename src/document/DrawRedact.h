#pragma once

#include "document/DrawObj.h"

#include <QImage>
#include <QPoint>

class Bitmap32;

// Hides what lies beneath: square blocks of the snapshot's average colour (pixelate) or
// one flat colour (solid). Computed from the canvas at every paint, so everything that
// renders the objects (saving, copying, printing, the view) gets only the blocks and never
// the pixels under them.
class CDrawRedact : public CDrawObj
{
public:
    enum Kind : int
    {
        Pixelate = 0,
        Solid = 1,
    };

    explicit CDrawRedact(const Rect& rect = {}, int kind = Pixelate);

    const char* ClassName() const override { return "CDrawRedact"; }
    void Draw(QPainter& painter) const override;
    void Store(ArchiveWriter& out) const override;
    bool Load(ArchiveReader& in) override;
    // Never kept: its pixels come from the snapshot beneath.
    QByteArray AppearanceKey() const override { return {}; }

    // Side of a pixelation block for the current size step.
    int BlockSize() const;

    int m_redactKind = Pixelate;
};

// Side of a pixelation block for size steps 0 to 4.
int RedactBlockForStep(int sizeIndex);

// A pixelation: one pixel per block, the average colour of the canvas pixels under the
// whole block (opaque), transparent where no canvas lies beneath. Drawn scaled by the block
// size with its top-left pixel at topLeft (document coordinates), clipped to the object.
struct RedactCells
{
    QImage cells;
    QPoint topLeft;
};

// Blocks start at the normalised rectangle's top-left corner; only those over the canvas
// are computed, so a rectangle far larger than the picture costs no more than the picture.
// canvas's top-left pixel lies at the document point origin.
RedactCells PixelateBlocks(const Bitmap32& canvas, QPoint origin, const Rect& rect, int block);
