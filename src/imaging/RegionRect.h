#pragma once

#include "imaging/Rect.h"

#include <optional>

#include <QRegion>

// The rectangle of largest area in the region's rectangle list; the earlier one on a tie.
// None when the region is empty.
std::optional<Rect> LargestRectInRgn(const QRegion& region);
