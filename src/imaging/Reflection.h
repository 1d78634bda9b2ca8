#pragma once

#include "imaging/Bitmap32.h"
#include "imaging/EffectSettings.h"

// Mirrors the top mirroredHeight rows of the canvas into the band below them, after gap
// rows, fading from opacity percent next to the picture to nothing at the far end.
// Format24 fades towards background; Format32 fades alpha. Gap rows and rows beyond the
// mirrored ones become background (Format24) or transparent (Format32).
// Returns true when the canvas changed.
bool ReflectCanvas(COLORREF background, Bitmap32& canvas, int mirroredHeight, int gap, int opacity);
