#include "document/StyledText.h"

#include "document/CoverageMask.h"
#include "document/GlyphCoverage.h"

#include <cmath>
#include <vector>

#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QLinearGradient>
#include <QPaintEngine>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QStringList>
#include <QTextLayout>

namespace {

constexpr int kMaxFamilyLength = 31;

// Resolved once: what the font matcher makes of the generic sans-serif family.
const QString& GenericSansSerifFamily()
{
    static const QString family = [] {
        QFont probe(QStringLiteral("sans-serif"));
        probe.setStyleHint(QFont::SansSerif);
        return QFontInfo(probe).family();
    }();
    return family;
}

// The installed family a stored or typed name stands for, spelled as the font database
// spells it, so that a name read back from an archive writes out the same again. Archives
// keep kMaxFamilyLength units, so a clipped name finds the longer family it was cut from.
// Aliases resolve to the family they stand for; anything else is the generic family.
QString InstalledFamily(const QString& name)
{
    if (name.isEmpty())
        return GenericSansSerifFamily();
    const QStringList families = QFontDatabase::families();
    for (const QString& family : families) {
        if (family.compare(name, Qt::CaseInsensitive) == 0)
            return family;
    }
    if (name.size() == kMaxFamilyLength) {
        for (const QString& family : families) {
            if (family.left(kMaxFamilyLength).compare(name, Qt::CaseInsensitive) == 0)
                return family;
        }
    }
    if (QFontDatabase::hasFamily(name)) {
        const QString resolved = QFontInfo(QFont(name)).family();
        if (families.contains(resolved))
            return resolved;
    }
    return GenericSansSerifFamily();
}

int UnitOf(const QFont& font)
{
    return font.pixelSize() > 0 ? FontUnitPixel : FontUnitPoint;
}

qreal SizeOf(const QFont& font)
{
    return font.pixelSize() > 0 ? qreal(font.pixelSize()) : font.pointSizeF();
}

int StyleBitsOf(const QFont& font)
{
    return (font.bold() ? FontBold : 0) | (font.italic() ? FontItalic : 0) |
           (font.underline() ? FontUnderline : 0) | (font.strikeOut() ? FontStrikeout : 0);
}

// The lines of a text as drawn: broken at line feeds only.
struct TextLines
{
    QStringList lines;
    QList<qreal> widths;
    qreal ascent = 0;
    qreal lineSpacing = 0;
    qreal width = 0;
    qreal height = 0;
};

TextLines LayOut(const QFont& font, const QPaintDevice* device, const QString& text)
{
    TextLines t;
    if (text.isEmpty())
        return t;
    const QFontMetricsF metrics(font, device);
    t.ascent = metrics.ascent();
    t.lineSpacing = metrics.lineSpacing();
    t.lines = text.split(QLatin1Char('\n'));
    for (QString& line : t.lines) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // horizontalAdvance keeps trailing spaces, as a box for typing into must.
        t.widths.append(metrics.horizontalAdvance(line));
        t.width = std::max(t.width, t.widths.last());
    }
    t.height = t.lineSpacing * t.lines.size();
    return t;
}

// Offset of a block of `extent` inside `room` for alignment 0 near, 1 centre, 2 far.
qreal Aligned(int alignment, qreal room, qreal extent)
{
    switch (alignment) {
    case 1:
        return (room - extent) / 2;
    case 2:
        return room - extent;
    default:
        return 0;
    }
}

// The outlines of the text aligned in a w x h box at the origin. Text outlines carry no
// underline or strikeout, so those lines are added here.
QPainterPath TextPath(const TextStyle& style, const QPaintDevice* device, const QString& text,
                      int w, int h)
{
    const QFont& font = *style.font;
    const TextLines t = LayOut(font, device, text);
    const QFontMetricsF metrics(font, device);
    const qreal thickness = metrics.lineWidth();
    QPainterPath glyphs;
    QPainterPath lines;
    const qreal top = Aligned(style.lineAlignment, h, t.height);
    for (int i = 0; i < t.lines.size(); ++i) {
        const QPointF origin(Aligned(style.alignment, w, t.widths[i]),
                             top + t.lineSpacing * i + t.ascent);
        glyphs.addText(origin, font, t.lines[i]);
        if (font.underline())
            lines.addRect(QRectF(origin.x(), origin.y() + metrics.underlinePos() - thickness / 2,
                                 t.widths[i], thickness));
        if (font.strikeOut())
            lines.addRect(QRectF(origin.x(), origin.y() - metrics.strikeOutPos() - thickness / 2,
                                 t.widths[i], thickness));
    }
    // United rather than filled twice, so that translucent colours do not darken overlaps.
    return lines.isEmpty() ? glyphs : glyphs.united(lines);
}

// A glyph of a laid-out text: which font of the layout, which glyph, and its origin in the
// box, exactly where TextPath puts its outline.
struct PlacedGlyph
{
    std::size_t font;
    quint32 index;
    QPointF origin;
};

struct TextGlyphs
{
    std::vector<QRawFont> fonts;
    std::vector<QString> fontKeys;
    std::vector<PlacedGlyph> glyphs;
    // A run drawn by a font without a font file behind it (the boxes shown for a script no
    // installed font covers): its glyphs cannot be kept, the outline route draws them.
    bool unkeyable = false;
};

TextGlyphs GlyphsOf(const TextStyle& style, const QPaintDevice* device, const QString& text, int w,
                    int h)
{
    const QFont& font = *style.font;
    const TextLines t = LayOut(font, device, text);
    TextGlyphs result;
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    const qreal top = Aligned(style.lineAlignment, h, t.height);
    for (int i = 0; i < t.lines.size(); ++i) {
        const QPointF origin(Aligned(style.alignment, w, t.widths[i]),
                             top + t.lineSpacing * i + t.ascent);
        QTextLayout layout(t.lines[i], font);
        layout.setTextOption(option);
        layout.beginLayout();
        const QTextLine line = layout.createLine();
        layout.endLayout();
        if (!line.isValid())
            continue;
        for (const QGlyphRun& run : layout.glyphRuns()) {
            const QRawFont raw = run.rawFont();
            std::size_t f = 0;
            while (f < result.fonts.size() && !(result.fonts[f] == raw))
                ++f;
            if (f == result.fonts.size()) {
                if (!raw.isValid() || raw.fontTable("name").isEmpty()) {
                    result.unkeyable = true;
                    return result;
                }
                result.fonts.push_back(raw);
                result.fontKeys.push_back(
                    font.key() + u'|' + raw.familyName() + u'|' + raw.styleName() + u'|' +
                    QString::number(raw.pixelSize()) + u'|' + QString::number(raw.weight()) + u'|' +
                    QString::number(int(raw.style())));
            }
            const QList<quint32> indexes = run.glyphIndexes();
            const QList<QPointF> positions = run.positions();
            for (qsizetype g = 0; g < indexes.size() && g < positions.size(); ++g)
                result.glyphs.push_back(
                    {f, indexes[g], origin + positions[g] - QPointF(0, line.ascent())});
        }
    }
    return result;
}

// The coverage of the text in the box mapped by boxToDevice, inside limit: glyph by glyph
// from the kept glyph coverages; texts with lines through them as one filled outline.
CoverageMask CoverageOfText(const TextStyle& style, const QPaintDevice* device, const QString& text,
                            int w, int h, const QTransform& boxToDevice, const QRect& limit)
{
    const auto filledOutline = [&] {
        const QPainterPath path = TextPath(style, device, text, w, h);
        CoverageMask mask(CoverageMask::PathBounds(path, boxToDevice) & limit);
        mask.Fill(path, boxToDevice);
        return mask;
    };
    if (style.font->underline() || style.font->strikeOut())
        return filledOutline();
    const TextGlyphs glyphs = GlyphsOf(style, device, text, w, h);
    if (glyphs.unkeyable)
        return filledOutline();
    struct Piece
    {
        std::shared_ptr<const GlyphCoverage> coverage;
        QPoint at;
    };
    std::vector<Piece> pieces;
    pieces.reserve(glyphs.glyphs.size());
    QRect bounds;
    for (const PlacedGlyph& g : glyphs.glyphs) {
        const QPointF d = boxToDevice.map(g.origin);
        QPoint at(int(std::floor(d.x())), int(std::floor(d.y())));
        QPoint phase(int(std::lround((d.x() - at.x()) * kGlyphPhases)),
                     int(std::lround((d.y() - at.y()) * kGlyphPhases)));
        if (phase.x() == kGlyphPhases) {
            at.rx() += 1;
            phase.rx() = 0;
        }
        if (phase.y() == kGlyphPhases) {
            at.ry() += 1;
            phase.ry() = 0;
        }
        auto coverage = CoverageOfGlyph(glyphs.fonts[g.font], glyphs.fontKeys[g.font], g.index,
                                        boxToDevice.m11(), boxToDevice.m22(), phase);
        const QRect placed = coverage->rect.translated(at) & limit;
        if (placed.isEmpty())
            continue;
        bounds |= placed;
        pieces.push_back({std::move(coverage), at});
    }
    CoverageMask mask(bounds);
    for (const Piece& piece : pieces)
        mask.Add(*piece.coverage, piece.at);
    return mask;
}

// The shadow stands clear of the halo: it moves by the outline width too, rounded away
// from zero.
int ShadowDisplacement(int offset, int outlineWidth)
{
    float a = float(offset);
    if (outlineWidth > 0)
        a += offset > 0 ? float(outlineWidth) : -float(outlineWidth);
    return int(std::trunc(offset > 0 ? a + 0.5f : a - 0.5f));
}

} // namespace

QFont CreateFontByName(const QString& family, int unit, qreal emSize, int styleBits)
{
    QFont font;
    font.setFamilies({InstalledFamily(family)});
    // A size the font engine cannot take becomes the smallest it can.
    if (unit == FontUnitPoint)
        font.setPointSizeF(emSize > 0 ? emSize : 1);
    else
        font.setPixelSize(std::max(1, int(std::lround(emSize))));
    font.setBold(styleBits & FontBold);
    font.setItalic(styleBits & FontItalic);
    font.setUnderline(styleBits & FontUnderline);
    font.setStrikeOut(styleBits & FontStrikeout);
    return font;
}

bool SetStyleFont(TextStyle& style, std::optional<QFont> font)
{
    style.font = std::move(font);
    style.alignment = 0;
    style.lineAlignment = 0;
    return style.font.has_value();
}

void SetStyleFontByName(TextStyle& style, const QString& family, qreal emSize, int styleBits)
{
    SetStyleFont(style, CreateFontByName(family, FontUnitPixel, emSize, styleBits));
}

bool ChangeFamily(TextStyle& style, const QString& family)
{
    if (!style.font)
        return false;
    const QFont& old = *style.font;
    style.font = CreateFontByName(family, UnitOf(old), SizeOf(old), StyleBitsOf(old));
    return true;
}

bool ChangeSize(TextStyle& style, qreal emSize)
{
    if (!style.font)
        return false;
    const QFont& old = *style.font;
    style.font = CreateFontByName(old.family(), UnitOf(old), emSize, StyleBitsOf(old));
    return true;
}

bool ChangeStyle(TextStyle& style, int styleBits)
{
    if (!style.font)
        return false;
    const QFont& old = *style.font;
    style.font = CreateFontByName(old.family(), UnitOf(old), SizeOf(old), styleBits);
    return true;
}

std::optional<QString> GetFamilyName(const TextStyle& style)
{
    if (!style.font)
        return std::nullopt;
    return style.font->family().left(kMaxFamilyLength);
}

void SetFormat(TextStyle& style, int alignment, int lineAlignment)
{
    style.alignment = alignment;
    style.lineAlignment = lineAlignment;
}

bool MeasureStyledText(const TextStyle& style, QPainter* surfaceOrNull, const QString& text,
                       float& width, float& height)
{
    if (!style.font)
        return false;
    const TextLines t =
        LayOut(*style.font, surfaceOrNull ? surfaceOrNull->device() : nullptr, text);
    const float effects = float(2 * style.outlineWidth + style.shadowOffset);
    width = float(t.width) + effects;
    height = float(t.height) + effects;
    return true;
}

namespace {

// One copy of the text: its offset in the painter's units and its colour or gradient.
struct TextPass
{
    QPoint offset;
    quint32 colour; // ARGB
    bool gradient;
};

// Shadow, halo and fill, in the order they are drawn.
std::vector<TextPass> PassesOf(const TextStyle& style)
{
    std::vector<TextPass> passes;
    if (style.shadowOffset != 0) {
        const int d = ShadowDisplacement(style.shadowOffset, style.outlineWidth);
        passes.push_back({QPoint(d, d), style.shadowColor, false});
    }
    if (style.outlineWidth > 0) {
        // Four diagonal copies one pixel out, whatever the width: the width only reserves room.
        for (const QPoint step : {QPoint(-1, -1), QPoint(1, -1), QPoint(-1, 1), QPoint(1, 1)})
            passes.push_back({step, style.outlineColor, false});
    }
    passes.push_back({QPoint(), style.topColor, style.topColor != style.bottomColor});
    return passes;
}

// Top to bottom of the box, repeated beyond it.
QLinearGradient FillGradient(const TextStyle& style, int h)
{
    QLinearGradient gradient(0, 0, 0, h);
    gradient.setColorAt(0, QColor::fromRgba(style.topColor));
    gradient.setColorAt(1, QColor::fromRgba(style.bottomColor));
    gradient.setSpread(QGradient::RepeatSpread);
    return gradient;
}

// The painter's mapping to device pixels when it paints on a picture in memory without
// rotation, so that the text can be stamped from one coverage mask. Only source-over at full
// opacity: then the copies composed first and drawn as one picture blend as they would one
// by one.
std::optional<QTransform> RasterMapping(QPainter& painter)
{
    QPaintDevice* device = painter.device();
    if (!device || device->devType() != QInternal::Image || !painter.paintEngine() ||
        painter.paintEngine()->type() != QPaintEngine::Raster ||
        static_cast<const QImage*>(device)->devicePixelRatio() != 1.0 || painter.opacity() != 1.0 ||
        painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return std::nullopt;
    const QTransform t = painter.combinedTransform();
    if (t.type() > QTransform::TxScale || t.m11() <= 0 || t.m22() <= 0)
        return std::nullopt;
    return t;
}

// The same passes as DrawStyledTextPaths, from one fill of the outlines into a coverage
// mask, composed in memory and drawn as one picture.
void StampStyledText(int x, int y, int w, int h, const TextStyle& style, QPainter& painter,
                     const QString& text, const QTransform& toDevice)
{
    const QTransform boxToDevice = QTransform::fromTranslate(x, y) * toDevice;
    const QRect device(0, 0, painter.device()->width(), painter.device()->height());
    QRect visible = device;
    if (painter.hasClipping())
        visible &= toDevice.mapRect(painter.clipBoundingRect()).toAlignedRect();

    struct Placed
    {
        QPointF offset; // device pixels
        QRect clip;     // the pass's box, rounded as a clip rectangle is
    };
    const std::vector<TextPass> passes = PassesOf(style);
    std::vector<Placed> placed;
    QRect needed; // the mask pixels some pass shows
    for (const TextPass& pass : passes) {
        const QPointF offset(pass.offset.x() * toDevice.m11(), pass.offset.y() * toDevice.m22());
        const QRect clip =
            toDevice.mapRect(QRect(x + pass.offset.x(), y + pass.offset.y(), w, h)) & visible;
        placed.push_back({offset, clip});
        if (!clip.isEmpty())
            needed |= clip.translated(-int(std::floor(offset.x())), -int(std::floor(offset.y())))
                          .adjusted(-1, -1, 1, 1);
    }
    const CoverageMask mask =
        CoverageOfText(style, painter.device(), text, w, h, boxToDevice, needed);
    if (mask.Bounds().isEmpty())
        return;
    QRect area;
    for (const Placed& p : placed)
        area |= mask.Bounds()
                    .translated(int(std::floor(p.offset.x())), int(std::floor(p.offset.y())))
                    .adjusted(0, 0, 1, 1) &
                p.clip;
    if (area.isEmpty())
        return;
    QImage composed(area.size(), QImage::Format_ARGB32_Premultiplied);
    if (composed.isNull())
        return;
    composed.fill(0);

    std::vector<QRgb> rows(std::size_t(area.height()));
    for (std::size_t i = 0; i < passes.size(); ++i) {
        if (passes[i].gradient) {
            // The raster engine's own gradient colours, one per row.
            QImage column(1, area.height(), QImage::Format_ARGB32_Premultiplied);
            column.fill(0);
            QPainter columnPainter(&column);
            columnPainter.setCompositionMode(QPainter::CompositionMode_Source);
            columnPainter.setTransform(boxToDevice *
                                       QTransform::fromTranslate(-area.left(), -area.top()));
            const QRectF all =
                columnPainter.transform().inverted().mapRect(QRectF(-1, -1, 3, area.height() + 2));
            columnPainter.fillRect(all, FillGradient(style, h));
            columnPainter.end();
            for (int r = 0; r < area.height(); ++r)
                rows[std::size_t(r)] = reinterpret_cast<const QRgb*>(column.constScanLine(r))[0];
        } else {
            std::fill(rows.begin(), rows.end(), qPremultiply(passes[i].colour));
        }
        mask.Stamp(composed, area.topLeft(), placed[i].offset, placed[i].clip, rows);
    }
    painter.save();
    painter.resetTransform();
    painter.drawImage(area.topLeft(), composed);
    painter.restore();
}

} // namespace

void DrawStyledTextPaths(int x, int y, int w, int h, const TextStyle& style, QPainter& painter,
                         const QString& text)
{
    if (!style.font || text.isEmpty() || w <= 0 || h <= 0)
        return;
    const QPainterPath path = TextPath(style, painter.device(), text, w, h);
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (const TextPass& pass : PassesOf(style)) {
        painter.save();
        // Brush coordinates follow the translation, so a gradient is given relative to the box.
        painter.translate(x + pass.offset.x(), y + pass.offset.y());
        painter.setClipRect(QRect(0, 0, w, h), Qt::IntersectClip);
        if (pass.gradient)
            painter.fillPath(path, FillGradient(style, h));
        else
            painter.fillPath(path, QColor::fromRgba(pass.colour));
        painter.restore();
    }
    painter.restore();
}

void DrawStyledText(int x, int y, int w, int h, const TextStyle& style, QPainter& painter,
                    const QString& text)
{
    if (!style.font || text.isEmpty() || w <= 0 || h <= 0)
        return;
    if (const std::optional<QTransform> toDevice = RasterMapping(painter))
        StampStyledText(x, y, w, h, style, painter, text, *toDevice);
    else
        DrawStyledTextPaths(x, y, w, h, style, painter, text);
}

void ReleaseStyle(TextStyle& style)
{
    style.font.reset();
    style.alignment = 0;
    style.lineAlignment = 0;
}
