/*
 * Keeps one antialiased shape as alpha values and paints it in row colours wherever it is needed.
 * Fill and Add gather coverage in m_mask, and Stamp reads it back through Row and blends it onto a
 * target image. Callers work in device pixels, and m_bounds translates these to mask pixels.
 * Coverage has to be gathered before the Stamp calls that should show it. With empty m_bounds,
 * filling, adding and stamping do nothing.
 */
#include "document/CoverageMask.h"

#include "document/GlyphCoverage.h"

#include <algorithm>
#include <cmath>

#include <QPainter>
#include <QPainterPath>
#include <QTransform>

namespace {

// Each channel of a premultiplied pixel times a / 255, rounded as the raster engine rounds.
inline QRgb ByteMul(QRgb x, std::uint32_t a)
{
    // Two channels share one multiplication: they lie 16 bits apart, and a product of at most 255
    // * 255 stays in its own half. A channel of 200 with a = 128 gives 25600, plus 100 plus 128 is
    // 25828, and the shift by 8 leaves 100.
    std::uint32_t t = (x & 0xFF00FFu) * a;
    t = ((t + ((t >> 8) & 0xFF00FFu) + 0x800080u) >> 8) & 0xFF00FFu;
    std::uint32_t u = ((x >> 8) & 0xFF00FFu) * a;
    // These channels came from the high byte of each half, so the result stays there and needs no
    // shift back.
    u = (u + ((u >> 8) & 0xFF00FFu) + 0x800080u) & 0xFF00FF00u;
    return u | t;
}

} // namespace

CoverageMask::CoverageMask(const QRect& bounds)
{
    if (bounds.isEmpty())
        return;
    m_mask = QImage(bounds.size(), QImage::Format_ARGB32_Premultiplied);
    if (m_mask.isNull())
        return;
    m_mask.fill(0);
    // Set last: after a failed allocation the bounds stay empty, which the other methods take as
    // no mask.
    m_bounds = bounds;
}

QRect CoverageMask::PathBounds(const QPainterPath& path, const QTransform& toDevice)
{
    if (path.isEmpty())
        return {};
    // One pixel more on each side for antialiased edges.
    return toDevice.mapRect(path.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void CoverageMask::Fill(const QPainterPath& path, const QTransform& toDevice)
{
    if (m_bounds.isEmpty() || path.isEmpty())
        return;
    QPainter painter(&m_mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    // Opaque black: the alpha of each pixel is its coverage, and the fill takes the raster
    // engine's quickest route.
    painter.setTransform(toDevice * QTransform::fromTranslate(-m_bounds.left(), -m_bounds.top()));
    // Source-over joins fills instead of summing them: two fills that each half cover a pixel
    // leave about three quarters.
    painter.fillPath(path, QColor(0, 0, 0));
}

void CoverageMask::Add(const GlyphCoverage& glyph, QPoint at)
{
    const QRect placed = glyph.rect.translated(at);
    const QRect area = placed & m_bounds;
    if (area.isEmpty())
        return;
    const int count = area.width();
    for (int y = area.top(); y <= area.bottom(); ++y) {
        // Glyph rows are packed, placed.width() bytes each. The index skips what the mask cuts
        // off: a glyph placed at -2 in a mask starting at 0 is read from its third column.
        const std::uint8_t* in = glyph.alpha.data() +
                                 std::size_t(y - placed.top()) * std::size_t(placed.width()) +
                                 std::size_t(area.left() - placed.left());
        auto* out = reinterpret_cast<QRgb*>(m_mask.scanLine(y - m_bounds.top())) +
                    (area.left() - m_bounds.left());
        for (int i = 0; i < count; ++i)
            if (in[i])
                out[i] = QRgb(std::min<std::uint32_t>(255, qAlpha(out[i]) + in[i])) << 24;
    }
}

const QRgb* CoverageMask::Row(int y) const
{
    y -= m_bounds.top();
    return y >= 0 && y < m_mask.height() ? reinterpret_cast<const QRgb*>(m_mask.constScanLine(y))
                                         : nullptr;
}

void CoverageMask::Stamp(QImage& target, QPoint targetAt, QPointF offset, const QRect& clip,
                         const std::vector<QRgb>& rowColours) const
{
    if (m_bounds.isEmpty() || target.format() != QImage::Format_ARGB32_Premultiplied ||
        rowColours.size() < std::size_t(target.height()))
        return;
    // Floor, not truncation, keeps the fraction positive for negative offsets: -0.25 gives ix = -1
    // and wx = 192.
    const int ix = int(std::floor(offset.x()));
    const int iy = int(std::floor(offset.y()));
    // Weights in 1/256 of the pixel before (left of, above) each sample.
    const int wx = std::clamp(int(std::lround((offset.x() - ix) * 256)), 0, 256);
    const int wy = std::clamp(int(std::lround((offset.y() - iy) * 256)), 0, 256);
    // A fractional shift spreads the last column and row into one more pixel.
    const QRect reach = m_bounds.translated(ix, iy).adjusted(0, 0, wx > 0 ? 1 : 0, wy > 0 ? 1 : 0);
    const QRect area = reach & clip & QRect(targetAt, target.size());
    if (area.isEmpty())
        return;
    const int left = m_bounds.left();
    const int width = m_mask.width();
    // Coverage of mask column sx (device x) in a row; 0 beside the mask.
    const auto at = [left, width](const QRgb* row, int sx) -> int {
        sx -= left;
        return row && sx >= 0 && sx < width ? int(qAlpha(row[sx])) : 0;
    };
    const bool whole = wx == 0 && wy == 0;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        const QRgb colour = rowColours[std::size_t(y - targetAt.y())];
        auto* out = reinterpret_cast<QRgb*>(target.scanLine(y - targetAt.y()));
        const QRgb* row = Row(y - iy);
        const QRgb* above = wy > 0 ? Row(y - iy - 1) : nullptr;
        if (!row && !above)
            continue;
        for (int x = area.left(); x <= area.right(); ++x) {
            const int sx = x - ix;
            int c = 0;
            if (whole) {
                c = at(row, sx);
            } else {
                // Both passes keep full precision until the single rounding shift; the largest
                // sum, 255 * 256 * 256 plus the half, fits an int. Full coverage beside an empty
                // pixel above and left, with wx = 64 and wy = 0, gives 255 * 192 * 256, which
                // rounds to 191.
                const int here = at(row, sx) * (256 - wx) + at(row, sx - 1) * wx;
                const int up = above ? at(above, sx) * (256 - wx) + at(above, sx - 1) * wx : 0;
                c = (here * (256 - wy) + up * wy + (1 << 15)) >> 16;
            }
            if (c == 0)
                continue;
            const QRgb src = c >= 255 ? colour : ByteMul(colour, std::uint32_t(c));
            QRgb& dst = out[x - targetAt.x()];
            // With a premultiplied colour no channel can carry into the next: src is at most its
            // alpha, and the scaled dst at most 255 minus that.
            dst = src + ByteMul(dst, 255 - qAlpha(src));
        }
    }
}
