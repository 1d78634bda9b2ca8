#pragma once

#include <algorithm>

#include <QRect>

// A rectangle as the capture and effect rules state them: left, top, right, bottom with
// right and bottom exclusive. QRect's right()/bottom() are inclusive, so the rules are
// written against this type and converted only at the Qt boundary.
struct Rect
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    constexpr Rect() = default;
    constexpr Rect(int l, int t, int r, int b) : left(l), top(t), right(r), bottom(b) {}

    static Rect fromQRect(const QRect& r)
    {
        return {r.x(), r.y(), r.x() + r.width(), r.y() + r.height()};
    }
    QRect toQRect() const { return QRect(left, top, right - left, bottom - top); }

    constexpr int width() const { return right - left; }
    constexpr int height() const { return bottom - top; }
    constexpr bool isEmpty() const { return right <= left || bottom <= top; }

    // Intersection; an empty result is normalised to (0, 0, 0, 0) as the platform does.
    constexpr Rect intersected(const Rect& o) const
    {
        Rect r(std::max(left, o.left), std::max(top, o.top), std::min(right, o.right),
               std::min(bottom, o.bottom));
        return r.isEmpty() ? Rect() : r;
    }
    // Union of bounding boxes; an empty operand does not contribute.
    constexpr Rect united(const Rect& o) const
    {
        if (isEmpty())
            return o.isEmpty() ? Rect() : o;
        if (o.isEmpty())
            return *this;
        return {std::min(left, o.left), std::min(top, o.top), std::max(right, o.right),
                std::max(bottom, o.bottom)};
    }
    constexpr Rect translated(int dx, int dy) const
    {
        return {left + dx, top + dy, right + dx, bottom + dy};
    }
    constexpr bool contains(int x, int y) const
    {
        return x >= left && x < right && y >= top && y < bottom;
    }
    constexpr bool operator==(const Rect&) const = default;
};
