#pragma once

#include "imaging/Rect.h"
#include "imaging/RegionRect.h"

#include <optional>

#include <QRegion>

// Region helpers shared by the capture rules and the selection windows.
//
// The rounded shapes follow the desktop's region rule: a shape over (left, top, right,
// bottom) covers the pixels left .. right - 2 and top .. bottom - 2, so callers that want
// it to fill the whole rectangle pass right + 1 and bottom + 1. A pixel belongs to the
// shape when its centre lies inside the outline or on it.

// Rounded rectangle whose corners are quarters of an ellipse of ellipseW x ellipseH
// (clamped to the shape's size). A zero ellipse side gives the plain rectangle.
QRegion RoundRectRegion(const Rect& rect, int ellipseW, int ellipseH);
// Ellipse inscribed in the shape's box.
QRegion EllipseRegion(const Rect& rect);

// A translated copy; none when the region is none or empty.
std::optional<QRegion> TransformRgn(const std::optional<QRegion>& region, int dx, int dy);
