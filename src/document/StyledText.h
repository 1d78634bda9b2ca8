#pragma once

#include <optional>

#include <QFont>
#include <QString>
#include <QtGlobal>

class QPainter;

// Font style bits as settings and objects store them.
enum FontStyleBits : int
{
    FontBold = 1,
    FontItalic = 2,
    FontUnderline = 4,
    FontStrikeout = 8,
};

// Units of a font's em size.
enum FontUnit : int
{
    FontUnitPixel = 0,
    FontUnitPoint = 1,
};

// Text with a drop shadow, an outline halo and a flat or top-to-bottom gradient fill, shared
// by text objects, the watermark and the countdown window.
struct TextStyle
{
    std::optional<QFont> font;            // none = no font: nothing measures or draws
    int alignment = 0, lineAlignment = 0; // 0 near, 1 centre, 2 far
    quint32 topColor = 0xFFFF0000, bottomColor = 0xFFFF0000;     // ARGB
    quint32 outlineColor = 0xDC000000, shadowColor = 0x50000000; // ARGB
    int outlineWidth = 0, shadowOffset = 1;                      // 0 = no halo / no shadow
};

// A font of the family, or of the generic sans-serif family when no installed font has
// that name (font matching would otherwise substitute silently). unit: FontUnit.
QFont CreateFontByName(const QString& family, int unit, qreal emSize, int styleBits);

// Takes the font and resets the alignment to near, near; true when there is a font.
bool SetStyleFont(TextStyle& style, std::optional<QFont> font);
void SetStyleFontByName(TextStyle& style, const QString& family, qreal emSize, int styleBits);
// Replace one property of the font and keep the others (and the alignment); false without
// a font.
bool ChangeFamily(TextStyle& style, const QString& family);
bool ChangeSize(TextStyle& style, qreal emSize);
bool ChangeStyle(TextStyle& style, int styleBits);
// At most 31 characters; none without a font.
std::optional<QString> GetFamilyName(const TextStyle& style);
void SetFormat(TextStyle& style, int alignment, int lineAlignment);

// Size of the text (lines broken only at line feeds, trailing spaces counted) plus twice
// the outline width plus the shadow offset. surfaceOrNull gives the resolution (null: the
// screen). False without a font.
bool MeasureStyledText(const TextStyle& style, QPainter* surfaceOrNull, const QString& text,
                       float& width, float& height);
// Draws shadow, halo and fill in that order, each clipped to its own box, the text aligned
// inside the box (x, y, w, h) and never wrapped. On a picture in memory the outlines are
// filled once and the copies stamped from that coverage.
void DrawStyledText(int x, int y, int w, int h, const TextStyle& style, QPainter& painter,
                    const QString& text);
// The same by filling the outlines once per copy: for printers and other vector devices.
void DrawStyledTextPaths(int x, int y, int w, int h, const TextStyle& style, QPainter& painter,
                         const QString& text);
void ReleaseStyle(TextStyle& style);
