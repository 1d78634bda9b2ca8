#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include <QPoint>
#include <QRect>
#include <QString>

class QRawFont;

// One glyph's antialiased coverage at device resolution: the pixels of rect, relative to
// the device pixel holding the glyph's origin.
struct GlyphCoverage
{
    QRect rect;
    std::vector<std::uint8_t> alpha; // rect.width() per row
};

// The coverage of a glyph of the font, scaled by (sx, sy) and with its origin at the
// subpixel position phase / 64 inside its device pixel. Kept for later calls: typing
// repeats every earlier glyph of a text at the same place. fontKey names the font's face
// and size. Thread-safe; the kept glyphs and their outlines are bounded in bytes (8 MB)
// and all dropped when full.
std::shared_ptr<const GlyphCoverage> CoverageOfGlyph(const QRawFont& font, const QString& fontKey,
                                                     quint32 glyph, qreal sx, qreal sy,
                                                     QPoint phase);

// Drops every kept glyph, for when the program has been idle a while.
void ReleaseGlyphCoverages();
// Bytes the kept glyphs take.
std::size_t GlyphCoverageBytes();

// Subpixel positions per pixel of CoverageOfGlyph.
constexpr int kGlyphPhases = 64;
