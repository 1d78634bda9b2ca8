/*
 * Draws a numbered disc with a shadow, and keeps its size, number and stored form consistent. The
 * diameter follows from the size step, and the digits are scaled from the rectangle at drawing
 * time. The base class supplies the rectangle, colour and step, and its part is stored and loaded
 * ahead of the number. Numbers set by code are clamped, while those read from an archive are
 * refused when out of range.
 */
#include "document/DrawMarker.h"

#include "document/ObjArchive.h"
#include "document/VellDoc.h"

#include <algorithm>

#include <QFont>

namespace {

constexpr int kDiameters[] = {24, 32, 40, 56, 72};
// The shadow lies as far down and right as that of the shapes.
constexpr qreal kShadowOffset = 1.5;
constexpr int kShadowGrowth = 2;

// A side of 24 around 100 runs from 88 to 112, the right and bottom edges being exclusive.
Rect SquareAround(QPoint centre, int side)
{
    const int left = centre.x() - side / 2, top = centre.y() - side / 2;
    return {left, top, left + side, top + side};
}

// White digits on dark colours, black on light ones.
QColor DigitColor(quint32 argb)
{
    // The weights add up to 1000, so luma stays within 0 to 255. Pure yellow gives 225 and black
    // digits, pure red 76 and white ones.
    const int luma = (299 * qRed(argb) + 587 * qGreen(argb) + 114 * qBlue(argb)) / 1000;
    return luma > 160 ? Qt::black : Qt::white;
}

} // namespace

int MarkerDiameterForStep(int sizeIndex)
{
    return kDiameters[std::clamp(sizeIndex, 0, int(std::size(kDiameters)) - 1)];
}

CDrawMarker::CDrawMarker(const Rect& rect, int number)
    : CDrawObj(rect), m_number(std::clamp(number, 1, kMaxMarkerNumber))
{
}

// The rectangle is set in the body because the base constructor must first take m_sizeIndex from
// the object defaults.
CDrawMarker::CDrawMarker(QPoint centre, int number) : CDrawMarker(Rect(), number)
{
    m_rect = SquareAround(centre, MarkerDiameterForStep(m_sizeIndex));
}

// Keeps the centre fixed. The first Invalidate covers the old circle; the base call comes after
// the new rectangle so that its repaint covers the new one.
void CDrawMarker::SetSize(int sizeIndex)
{
    const Rect n = NormalizedRect();
    const QPoint centre((n.left + n.right) / 2, (n.top + n.bottom) / 2);
    Invalidate();
    m_rect = SquareAround(centre, MarkerDiameterForStep(sizeIndex));
    CDrawObj::SetSize(sizeIndex);
}

void CDrawMarker::SetNumber(int number)
{
    Invalidate();
    m_number = std::clamp(number, 1, kMaxMarkerNumber);
    Invalidate();
}

// The growth of 2 is the shadow's 1.5 rounded up to whole pixels.
Rect CDrawMarker::GetBounds(bool withHandles, bool withShadow) const
{
    Rect r = CDrawObj::GetBounds(withHandles, false);
    if (withShadow) {
        r.right += kShadowGrowth;
        r.bottom += kShadowGrowth;
    }
    return r;
}

void CDrawMarker::Draw(QPainter& painter) const
{
    const Rect n = NormalizedRect();
    if (n.isEmpty())
        return;
    const QRectF circle(n.left, n.top, n.width(), n.height());
    const quint32 argb = ArgbFromColorref(m_color);
    painter.save();
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor::fromRgba(kObjectShadowArgb));
    painter.drawEllipse(circle.translated(kShadowOffset, kShadowOffset));
    painter.setBrush(QColor::fromRgba(argb));
    painter.drawEllipse(circle);

    const QString digits = QString::number(m_number);
    const int side = std::min(n.width(), n.height());
    // Longer numbers get smaller digits so that they stay inside the circle.
    const qreal share = digits.size() <= 1 ? 0.6 : digits.size() == 2 ? 0.5 : 1.4 / digits.size();
    QFont font(QStringLiteral("Sans Serif"));
    font.setStyleHint(QFont::SansSerif);
    font.setBold(true);
    // In a circle of 40 one digit is 24 pixels high, two are 20 and three 18. The lower limit is
    // there because QFont refuses a pixel size of zero.
    font.setPixelSize(std::max(1, int(side * share)));
    painter.setFont(font);
    painter.setPen(DigitColor(argb));
    painter.drawText(circle, Qt::AlignCenter, digits);
    painter.restore();
}

// Without the number, a renumbered marker would keep showing the sprite with its old digits.
QByteArray CDrawMarker::AppearanceKey() const
{
    QByteArray key = CDrawObj::AppearanceKey();
    key.append(QByteArray::number(m_number));
    return key;
}

void CDrawMarker::Store(ArchiveWriter& out) const
{
    CDrawObj::Store(out);
    out.WriteI32(m_number);
}

bool CDrawMarker::Load(ArchiveReader& in)
{
    if (!CDrawObj::Load(in))
        return false;
    const int number = in.ReadI32();
    if (!in.ok() || number < 1 || number > kMaxMarkerNumber)
        return false;
    m_number = number;
    return true;
}
