/*
 * Checks how ComposeEffects builds the final canvas from a captured picture, with shadow, outline,
 * reflection, colorizing, shape clipping and highlight. A fixture holds a 4 x 3 uniform picture,
 * the settings and the colorize cache; a test changes the settings, composes, and reads single
 * pixels at positions worked out by hand. Further tests cover captures that bring their own alpha
 * and shadow, repainting only the picture area, and the banded shadow blur, which is compared with
 * a blur of the whole canvas. The cache and its key live across several compositions in one test.
 */
#include "imaging/Composition.h"
#include "imaging/PixelHelpers.h"

#include <gtest/gtest.h>

namespace {

// Pixel words read 0xAARRGGBB. The three channels differ, so swapped colours show; inverted, the
// word is 0xFFCF7F3F.
constexpr std::uint32_t kPicture = 0xFF3080C0u; // pixel word of the captured picture
constexpr std::uint32_t kWhite = 0xFFFFFFFFu;

// A capture record's worth of composition input over a uniform picture.
class ComposeFixture : public ::testing::Test
{
protected:
    // Sets every value that the pixel expectations depend on, so they do not follow the program's
    // defaults. Effects start switched off and each test turns on what it needs.
    ComposeFixture()
    {
        image = Uniform(4, 3, Bitmap32::Format24, kPicture);
        settings.Effects = 0;
        settings.BgColor = 0xFFFFFF;
        settings.ShColor = 0x000000;
        settings.ShOpacity = 75;
    }

    // Built anew for each composition, so it picks up a shape set or reset in between. It holds
    // pointers into the fixture, including the cache that ComposeEffects may fill.
    ComposeSource Source()
    {
        ComposeSource s;
        s.image = &image;
        s.shapeBox = image.rect();
        s.shape = shape ? &*shape : nullptr;
        s.effectCache = &cache;
        s.effectCacheKey = &key;
        return s;
    }

    // Overwrites position with where the picture area starts on the canvas, so a test must read it
    // before composing again.
    Bitmap32 Compose(bool opaque, const QPainterPath* highlight = nullptr)
    {
        return ComposeEffects(Source(), opaque, settings, highlight, &position);
    }

    Bitmap32 image;
    // Empty means a plain rectangle, passed on as a null pointer, which is not the same as an
    // empty region.
    std::optional<QRegion> shape;
    Bitmap32 cache;
    // Belongs to the cache: it must be reset when a test needs the colorized copy rebuilt although
    // the settings word is the same.
    DWORD key = 0;
    EffectSettings settings;
    QPointF position;
};

} // namespace

TEST_F(ComposeFixture, NoEffectsGivesThePictureItself)
{
    const Bitmap32 canvas = Compose(true);
    ASSERT_EQ(canvas.width(), 4);
    ASSERT_EQ(canvas.height(), 3);
    EXPECT_EQ(position, QPointF(0, 0));
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(PixelAt(canvas, x, y), kPicture) << x << "," << y;
    // With nothing to paint around or over the picture, the canvas takes a share of its pixels and
    // no copy is made.
    EXPECT_TRUE(canvas.SharesPixelsWith(image)) << "one copy of the picture";
}

// Sharing is allowed only if the canvas equals the picture in format, size and content. A
// transparent canvas needs an alpha channel, effects add rows or columns, and a shape or highlight
// changes pixels; each of these must get a buffer of its own, or painting would reach the capture.
TEST_F(ComposeFixture, OnlyAPlainOpaqueCanvasSharesThePicture)
{
    QPainterPath highlight;
    highlight.addRect(0, 0, 2, 3);
    const struct
    {
        const char* name;
        DWORD effects;
        bool opaque;
        bool shaped;
        bool highlighted;
        bool shares;
    } cases[] = {
        {"plain", 0, true, false, false, true},
        {"reflection of no rows", EffectReflection, true, false, false, true},
        {"transparent", 0, false, false, false, false},
        {"shadow", EffectShadow, true, false, false, false},
        {"outline", EffectOutline, true, false, false, false},
        {"reflection", EffectReflection, true, false, false, false},
        {"shape", 0, true, true, false, false},
        {"highlight", EffectColorize, true, false, true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Effects = c.effects;
        settings.Outline = 1;
        // Two rows use the same reflection flag; the expected result tells them apart, with 0 rows
        // for the one that shares and 2 for the other.
        settings.ReflPixels = c.effects == EffectReflection && c.shares ? 0 : 2;
        if (c.shaped)
            shape = QRegion(1, 1, 2, 1);
        else
            shape.reset();
        const Bitmap32 canvas = Compose(c.opaque, c.highlighted ? &highlight : nullptr);
        ASSERT_FALSE(canvas.IsEmpty());
        EXPECT_EQ(canvas.SharesPixelsWith(image), c.shares);
    }
    // Colorized without a highlight, the canvas is the colorized picture.
    settings.Effects = EffectColorize;
    // The word 0x04 is invert without blur. The canvas then shares with the cached colorized copy
    // and not with the capture.
    settings.ClrEffect = 0x04;
    const Bitmap32 colorized = Compose(true);
    EXPECT_TRUE(colorized.SharesPixelsWith(cache));
    EXPECT_EQ(PixelAt(colorized, 1, 1), 0xFFCF7F3Fu);
}

TEST_F(ComposeFixture, EmptyPictureOrShapeBoxGivesNoCanvas)
{
    image.Release();
    EXPECT_TRUE(Compose(true).IsEmpty());
    image = Uniform(4, 3, Bitmap32::Format24, kPicture);
    ComposeSource s = Source();
    s.nativeShadow = true;
    // Left equals right, so the box has no width. The picture itself is fine here, which shows
    // that the box is checked separately; the null position pointer must be accepted as well.
    s.shapeBox = Rect(2, 2, 2, 3);
    EXPECT_TRUE(ComposeEffects(s, true, settings, nullptr, nullptr).IsEmpty());
}

// The silhouette covers columns 1 to 4 and rows 1 to 3, the picture columns 0 to 3 and rows 0 to
// 2. So the shadow shows in column 4 from row 1 down and in row 3 from column 1 on, while the
// corners (4, 0) and (0, 3) stay background.
TEST_F(ComposeFixture, HardShadowSilhouette)
{
    // ShSize 0 is a hard shadow; 135 degrees at distance 2 puts it at (+1, +1).
    settings.Effects = EffectShadow;
    settings.ShDistance = 2;
    settings.ShSize = 0;
    const struct
    {
        bool opaque;
        std::uint32_t shadow;     // under the offset silhouette
        std::uint32_t background; // where nothing is painted
    } cases[] = {
        // 75 percent black on white, pre-mixed: 255 * 25 / 100 = 63.
        {true, 0xFF3F3F3Fu, kWhite},
        // Shadow colour with alpha 75 * 255 / 100 = 191.
        {false, 0xBF000000u, 0x00000000u},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.opaque ? "opaque" : "transparent");
        const Bitmap32 canvas = Compose(c.opaque);
        // One more column and row than the 4 x 3 picture, because the offset of 2 * cos 45 = 1.41
        // counts as one pixel each way.
        ASSERT_EQ(canvas.width(), 5);
        ASSERT_EQ(canvas.height(), 4);
        EXPECT_EQ(PixelAt(canvas, 0, 0), kPicture);
        EXPECT_EQ(PixelAt(canvas, 3, 2), kPicture);
        EXPECT_EQ(PixelAt(canvas, 4, 1), c.shadow);
        EXPECT_EQ(PixelAt(canvas, 4, 3), c.shadow);
        EXPECT_EQ(PixelAt(canvas, 1, 3), c.shadow);
        EXPECT_EQ(PixelAt(canvas, 4, 0), c.background);
        EXPECT_EQ(PixelAt(canvas, 0, 3), c.background);
    }
}

TEST_F(ComposeFixture, TransparentShadowWithZeroOpacityLeavesNothing)
{
    settings.Effects = EffectShadow;
    settings.ShDistance = 2;
    settings.ShSize = 0;
    settings.ShOpacity = 0;
    settings.ShColor = 0x000000;
    const Bitmap32 canvas = Compose(false);
    // Lies under the offset silhouette, where the test above finds shadow. With opacity 0 the
    // alpha is 0 * 255 / 100 = 0 and the whole word must be 0.
    EXPECT_EQ(PixelAt(canvas, 4, 3), 0u);
}

// Colour settings hold red in the low byte, pixel words in the third, so 0x0000FF is expected as
// 0xFFFF0000.
TEST_F(ComposeFixture, OutlineRingAroundRectangleAndShape)
{
    settings.Effects = EffectOutline;
    settings.Outline = 1;
    settings.OutColor = 0x0000FF; // red
    const std::uint32_t ring = 0xFFFF0000u;

    // Without a shape: a ring exactly one pixel wide, canvas 6 x 5.
    Bitmap32 canvas = Compose(true);
    ASSERT_EQ(canvas.width(), 6);
    ASSERT_EQ(canvas.height(), 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) {
            // The one-pixel ring moves the picture to (1, 1), so it covers columns 1 to 4 and rows
            // 1 to 3 of the canvas.
            const bool inside = x >= 1 && x <= 4 && y >= 1 && y <= 3;
            EXPECT_EQ(PixelAt(canvas, x, y), inside ? kPicture : ring) << x << "," << y;
        }

    // With a shape the outline follows it and the picture is clipped to it: an L of the
    // top row plus the left column.
    shape = QRegion(0, 0, 4, 1) + QRegion(0, 1, 1, 2);
    canvas = Compose(true);
    // Canvas positions are picture positions plus 1. Canvas (2, 2) is picture (1, 1), outside the
    // L but touching both arms, so it is ring; canvas (3, 3) is picture (2, 2), two pixels from
    // either arm, so it is background.
    EXPECT_EQ(PixelAt(canvas, 1, 1), kPicture);
    EXPECT_EQ(PixelAt(canvas, 1, 3), kPicture);
    EXPECT_EQ(PixelAt(canvas, 2, 2), ring) << "the outline shows where the shape stops";
    EXPECT_EQ(PixelAt(canvas, 3, 3), kWhite) << "beyond the ring the background remains";
    EXPECT_EQ(PixelAt(canvas, 4, 3), kWhite);
    EXPECT_EQ(PixelAt(canvas, 0, 0), ring);
}

// The shape keeps pixels (1, 1) and (2, 1). The canvas is laid out from the shape box, which is
// still the full picture here, so coordinates do not shift and the clipped part shows the
// background: white when opaque, the word 0 when transparent.
TEST_F(ComposeFixture, ShapeClipsThePicture)
{
    shape = QRegion(1, 1, 2, 1);
    for (bool opaque : {true, false}) {
        SCOPED_TRACE(opaque ? "opaque" : "transparent");
        const Bitmap32 canvas = Compose(opaque);
        const std::uint32_t outside = opaque ? kWhite : 0u;
        EXPECT_EQ(PixelAt(canvas, 1, 1), kPicture);
        EXPECT_EQ(PixelAt(canvas, 2, 1), kPicture);
        EXPECT_EQ(PixelAt(canvas, 0, 1), outside);
        EXPECT_EQ(PixelAt(canvas, 3, 1), outside);
        EXPECT_EQ(PixelAt(canvas, 1, 0), outside);
    }
}

TEST_F(ComposeFixture, HighlightShowsTheUncolorizedPictureButNotInTheReflection)
{
    // Invert without blur; reflection of the whole picture area at full opacity.
    settings.Effects = EffectColorize | EffectReflection;
    settings.ClrEffect = 0x04;
    settings.ReflPixels = 3;
    settings.ReflOpacity = 100;
    QPainterPath highlight;
    highlight.addRect(0, 0, 2, 3); // left half, document coordinates
    const Bitmap32 canvas = Compose(true, &highlight);
    // Three picture rows plus a reflection band of three.
    ASSERT_EQ(canvas.height(), 6);
    const std::uint32_t inverted = 0xFFCF7F3Fu;
    EXPECT_EQ(PixelAt(canvas, 0, 0), kPicture);
    EXPECT_EQ(PixelAt(canvas, 1, 2), kPicture);
    EXPECT_EQ(PixelAt(canvas, 2, 0), inverted);
    EXPECT_EQ(PixelAt(canvas, 3, 2), inverted);
    // The first band row mirrors the last picture row with weight 3333 of background:
    // (0xCF * 6667 + 255 * 3333) / 10000 and so on, for both halves alike.
    const std::uint32_t mirrored = 0xFF000000u | (((0xCFu * 6667 + 255 * 3333) / 10000) << 16) |
                                   (((0x7Fu * 6667 + 255 * 3333) / 10000) << 8) |
                                   ((0x3Fu * 6667 + 255 * 3333) / 10000);
    // Comes to 0xFFDEA97E: red is (207 * 6667 + 255 * 3333) / 10000 = 222. Column 0 lies below the
    // highlight and still shows the inverted colours, so the band must be made from the colorized
    // picture before the highlight is drawn.
    EXPECT_EQ(PixelAt(canvas, 0, 3), mirrored);
    EXPECT_EQ(PixelAt(canvas, 3, 3), mirrored);

    // A redraw with the highlight removed shows the colorized picture everywhere.
    Bitmap32 redrawn;
    // Works on a deep copy, so the repaint cannot alter the canvas it started from.
    redrawn.CopyFrom(canvas);
    RedrawImageArea(redrawn, settings, position, nullptr, Source());
    EXPECT_EQ(PixelAt(redrawn, 0, 0), inverted);
    EXPECT_EQ(PixelAt(redrawn, 0, 3), mirrored) << "the band is not repainted";
}

TEST_F(ComposeFixture, NativeShadowKeepsTheCapturedAlpha)
{
    // 4 x 3 capture, object at (1, 1)-(3, 2), the rest its own half-transparent shadow.
    QImage alpha(4, 3, QImage::Format_ARGB32);
    alpha.fill(QColor::fromRgba(0x80102030u));
    alpha.setPixel(1, 1, kPicture);
    alpha.setPixel(2, 1, kPicture);
    ComposeSource s = Source();
    s.nativeShadow = true;
    s.shapeBox = Rect(1, 1, 3, 2);
    s.alphaImage = &alpha;
    settings.Effects = EffectShadow;

    const Bitmap32 transparent = ComposeEffects(s, false, settings, nullptr, &position);
    // The canvas has the full capture width of 4, not the object's 2, because the captured shadow
    // around the object belongs to the result. The position then gives the object's corner inside
    // it.
    ASSERT_EQ(transparent.width(), 4);
    EXPECT_EQ(position, QPointF(1, 1));
    EXPECT_EQ(PixelAt(transparent, 0, 0), 0x80102030u);
    EXPECT_EQ(PixelAt(transparent, 1, 1), kPicture);

    // On the opaque canvas the shadow blends with white: (0x10 * 128 + 255 * 127) / 255.
    const Bitmap32 opaque = ComposeEffects(s, true, settings, nullptr, nullptr);
    // The added 127 rounds to the nearest value: red is (2048 + 32385 + 127) / 255 = 135, and the
    // whole word is 0xFF878F97.
    const std::uint32_t blended = 0xFF000000u | (((0x10u * 128 + 255 * 127 + 127) / 255) << 16) |
                                  (((0x20u * 128 + 255 * 127 + 127) / 255) << 8) |
                                  ((0x30u * 128 + 255 * 127 + 127) / 255);
    EXPECT_EQ(PixelAt(opaque, 3, 2), blended);
}

TEST_F(ComposeFixture, NativeShadowKeepsTheWindowsOwnTranslucencyOnTransparentCanvases)
{
    // The window at (1, 1)-(3, 2) draws a half-transparent red pixel at (2, 1) itself; the
    // copy over white shows it pink.
    constexpr std::uint32_t kHalfRed = 0x80FF0000u;
    // Red at alpha 128 over white: red stays 255, green and blue become 255 * 127 / 255 = 127
    // (0x7F).
    constexpr std::uint32_t kOverWhite = 0xFFFF7F7Fu;
    QImage alpha(4, 3, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    alpha.setPixel(1, 1, kPicture);
    alpha.setPixel(2, 1, kHalfRed);
    // The two inputs must agree: the opaque picture holds the blended pink where the alpha image
    // holds the translucent red.
    SetPixel(image, 2, 1, kOverWhite);
    ComposeSource s = Source();
    s.nativeShadow = true;
    s.shapeBox = Rect(1, 1, 3, 2);
    s.alphaImage = &alpha;

    const struct
    {
        const char* name;
        bool opaque;
        DWORD effects;
        // With the shadow the canvas is the whole capture and the position is unchanged. Without
        // it the canvas starts at the shape box corner (1, 1), so (2, 1) moves to (1, 0).
        QPoint at; // where (2, 1) lands on the canvas
        // The colorized row is the inverse of the colour over white, 0xFF7F7F to 0x008080,
        // combined with the window's alpha 0x80.
        std::uint32_t expected;
    } cases[] = {
        {"transparent with the shadow", false, EffectShadow, {2, 1}, kHalfRed},
        {"transparent without the shadow", false, 0, {1, 0}, kHalfRed},
        {"opaque: over white as captured", true, EffectShadow, {2, 1}, kOverWhite},
        // Inverted colours keep the window's alpha.
        {"transparent and colorized", false, EffectShadow | EffectColorize, {2, 1}, 0x80008080u},
    };
    settings.ClrEffect = 0x04;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        settings.Effects = c.effects;
        // Forgets the cached copy, so no row depends on what the row before it left behind.
        key = 0;
        const Bitmap32 canvas = ComposeEffects(s, c.opaque, settings, nullptr, &position);
        ASSERT_FALSE(canvas.IsEmpty());
        EXPECT_EQ(PixelAt(canvas, c.at.x(), c.at.y()), c.expected);
        // Setting the alpha bits on the read value leaves alpha out of this comparison; it is
        // about the colour alone.
        EXPECT_EQ(PixelAt(canvas, c.at.x() - 1, c.at.y()) | 0xFF000000u,
                  (c.effects & EffectColorize) ? 0xFFCF7F3Fu : kPicture)
            << "the opaque part beside it";
    }

    // The uncolorized highlight brings the alpha back with the colours.
    settings.Effects = EffectShadow | EffectColorize;
    QPainterPath highlight;
    // Document coordinates count from the shape box corner, so this covers (1, 1) and (2, 1) on
    // the canvas. Restoring the colour alone would leave the pink from the white backdrop under
    // the window's alpha.
    highlight.addRect(0, 0, 2, 1);
    const Bitmap32 highlighted = ComposeEffects(s, false, settings, &highlight, &position);
    EXPECT_EQ(PixelAt(highlighted, 2, 1), kHalfRed);
}

// The shadow blurs only bands along the silhouette's edges. For a rectangular silhouette
// the seams fall inside uniform areas, so the result must equal blurring the whole canvas.
TEST_F(ComposeFixture, BandedShadowEqualsAWholeCanvasBlur)
{
    // The last three rows lie around the point where the blur reach from the left and right edges
    // meets: 60 - 2 * 29 leaves 2 columns, 61 - 2 * 30 leaves 1, and 60 - 2 * 40 is negative.
    // Angle 225 moves the shadow to another side than the default 135.
    const struct
    {
        const char* name;
        bool opaque;
        int w, h, size, distance, angle;
        COLORREF colour;
    } cases[] = {
        {"default opaque", true, 60, 50, 16, 5, 135, 0x000000},
        {"default transparent", false, 60, 50, 16, 5, 135, 0x000000},
        {"coloured from the lower left", true, 60, 50, 6, 9, 225, 0x3060C0},
        {"coloured transparent", false, 60, 50, 6, 9, 225, 0x3060C0},
        {"one middle column pair", true, 60, 80, 29, 3, 135, 0x000000},
        {"no middle column", false, 61, 80, 30, 3, 135, 0x000000},
        {"silhouette too small for bands", true, 60, 80, 40, 5, 135, 0x000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        image = Uniform(c.w, c.h, Bitmap32::Format24, kPicture);
        settings.Effects = EffectShadow;
        settings.ShSize = c.size;
        settings.ShDistance = c.distance;
        settings.ShAngle = c.angle;
        settings.ShColor = c.colour;
        const Bitmap32 canvas = Compose(c.opaque);
        // Takes the layout from the same function as the program, so the comparison below is about
        // the blur and not about the placement.
        const CanvasGeometry g = ComputeCanvasGeometry(settings, c.w, c.h, image.rect(), false);
        ASSERT_EQ(canvas.width(), g.W);

        // Reference: silhouette painted by hand, the whole canvas blurred, picture on top.
        Bitmap32 ref;
        ref.Create(g.W, g.H, c.opaque ? Bitmap32::Format24 : Bitmap32::Format32);
        const std::uint32_t bg = c.opaque ? 0xFFFFFFFFu : 0u;
        COLORREF shadow = 0;
        if (c.opaque) {
            // Each channel is mixed separately: 0xC0 gives (255 * 25 + 192 * 75) / 100 = 207. The
            // 75 is the fixture's ShOpacity and has to change together with it.
            for (int shift : {0, 8, 16}) // 75 % shadow over white
                shadow |= ((255u * 25 + ((c.colour >> shift) & 0xFF) * 75) / 100) << shift;
        } else {
            // The transparent canvas keeps the pure colour and puts the opacity in the top byte,
            // 75 * 255 / 100 = 191.
            shadow = c.colour | (191u << 24);
        }
        // PixelAt reports alpha 0xFF for Format24, so the opaque word needs it too; otherwise the
        // final comparison with the silhouette would differ by alpha alone and prove nothing.
        const std::uint32_t silhouette =
            c.opaque ? 0xFF000000u | ColorToPixel(shadow) : ColorToPixel(shadow);
        for (int y = 0; y < g.H; ++y)
            for (int x = 0; x < g.W; ++x) {
                const bool in = x >= g.X + g.sdx && x < g.X + g.sdx + c.w && y >= g.Y + g.sdy &&
                                y < g.Y + g.sdy + c.h;
                SetPixel(ref, x, y, in ? silhouette : bg);
            }
        // Must run after the silhouette is painted and before the picture, or the picture's own
        // pixels would be blurred too.
        ref.BlurShadowRect(shadow, 0xFFFFFF, ref.rect(), c.size);
        for (int y = 0; y < c.h; ++y)
            for (int x = 0; x < c.w; ++x)
                SetPixel(ref, g.X + x, g.Y + y, kPicture);

        for (int y = 0; y < g.H; ++y)
            for (int x = 0; x < g.W; ++x)
                ASSERT_EQ(PixelAt(canvas, x, y), PixelAt(ref, x, y)) << x << "," << y;
        // And the blur did happen: just beyond the silhouette's edge is a mixture.
        const std::uint32_t edge = PixelAt(canvas, g.X + g.sdx + c.w, g.Y + g.sdy + c.h / 2);
        EXPECT_NE(edge, bg);
        EXPECT_NE(edge, silhouette);
    }
}
