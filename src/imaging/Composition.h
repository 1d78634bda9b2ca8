#pragma once

#include "imaging/Bitmap32.h"
#include "imaging/EffectSettings.h"
#include "imaging/Rect.h"

#include <QImage>
#include <QPainterPath>
#include <QPointF>
#include <QRegion>

// What the composition reads from the capture record. Pointers are borrowed for the call;
// effectCache and effectCacheKey are updated by the colorize step.
struct ComposeSource
{
    const Bitmap32* image = nullptr; // Format24
    Rect shapeBox;
    const QRegion* shape = nullptr; // image coordinates; none = the whole picture
    bool nativeShadow = false;
    const QImage* alphaImage = nullptr; // straight-alpha ARGB32, with nativeShadow only
    Bitmap32* effectCache = nullptr;
    DWORD* effectCacheKey = nullptr;
};

// Size of the canvas and where the picture and its effects sit on it.
struct CanvasGeometry
{
    int w = 0; // picture size
    int h = 0;
    int sdx = 0; // shadow offset
    int sdy = 0;
    int X = 0; // picture position on the canvas
    int Y = 0;
    int EW = 0; // extra width and height for shadow and outline
    int EH = 0;
    int R = 0;   // reflection band height, 0 without one
    int gap = 0; // rows between the picture area and the band
    int W = 0;   // canvas size
    int H = 0;
    int Dx = 0; // offset of image coordinates on the canvas
    int Dy = 0;

    int mirroredHeight() const { return h + EH; }
};

CanvasGeometry ComputeCanvasGeometry(const EffectSettings& settings, int imageWidth,
                                     int imageHeight, const Rect& shapeBox, bool nativeShadow);

// The shadow's offset from the picture for a light angle and distance. Single precision
// as the stored angle has always been evaluated, which decides the exact halves.
void ShadowOffset(int angle, int distance, int& sdx, int& sdy);

// Builds a canvas with every enabled effect: Format24 on BgColor when opaque, else
// Format32 with transparent background. highlight (document coordinates) reveals the
// uncolorized picture. Returns an empty bitmap when there is no picture.
Bitmap32 ComposeEffects(const ComposeSource& source, bool opaque, const EffectSettings& settings,
                        const QPainterPath* highlight, QPointF* position);

// Repaints the picture area of an existing canvas after the highlight path changed.
void RedrawImageArea(Bitmap32& canvas, const EffectSettings& settings, QPointF position,
                     const QPainterPath* highlight, const ComposeSource& source);

// The pixels that a highlight path covers, as a region, moved by (dx, dy).
QRegion HighlightRegion(const QPainterPath& path, int dx, int dy);
