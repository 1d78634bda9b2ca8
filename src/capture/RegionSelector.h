#pragma once

#include "app/AppSettings.h"

class CCapture;

// The interactive selection that the Region and Object modes run: it lets the user pick an
// area or an object on a frozen copy of the screen and fills the capture with the result.
// Owned by the capture engine.
class RegionSelector
{
public:
    virtual ~RegionSelector() = default;
    // Runs the selection modally for mode (Object or Region); target is left invalid when
    // the user cancels.
    virtual void Select(CaptureMode mode, CCapture& target) = 0;
};
