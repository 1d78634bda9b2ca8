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
    // Runs the selection modally for mode (Object or Region). True when the user finished
    // it and target was filled (invalid for an area of zero size); false when it was
    // cancelled or could not start, target untouched.
    virtual bool Select(CaptureMode mode, CCapture& target) = 0;
};
