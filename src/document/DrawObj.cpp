#include "document/DrawObj.h"

#include "document/DocumentView.h"
#include "document/VellDoc.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int kHandleHalf = 5;

} // namespace

CDrawObj::CDrawObj(const Rect& rect, COLORREF color, int sizeIndex)
    : m_rect(rect), m_color(color), m_sizeIndex(sizeIndex)
{
}

Rect CDrawObj::NormalizedRect() const
{
    return {std::min(m_rect.left, m_rect.right), std::min(m_rect.top, m_rect.bottom),
            std::max(m_rect.left, m_rect.right), std::max(m_rect.top, m_rect.bottom)};
}

QPoint CDrawObj::HandlePoint(int n) const
{
    const int l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    const int cx = (r - l) / 2 + l;
    const int cy = (b - t) / 2 + t;
    switch (n) {
    case 2:
        return {cx, t};
    case 3:
        return {r, t};
    case 4:
        return {r, cy};
    case 5:
        return {r, b};
    case 6:
        return {cx, b};
    case 7:
        return {l, b};
    case 8:
        return {l, cy};
    default:
        return {l, t};
    }
}

void CDrawObj::Invalidate()
{
    if (m_pDoc)
        m_pDoc->NotifyViews(nullptr, HintObject, this);
}

void CDrawObj::SetColor(COLORREF color)
{
    m_color = color;
    Invalidate();
    if (m_pDoc)
        m_pDoc->SetModified(true);
}

void CDrawObj::SetSize(int sizeIndex)
{
    m_sizeIndex = sizeIndex;
    Invalidate();
    if (m_pDoc) {
        m_pDoc->SetModified(true);
        m_pDoc->ShowImageSize();
    }
}

void CDrawObj::DrawHandles(QPainter& painter, int state) const
{
    if (state != 1 && state != 2)
        return;
    for (int n = 1; n <= HandleCount(); ++n) {
        const QPoint p = HandlePoint(n);
        painter.fillRect(
            QRect(p.x() - kHandleHalf, p.y() - kHandleHalf, 2 * kHandleHalf, 2 * kHandleHalf),
            QColor::fromRgba(0xFF000000u));
    }
}

Rect CDrawObj::GetBounds(bool withHandles, bool) const
{
    const Rect r = NormalizedRect();
    if (!withHandles)
        return r;
    return {r.left - kHandleHalf, r.top - kHandleHalf, r.right + kHandleHalf,
            r.bottom + kHandleHalf};
}

int CDrawObj::TestHit(int x, int y, DocumentView*, bool selected) const
{
    if (selected) {
        for (int n = 1; n <= HandleCount(); ++n) {
            const QPoint p = HandlePoint(n);
            if (p.x() - kHandleHalf <= x && x < p.x() + kHandleHalf && p.y() - kHandleHalf <= y &&
                y < p.y() + kHandleHalf)
                return n;
        }
        return 0;
    }
    return GetBounds(false, false).contains(x, y) ? 1 : 0;
}

bool CDrawObj::OverlapsRect(const Rect& q) const
{
    const Rect r = NormalizedRect();
    return std::max(q.left, q.right) >= r.left && r.right >= std::min(q.left, q.right) &&
           std::max(q.top, q.bottom) >= r.top && r.bottom >= std::min(q.top, q.bottom);
}

void CDrawObj::SetPosition(const Rect& rect, DocumentView* view)
{
    if (rect == m_rect)
        return;
    if (view)
        view->InvalidateObject(this);
    else
        Invalidate();
    m_rect = rect;
    if (view)
        view->InvalidateObject(this);
    else
        Invalidate();
}

CDrawImage::CDrawImage(const Rect& rect, QImage picture, int opacity)
    : CDrawObj(rect), m_pPicture(std::move(picture)), m_opacity(std::min(opacity, 100))
{
    m_pPicture.setDevicePixelRatio(1); // drawn in picture pixels, whatever the file said
    if (m_rect.isEmpty() && !m_pPicture.isNull()) {
        m_rect.right = m_rect.left + m_pPicture.width();
        m_rect.bottom = m_rect.top + m_pPicture.height();
    }
}

namespace {

QImage PremultipliedCopy(const Bitmap32& bitmap)
{
    if (bitmap.IsEmpty() || bitmap.format() != Bitmap32::Format32)
        return {};
    QImage picture(bitmap.width(), bitmap.height(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(picture.scanLine(y), bitmap.scanLine(y), std::size_t(bitmap.width()) * 4);
    return picture;
}

} // namespace

CDrawImage::CDrawImage(const Rect& rect, const Bitmap32& premultiplied)
    : CDrawImage(rect, PremultipliedCopy(premultiplied), 100)
{
}

void CDrawImage::Draw(QPainter& painter) const
{
    const Rect r = NormalizedRect();
    if (m_pPicture.isNull()) {
        painter.fillRect(r.toQRect(), QColor::fromRgba(0xFFFD9F46u));
        return;
    }
    const int dw = std::min(r.width(), m_pPicture.width());
    const int dh = std::min(r.height(), m_pPicture.height());
    if (dw <= 0 || dh <= 0)
        return;
    const qreal oldOpacity = painter.opacity();
    if (m_opacity < 100)
        painter.setOpacity(oldOpacity * std::max(m_opacity, 0) / 100.0);
    painter.drawImage(QPoint(r.left, r.top), m_pPicture, QRect(0, 0, dw, dh));
    painter.setOpacity(oldOpacity);
}
