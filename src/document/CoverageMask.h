#pragma once

#include <vector>

#include <QImage>
#include <QPointF>
#include <QRect>
#include <QRgb>

class QPainterPath;
class QTransform;

// A shape's antialiased coverage at device resolution, filled once and then stamped at
// several offsets in colours of its own: the shadow and halo copies of a text cost one
// rasterisation instead of one each.
class CoverageMask
{
public:
    // Fills the path mapped by toDevice (translation and scale only), keeping the part that
    // lies inside limit (device pixels).
    CoverageMask(const QPainterPath& path, const QTransform& toDevice, const QRect& limit);

    // Device pixels that may hold coverage; empty when none.
    QRect Bounds() const { return m_bounds; }

    // Source-over of the coverage moved by offset (device pixels; a fractional offset is
    // sampled bilinearly) onto the premultiplied ARGB32 target whose top-left pixel is the
    // device pixel targetAt, limited to clip (device pixels). rowColours holds one
    // premultiplied colour per target row.
    void Stamp(QImage& target, QPoint targetAt, QPointF offset, const QRect& clip,
               const std::vector<QRgb>& rowColours) const;

private:
    const QRgb* Row(int y) const; // the mask row of device row y; null outside
    QImage m_mask;                // coverage in the alpha of premultiplied ARGB32
    QRect m_bounds;
};
