/*
 * Paints a drawing object that hides what lies beneath its rectangle, either with a flat colour or
 * with a mosaic of averaged blocks. Draw chooses between the two; for the mosaic it hands the
 * document's canvas and position to PixelateBlocks, which returns one pixel per block plus the
 * document point of the first block. Draw then stretches that small image back to block size. The
 * mosaic is worked out again at each paint, so it follows the canvas and the rectangle. Store and
 * Load put the kind after the base record.
 */
#include "document/DrawRedact.h"

#include "document/ObjArchive.h"
#include "document/VellDoc.h"
#include "imaging/Bitmap32.h"

#include <algorithm>

namespace {

constexpr int kBlockSizes[] = {8, 12, 16, 24, 32};
// Pixelation with no snapshot beneath (an object not yet in a document).
constexpr quint32 kNothingBeneathArgb = 0xFF808080u;

} // namespace

int RedactBlockForStep(int sizeIndex)
{
    // Steps outside the table take the nearest end: -1 gives 8, 9 gives 32.
    return kBlockSizes[std::clamp(sizeIndex, 0, int(std::size(kBlockSizes)) - 1)];
}

CDrawRedact::CDrawRedact(const Rect& rect, int kind)
    : CDrawObj(rect), m_redactKind(kind == Solid ? Solid : Pixelate)
{
}

int CDrawRedact::BlockSize() const
{
    return RedactBlockForStep(m_sizeIndex);
}

RedactCells PixelateBlocks(const Bitmap32& canvas, QPoint origin, const Rect& rect, int block)
{
    RedactCells result;
    const Rect picture(origin.x(), origin.y(), origin.x() + canvas.width(),
                       origin.y() + canvas.height());
    const Rect beneath = rect.intersected(picture);
    if (canvas.IsEmpty() || block <= 0 || beneath.isEmpty())
        return result;
    // The grid starts at the rectangle's corner, and indices round outward to cover the overlap.
    // With rect 10 to 50, block 16 and a wider canvas, c0 is 0 and c1 is 55 / 16 = 3; the last
    // block spans 42 to 58.
    const int c0 = (beneath.left - rect.left) / block;
    const int r0 = (beneath.top - rect.top) / block;
    const int c1 = (beneath.right - rect.left + block - 1) / block;
    const int r1 = (beneath.bottom - rect.top + block - 1) / block;
    QImage cells(c1 - c0, r1 - r0, QImage::Format_ARGB32);
    if (cells.isNull())
        return result;
    cells.fill(0);
    const int bpp = canvas.bytesPerPixel();
    for (int row = r0; row < r1; ++row) {
        auto* out = reinterpret_cast<QRgb*>(cells.scanLine(row - r0));
        for (int col = c0; col < c1; ++col) {
            // The whole block of the grid, not only its part inside the rectangle: a thin
            // strip at the edge would otherwise show its few pixels almost as they are.
            const int left = rect.left + col * block, top = rect.top + row * block;
            const Rect cell = Rect(left, top, left + block, top + block).intersected(picture);
            if (cell.isEmpty())
                continue;
            // Sums stay far below 32 bits: a full block of 32 reaches at most 1024 * 255 = 261120.
            std::uint32_t b = 0, g = 0, r = 0;
            for (int y = cell.top; y < cell.bottom; ++y) {
                const std::uint8_t* p =
                    canvas.scanLine(y - origin.y()) + std::size_t(cell.left - origin.x()) * bpp;
                for (int x = cell.left; x < cell.right; ++x, p += bpp) {
                    b += p[0];
                    g += p[1];
                    r += p[2];
                }
            }
            const std::uint32_t n = std::uint32_t(cell.width()) * std::uint32_t(cell.height());
            // Adding n / 2 rounds to nearest: a sum of 10 over 4 pixels gives 3, not 2. qRgb makes
            // the cell opaque.
            out[col - c0] = qRgb(int((r + n / 2) / n), int((g + n / 2) / n), int((b + n / 2) / n));
        }
    }
    result.cells = std::move(cells);
    // Can lie outside the canvas: rect left -20, canvas from 0 and block 16 give c0 = 1 and a left
    // edge of -4.
    result.topLeft = QPoint(rect.left + c0 * block, rect.top + r0 * block);
    return result;
}

void CDrawRedact::Draw(QPainter& painter) const
{
    const Rect n = NormalizedRect();
    if (n.isEmpty())
        return;
    const Bitmap32* canvas = m_pDoc && m_pDoc->m_pCanvas ? m_pDoc->m_pCanvas.get() : nullptr;
    painter.save();
    // Blocks meet edge to edge: no antialiased seams, no smoothing between them.
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    if (m_redactKind == Solid || !canvas || canvas->IsEmpty()) {
        painter.fillRect(n.toQRect(),
                         QColor::fromRgba(m_redactKind == Solid ? ArgbFromColorref(m_color)
                                                                : kNothingBeneathArgb));
    } else {
        const int block = BlockSize();
        const RedactCells blocks = PixelateBlocks(
            *canvas, QPoint(-int(m_pDoc->m_canvasX), -int(m_pDoc->m_canvasY)), n, block);
        if (!blocks.cells.isNull()) {
            // Edge blocks may reach past the rectangle; intersecting trims them while keeping the
            // caller's clip.
            painter.setClipRect(n.toQRect(), Qt::IntersectClip);
            painter.drawImage(QRectF(blocks.topLeft.x(), blocks.topLeft.y(),
                                     qreal(blocks.cells.width()) * block,
                                     qreal(blocks.cells.height()) * block),
                              blocks.cells);
        }
    }
    painter.restore();
}

void CDrawRedact::Store(ArchiveWriter& out) const
{
    CDrawObj::Store(out);
    out.WriteU16(std::uint16_t(m_redactKind));
}

bool CDrawRedact::Load(ArchiveReader& in)
{
    if (!CDrawObj::Load(in))
        return false;
    const int kind = in.ReadU16();
    // The kind is checked before it is assigned, so a failed read leaves m_redactKind as it was.
    if (!in.ok() || kind > Solid)
        return false;
    m_redactKind = kind;
    return true;
}
