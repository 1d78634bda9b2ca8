#pragma once

#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>

class QPainterPath;
class QTransform;
struct GlyphCoverage;

// A shape's antialiased coverage at device resolution, filled once and then stamped at
// several offsets in colours of its own: the shadow and halo copies of a text cost one
// rasterisation instead of one each.
class CoverageMask
{
public:
    // No coverage yet over bounds (device pixels).
    explicit CoverageMask(const QRect& bounds);
    // Device pixels that may hold coverage of the path mapped by toDevice.
    static QRect PathBounds(const QPainterPath& path, const QTransform& toDevice);

    // Device pixels the mask holds; empty when none.
    QRect Bounds() const { return m_bounds; }

    // Fills the path mapped by toDevice (translation and scale only) over what is there.
    void Fill(const QPainterPath& path, const QTransform& toDevice);
    // Adds a glyph's coverage with its origin in device pixel at. Sums, clamped: the glyphs
    // of a line meet without overlapping.
    void Add(const GlyphCoverage& glyph, QPoint at);

    // Source-over of the coverage moved by offset (device pixels; a fractional offset is
    // sampled bilinearly) onto the premultiplied ARGB32 target whose top-left pixel is the
    // device pixel targetAt, limited to clip (device pixels). rowColours holds one
    // premultiplied colour per target row.
    void Stamp(QImage& target, QPoint targetAt, QPointF offset, const QRect& clip,
               const std::vector<QRgb>& rowColours) const;

private:
    const QRgb* Row(int y) const; // the mask row of device row y; null outside
    QImage m_mask;                // coverage in the alpha of premultiplied black
    QRect m_bounds;
};
