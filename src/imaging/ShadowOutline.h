#pragma once

#include "imaging/Composition.h"

// Drop shadow under the picture: the capture's own shadow for native-shadow captures,
// otherwise a silhouette of the picture's shape blurred with radius ShSize.
void PaintShadow(Bitmap32& canvas, const EffectSettings& settings, const CanvasGeometry& geometry,
                 const ComposeSource& source);

// Solid outline around the picture; movedShape is the shape on the canvas, or none.
void PaintOutline(Bitmap32& canvas, const EffectSettings& settings, const CanvasGeometry& geometry,
                  const QRegion* movedShape);

// The shadow colour as a COLORREF: pre-mixed with the background on an opaque canvas
// (top byte 0), the shadow colour with the opacity as top byte on a transparent one.
COLORREF ShadowColor(const EffectSettings& settings, bool opaque);
