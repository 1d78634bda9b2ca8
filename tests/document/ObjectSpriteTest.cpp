// Objects kept as sprites for the final image: the same pixels as drawing them, rendered
// again whenever their appearance changes, and blended correctly onto both bitmap formats.
#include "document/ObjectSprite.h"

#include "document/DocTestSupport.h"
#include "document/DrawMarker.h"

#include <cstring>
#include <functional>
#include <random>

#include <gtest/gtest.h>

namespace {

// The largest difference of any channel between two pictures of the same size.
int MaxDifference(const QImage& a, const QImage& b)
{
    const QImage x = a.convertToFormat(QImage::Format_ARGB32);
    const QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int worst = 0;
    for (int row = 0; row < x.height(); ++row)
        for (int col = 0; col < x.width(); ++col) {
            const QRgb p = x.pixel(col, row), q = y.pixel(col, row);
            for (const int shift : {0, 8, 16, 24})
                worst =
                    std::max(worst, std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)));
        }
    return worst;
}

// Sprites blend once what drawing blends step by step, and text edges are blended with a
// gamma on an opaque ground but not on a sprite's transparent one: a few levels apart. A
// stale or misplaced sprite is far more.
constexpr int kBlendTolerance = 8;

class SpriteFixture : public ::testing::Test
{
protected:
    SpriteFixture()
    {
        TheObjectDefaults() = ObjectDefaults();
        TheObjectDefaults().fontFamily = QStringLiteral("DejaVu Sans");
        tc.settings.Flags = 0;
        tc.settings.Effects = 0;
        doc.m_pCapture = &tc.capture;
        tc.capture.LoadFromImage(VariedBackground());
        doc.RebuildSnapshot();
    }
    ~SpriteFixture() override { TheObjectDefaults() = ObjectDefaults(); }

    static QImage VariedBackground()
    {
        QImage image(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                image.setPixel(x, y, qRgb(x * 3 % 256, y * 5 % 256, (x + y) % 256));
        return image;
    }

    // The final image as it would be with every object drawn directly.
    QImage DrawnDirectly() const
    {
        QImage image(VariedBackground().convertToFormat(QImage::Format_ARGB32));
        QPainter painter(&image);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        for (const auto& object : doc.m_objects)
            object->Draw(painter);
        return image;
    }

    QImage Final(bool alpha) const { return doc.RenderFinalImage(alpha).handle().copy(); }

    TestCapture tc;
    RecordingHost host;
    CVellDoc doc{tc.settings, host};
};

} // namespace

TEST_F(SpriteFixture, FinalImageMatchesDrawingEveryKindDirectly)
{
    for (auto& object : EveryKindOfObject()) {
        // Inside the picture, so that the final image keeps the picture's size.
        const Rect n = object->NormalizedRect();
        object->m_rect = object->m_rect.translated(20 - n.left, 20 - n.top);
        if (object->NormalizedRect().right > 150 || object->NormalizedRect().bottom > 110)
            continue; // the long text
        doc.AddObject(std::move(object));
    }
    doc.AddObject(std::make_unique<CDrawMarker>(QPoint(100, 60), 7));
    ASSERT_GE(doc.m_objects.size(), 8u);
    for (const bool alpha : {false, true}) {
        const QImage final = Final(alpha);
        ASSERT_EQ(final.size(), QSize(160, 120));
        EXPECT_LE(MaxDifference(final, DrawnDirectly()), kBlendTolerance) << alpha;
    }
}

TEST_F(SpriteFixture, EveryChangeOfAppearanceRendersAgainAndMovesDoNot)
{
    QImage picture(6, 6, QImage::Format_ARGB32);
    picture.fill(0xFF00FF00u);
    auto* shape =
        static_cast<CDrawRect*>(doc.AddObject(std::make_unique<CDrawRect>(Rect(10, 10, 50, 40))));
    auto* line =
        static_cast<CDrawLine*>(doc.AddObject(std::make_unique<CDrawLine>(Rect(60, 10, 100, 40))));
    auto* text =
        static_cast<CDrawText*>(doc.AddObject(std::make_unique<CDrawText>(Rect(10, 60, 0, 0))));
    auto* image = static_cast<CDrawImage*>(
        doc.AddObject(std::make_unique<CDrawImage>(Rect(120, 10, 0, 0), picture, 100)));
    auto* marker =
        static_cast<CDrawMarker*>(doc.AddObject(std::make_unique<CDrawMarker>(QPoint(130, 80), 1)));
    text->SetText(QStringLiteral("Hi"));

    const struct
    {
        const char* name;
        std::function<void()> change;
    } changes[] = {
        {"shape colour", [&] { shape->m_color = 0x00FF0000; }},
        {"shape size", [&] { shape->m_sizeIndex = 4; }},
        {"shape kind", [&] { shape->m_shapeKind = CDrawRect::Ellipse; }},
        {"shape resized", [&] { shape->m_rect.right += 7; }},
        {"arrow head", [&] { line->SetArrow(true); }},
        {"line size", [&] { line->SetSize(4); }},
        {"line turned", [&] { std::swap(line->m_rect.left, line->m_rect.right); }},
        {"text", [&] { text->SetText(QStringLiteral("Hello")); }},
        {"text colour", [&] { text->SetColor(0x00FF0000); }},
        {"text italic", [&] { text->SetFontStyleBit(FontItalic, true); }},
        {"picture pixels", [&] { image->m_pPicture.setPixel(2, 2, 0xFF0000FFu); }},
        {"picture opacity", [&] { image->m_opacity = 30; }},
        {"marker number", [&] { marker->SetNumber(8); }},
    };
    QImage before = Final(false);
    for (const auto& c : changes) {
        c.change();
        const QImage after = Final(false);
        EXPECT_NE(after, before) << c.name;
        EXPECT_LE(MaxDifference(after, DrawnDirectly()), kBlendTolerance) << c.name;
        before = after;
    }

    // A move keeps the rendering: the same sprite, painted at the new place.
    const ObjectSprite* sprite = shape->Sprite();
    ASSERT_TRUE(sprite);
    shape->SetPosition(shape->m_rect.translated(3, 5), nullptr);
    EXPECT_EQ(shape->Sprite(), sprite);
    EXPECT_LE(MaxDifference(Final(false), DrawnDirectly()), kBlendTolerance);
}

TEST(BlendSprite, OverBothFormatsAndClippedToTheBitmap)
{
    // One row of three pixels: opaque red, half-transparent blue (premultiplied), and
    // a quarter-covered white.
    ObjectSprite sprite;
    QImage rendering(3, 1, QImage::Format_ARGB32_Premultiplied);
    rendering.setPixel(0, 0, 0xFFFF0000u);
    rendering.setPixel(1, 0, 0x80000080u);
    rendering.setPixel(2, 0, 0x40404040u);
    CollectSpans(sprite, rendering);
    ASSERT_EQ(sprite.spans.size(), 1u);

    const struct
    {
        const char* name;
        int format;
        std::uint32_t ground; // B, G, R, A bytes as a little-endian word
        std::uint32_t expected[3];
    } cases[] = {
        // Over opaque green: blue keeps half of the green, white a quarter's worth added.
        {"opaque 24", Bitmap32::Format24, 0xFF00FF00u, {0xFF0000, 0x007F80, 0x40FF40}},
        {"opaque 32", Bitmap32::Format32, 0xFF00FF00u, {0xFFFF0000, 0xFF007F80, 0xFF40FF40}},
        // Over transparent: straight colours come back with the sprite's alpha.
        {"transparent 32", Bitmap32::Format32, 0x00000000u, {0xFFFF0000, 0x800000FF, 0x40FFFFFF}},
    };
    for (const auto& c : cases) {
        Bitmap32 target;
        ASSERT_TRUE(target.Create(4, 2, c.format));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 4; ++x)
                std::memcpy(target.scanLine(y) + x * target.bytesPerPixel(), &c.ground,
                            std::size_t(target.bytesPerPixel()));
        BlendSprite(target, 1, 1, sprite);
        // Hanging over the right edge and above the top: only what lies inside is touched.
        BlendSprite(target, 3, -1, sprite);
        BlendSprite(target, 2, 0, sprite);
        const auto pixel = [&](int x, int y) {
            std::uint32_t v = 0;
            std::memcpy(&v, target.scanLine(y) + x * target.bytesPerPixel(),
                        std::size_t(target.bytesPerPixel()));
            return c.format == Bitmap32::Format24 ? v & 0xFFFFFFu : v;
        };
        const std::uint32_t ground =
            c.format == Bitmap32::Format24 ? c.ground & 0xFFFFFF : c.ground;
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pixel(1 + i, 1), c.expected[i]) << c.name << " " << i;
        EXPECT_EQ(pixel(0, 1), ground) << c.name;
        EXPECT_EQ(pixel(0, 0), ground) << c.name;
        EXPECT_EQ(pixel(1, 0), ground) << c.name;
        EXPECT_EQ(pixel(2, 0), c.expected[0]) << c.name;
        EXPECT_EQ(pixel(3, 0), c.expected[1]) << c.name;
    }
}

namespace {

// Source-over of one premultiplied pixel, a pixel at a time, as the blend is defined.
void ReferenceBlend(QRgb s, std::uint8_t* dst, bool straightAlpha)
{
    const auto div255 = [](std::uint32_t x) { return (x + (x >> 8) + 0x80) >> 8; };
    const std::uint32_t sa = qAlpha(s), keep = 255 - sa;
    const std::uint32_t sc[3] = {std::uint32_t(qBlue(s)), std::uint32_t(qGreen(s)),
                                 std::uint32_t(qRed(s))};
    if (!straightAlpha) {
        for (int c = 0; c < 3; ++c)
            dst[c] = std::uint8_t(sc[c] + div255(dst[c] * keep));
        return;
    }
    if (sa == 255) {
        for (int c = 0; c < 3; ++c)
            dst[c] = std::uint8_t(sc[c]);
        dst[3] = 255;
        return;
    }
    const std::uint32_t da = div255(dst[3] * keep), oa = sa + da;
    if (oa == 0)
        return;
    for (int c = 0; c < 3; ++c)
        dst[c] = std::uint8_t(
            std::min<std::uint32_t>(255, ((sc[c] + div255(dst[c] * da)) * 255 + oa / 2) / oa));
    dst[3] = std::uint8_t(oa);
}

} // namespace

TEST(BlendSprite, RandomSpansMatchThePixelByPixelBlend)
{
    // Spans of every length around the four-pixel steps, of opaque runs, translucent and
    // out-of-range (colour above alpha) pixels, over grounds of every alpha, placed to be
    // clipped on either side.
    std::mt19937 random(12345);
    const auto byte = [&random] { return std::uint32_t(random() & 0xFF); };
    const auto spritePixel = [&](int kind) -> QRgb {
        const std::uint32_t a = kind == 0 ? 255 : kind == 1 ? byte() : 1 + byte() % 255;
        if (kind == 2) // colour above alpha
            return (a << 24) | (byte() << 16) | (byte() << 8) | byte();
        return qRgba(int(byte() * a / 255), int(byte() * a / 255), int(byte() * a / 255), int(a));
    };
    constexpr int kWidth = 50, kHeight = 12;
    for (const int format : {Bitmap32::Format24, Bitmap32::Format32}) {
        for (const std::uint32_t groundAlpha : {0u, 255u, 256u /* random */}) {
            for (int round = 0; round < 20; ++round) {
                ObjectSprite sprite;
                for (int y = 0; y < kHeight; ++y) {
                    const int length = 1 + (y * 7 + round) % 40;
                    const int x0 = int(random() % 8);
                    sprite.spans.push_back({y, x0, x0 + length, sprite.pixels.size()});
                    const int mix = int(random() % 4); // all opaque, or mixed kinds
                    for (int i = 0; i < length; ++i)
                        sprite.pixels.push_back(spritePixel(mix == 0 ? 0 : int(random() % 3)));
                }
                Bitmap32 target;
                ASSERT_TRUE(target.Create(kWidth, kHeight, format));
                for (int y = 0; y < kHeight; ++y) {
                    std::uint8_t* row = target.scanLine(y);
                    for (int x = 0; x < kWidth * target.bytesPerPixel(); ++x)
                        row[x] = std::uint8_t(byte());
                    if (format == Bitmap32::Format32 && groundAlpha < 256)
                        for (int x = 0; x < kWidth; ++x)
                            row[x * 4 + 3] = std::uint8_t(groundAlpha);
                }
                Bitmap32 expected;
                ASSERT_TRUE(expected.CopyFrom(target));
                const int left = int(random() % 70) - 20, top = int(random() % 6) - 3;
                for (const auto& span : sprite.spans) {
                    const int ty = top + span.y;
                    if (ty < 0 || ty >= kHeight)
                        continue;
                    for (int x = span.x0; x < span.x1; ++x)
                        if (left + x >= 0 && left + x < kWidth)
                            ReferenceBlend(sprite.pixels[span.first + std::size_t(x - span.x0)],
                                           expected.scanLine(ty) +
                                               (left + x) * expected.bytesPerPixel(),
                                           format == Bitmap32::Format32);
                }
                BlendSprite(target, left, top, sprite);
                for (int y = 0; y < kHeight; ++y)
                    ASSERT_EQ(std::memcmp(target.scanLine(y), expected.scanLine(y),
                                          std::size_t(target.stride())),
                              0)
                        << "format " << format << " ground alpha " << groundAlpha << " round "
                        << round << " row " << y;
            }
        }
    }
}
