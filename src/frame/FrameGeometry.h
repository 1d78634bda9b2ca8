#pragma once

#include "imaging/Rect.h"

#include <vector>

#include <QSize>

class QFont;

// Dialog base units: the average width of a letter and the line height of a font, from
// which dialog-unit sizes turn into pixels.
struct DialogUnits
{
    int x = 8;
    int y = 16;
};

DialogUnits DialogUnitsOf(const QFont& font);

// a * b / c rounded to the nearest integer, halves away from zero.
int MulDiv(int a, int b, int c);

struct FrameSizes
{
    QSize minimum;
    QSize preferred;
};

FrameSizes FrameSizesFor(const DialogUnits& units);

// The main window's first rectangle. workAreas are the monitors' work areas, the primary
// first. remembered is used when useRemembered is set and it is at least the minimum size:
// inside the virtual screen it is shrunk and moved into the work area of the monitor that
// holds its centre; outside, it is centred in the primary work area. Otherwise the default
// size (the minimum size when the work area is smaller than the default) centred there.
Rect InitialFrameRect(const FrameSizes& sizes, bool useRemembered, const Rect& remembered,
                      const Rect& virtualScreen, const std::vector<Rect>& workAreas);

// The client rectangle that brings a decorated window wholly into the work area of the
// monitor that holds the centre of its frame (the primary's when none does): the frame is
// shrunk to the area and moved in, the decorations kept. The first rectangle is chosen
// before the window manager has framed the window, so its title may still stick out.
Rect FitFrameInWorkArea(const Rect& client, const Rect& frame, const std::vector<Rect>& workAreas);
