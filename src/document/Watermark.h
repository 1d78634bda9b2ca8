#pragma once

#include "imaging/EffectSettings.h"

#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>

class CVellDoc;

// StFlags bits: text instead of a picture, and the placement.
enum WatermarkFlag : DWORD
{
    WatermarkText = 0x01,
    WatermarkTop = 0x10,
    WatermarkBottom = 0x20,
    WatermarkLeft = 0x40,
    WatermarkRight = 0x80,
};

// Creates, replaces or removes the document's watermark object as the settings and the
// watermark switch say; force replaces an existing one (changed settings). The object is
// kept at the head of the list, beneath the annotations. Never fails a capture: a file
// that cannot be used gives the built-in picture.
void UpdateWatermark(CVellDoc& doc, bool force);

// The watermark text drawn onto a transparent picture; null for an empty text.
QImage RenderWatermarkText(const EffectSettings& settings);
// The picture of a watermark file; null when it is missing, not a picture, or larger
// than the one picture limit (checked before decoding).
QImage LoadWatermarkFile(const QString& path);
// The picture built into the program.
QImage BuiltInWatermark();
// Top-left corner of an object of objectSize placed on a picture of pictureSize by the
// placement bits and offsets of the settings.
QPoint WatermarkPosition(const EffectSettings& settings, QSize pictureSize, QSize objectSize);
