/*
 * Turns glyph outlines into alpha masks and keeps both in one process-wide cache guarded by a
 * mutex. CoverageOfGlyph looks up mask and outline under the lock, loads and fills outside it,
 * then locks again to store the result, so slow work on one thread does not hold up lookups on
 * another. Masks are handed out as shared pointers to constant data, so one stays valid for its
 * holder after the cache drops it.
 */
#include "document/GlyphCoverage.h"

#include <cstring>
#include <list>
#include <mutex>
#include <unordered_map>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRawFont>
#include <QTransform>

namespace {

constexpr std::size_t kBudgetBytes = 8u << 20;

struct Key
{
    QString font;
    quint32 glyph;
    qreal sx, sy;
    QPoint phase;
    bool operator==(const Key& o) const
    {
        // The font string comes last, so it is compared only when the numbers agree.
        return glyph == o.glyph && sx == o.sx && sy == o.sy && phase == o.phase && font == o.font;
    }
};

struct KeyHash
{
    std::size_t operator()(const Key& k) const
    {
        return qHashMulti(0, k.font, k.glyph, k.sx, k.sy, k.phase.x(), k.phase.y());
    }
};

struct OutlineKey
{
    QString font;
    quint32 glyph;
    bool operator==(const OutlineKey& o) const { return glyph == o.glyph && font == o.font; }
};

struct OutlineKeyHash
{
    std::size_t operator()(const OutlineKey& k) const { return qHashMulti(0, k.font, k.glyph); }
};

struct Cache
{
    std::mutex mutex;
    std::unordered_map<Key, std::shared_ptr<const GlyphCoverage>, KeyHash> glyphs;
    // Outlines too: loading one runs the font's hinting program, dearer than filling it,
    // and a glyph recurs at other subpixel positions.
    std::unordered_map<OutlineKey, QPainterPath, OutlineKeyHash> outlines;
    std::size_t bytes = 0;
};

Cache& TheCache()
{
    static Cache cache;
    return cache;
}

std::size_t BytesOf(const GlyphCoverage& g)
{
    // An estimate: the fixed part makes even a mask without pixels count towards the budget.
    return g.alpha.size() + sizeof g + 64;
}

std::shared_ptr<const GlyphCoverage> Rasterise(const QPainterPath& path, qreal sx, qreal sy,
                                               QPoint phase)
{
    auto result = std::make_shared<GlyphCoverage>();
    // A blank glyph such as a space gives an empty rect and no alpha, and is cached like the
    // others.
    if (path.isEmpty())
        return result;
    // With kGlyphPhases at 64, a phase of (16, 32) shifts the outline right by 0.25 and down by
    // 0.5 pixel.
    const QTransform toDevice(sx, 0, 0, sy, qreal(phase.x()) / kGlyphPhases,
                              qreal(phase.y()) / kGlyphPhases);
    // Control points enclose their curve, so this rectangle may be too large but not too small;
    // the extra pixel on each side leaves room for antialiased edges.
    const QRect rect =
        toDevice.mapRect(path.controlPointRect()).toAlignedRect().adjusted(-1, -1, 1, 1);
    QImage image(rect.size(), QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return result;
    image.fill(0);
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // The outline goes to its device position first, then moves so that rect's top-left lands
        // on pixel (0, 0).
        painter.setTransform(toDevice * QTransform::fromTranslate(-rect.left(), -rect.top()));
        // Opaque black: each pixel's alpha is its coverage.
        painter.fillPath(path, QColor(0, 0, 0));
    }
    result->rect = rect;
    result->alpha.resize(std::size_t(rect.width()) * std::size_t(rect.height()));
    for (int y = 0; y < rect.height(); ++y) {
        const auto* row = reinterpret_cast<const QRgb*>(image.constScanLine(y));
        std::uint8_t* out = result->alpha.data() + std::size_t(y) * std::size_t(rect.width());
        for (int x = 0; x < rect.width(); ++x)
            out[x] = std::uint8_t(qAlpha(row[x]));
    }
    return result;
}

} // namespace

std::shared_ptr<const GlyphCoverage> CoverageOfGlyph(const QRawFont& font, const QString& fontKey,
                                                     quint32 glyph, qreal sx, qreal sy,
                                                     QPoint phase)
{
    Cache& cache = TheCache();
    const Key key{fontKey, glyph, sx, sy, phase};
    const OutlineKey outlineKey{fontKey, glyph};
    QPainterPath outline;
    bool haveOutline = false;
    {
        const std::lock_guard<std::mutex> lock(cache.mutex);
        const auto it = cache.glyphs.find(key);
        if (it != cache.glyphs.end())
            return it->second;
        const auto known = cache.outlines.find(outlineKey);
        if (known != cache.outlines.end()) {
            outline = known->second;
            haveOutline = true;
        }
    }
    if (!haveOutline)
        outline = font.pathForGlyph(glyph);
    std::shared_ptr<const GlyphCoverage> made = Rasterise(outline, sx, sy, phase);
    const std::size_t outlineBytes =
        haveOutline ? 0 : std::size_t(outline.elementCount()) * 24 + sizeof(OutlineKey) + 64;
    const std::lock_guard<std::mutex> lock(cache.mutex);
    // Tested before the insertion: the whole cache goes, not single old entries, and the new glyph
    // is then stored even if it alone exceeds the budget.
    if (cache.bytes + BytesOf(*made) + outlineBytes > kBudgetBytes) {
        cache.glyphs.clear();
        cache.outlines.clear();
        cache.bytes = 0;
    }
    // Another thread may have stored this glyph since the lookup; emplace then inserts nothing,
    // and its bytes must not count twice.
    if (cache.glyphs.emplace(key, made).second)
        cache.bytes += BytesOf(*made);
    if (cache.outlines.emplace(outlineKey, outline).second)
        cache.bytes += outlineBytes;
    return made;
}

void ReleaseGlyphCoverages()
{
    Cache& cache = TheCache();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    cache.glyphs = {};
    cache.outlines = {};
    cache.bytes = 0;
}

std::size_t GlyphCoverageBytes()
{
    Cache& cache = TheCache();
    const std::lock_guard<std::mutex> lock(cache.mutex);
    return cache.bytes;
}
