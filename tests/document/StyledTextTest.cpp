/*
 * Exercises styled text from two sides: font and alignment changes are read back from the
 * TextStyle, while measuring and drawing are checked by numbers and pixels. The drawing tests
 * start from one plain style, switch on the property under test, render onto a transparent canvas
 * and look at the covered area, at single pixels or at a whole image. Expected results come from a
 * second rendering, a measurement or plain arithmetic, so no reference pictures are stored. Each
 * test builds its own styles, and only the font family name is shared.
 */
#include "document/StyledText.h"

#include "support/TestUtil.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QString kFamily = QStringLiteral("DejaVu Sans");

class StyledText : public ::testing::Test
{
protected:
    // A fatal failure here makes GoogleTest skip the test body, so nothing is measured or drawn
    // with a substitute font.
    void SetUp() override
    {
        ASSERT_TRUE(QFontDatabase::hasFamily(kFamily)) << "fonts-dejavu-core is not installed";
    }

    // One solid colour, no shadow, no halo, DejaVu Sans at 24 px.
    static TextStyle Plain(quint32 colour = 0xFF0000FF)
    {
        TextStyle s;
        SetStyleFontByName(s, kFamily, 24, 0);
        // Equal top and bottom colours make the vertical gradient flat.
        s.topColor = s.bottomColor = colour;
        s.outlineWidth = 0;
        s.shadowOffset = 0;
        return s;
    }

    static QImage Render(const TextStyle& style, const QString& text, const QRect& box,
                         const QSize& canvas = {260, 140})
    {
        QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
        // A new QImage holds uninitialised pixels; without this fill Ink would count leftovers as
        // text.
        image.fill(0);
        QPainter painter(&image);
        DrawStyledText(box.x(), box.y(), box.width(), box.height(), style, painter, text);
        return image;
    }

    // Bounding box of every pixel with some coverage.
    static QRect Ink(const QImage& image)
    {
        // Uniting with a null rectangle yields the other one, so the first covered pixel starts
        // the box. An image without coverage returns an empty rectangle.
        QRect ink;
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x)
                if (qAlpha(image.pixel(x, y)) != 0)
                    ink |= QRect(x, y, 1, 1);
        return ink;
    }
};

TEST_F(StyledText, FontByNameTakesFamilyUnitSizeAndStyleBits)
{
    const QFont plain = CreateFontByName(kFamily, FontUnitPixel, 20, 0);
    EXPECT_EQ(plain.family(), kFamily);
    EXPECT_EQ(plain.pixelSize(), 20);
    EXPECT_FALSE(plain.bold() || plain.italic() || plain.underline() || plain.strikeOut());

    // 15 sets all four style bits at once, and 12.5 shows that point sizes keep their fraction. Qt
    // reports a pixel size of -1 for a font sized in points.
    const QFont all = CreateFontByName(kFamily, FontUnitPoint, 12.5, 15);
    EXPECT_DOUBLE_EQ(all.pointSizeF(), 12.5);
    EXPECT_EQ(all.pixelSize(), -1);
    EXPECT_TRUE(all.bold() && all.italic() && all.underline() && all.strikeOut());
}

TEST_F(StyledText, UnknownFamilyFallsBackToSansSerifAndStillDraws)
{
    TextStyle s = Plain();
    SetStyleFontByName(s, QStringLiteral("No Such Family 7f3e"), 24, 0);
    ASSERT_TRUE(s.font.has_value());
    // A missing name becomes an empty string, which the installed-family check below then rejects.
    const QString family = GetFamilyName(s).value_or(QString());
    EXPECT_NE(family, QStringLiteral("No Such Family 7f3e"));
    EXPECT_TRUE(QFontDatabase::hasFamily(family)) << family.toStdString();
    EXPECT_FALSE(Ink(Render(s, QStringLiteral("Hello"), {10, 10, 200, 60})).isEmpty());
}

// An archive keeps the name GetFamilyName gives; reading that name back must give the
// same name again, or each save of a document changes it (a name of exactly 31 units
// ending in a character the font matcher trims lost a unit per round trip).
TEST_F(StyledText, FamilyNameSurvivesBeingReadBack)
{
    // 32 units: 11 of the real name, a NUL, one stray character, 13 more NULs and six of tail.
    // Only the part before the first NUL may count. Cut to 31 units it ends in a single space, the
    // length and kind of ending described above.
    const QString junk = QStringLiteral("DejaVu Sans") + QChar(0) + QChar(0x4240) +
                         QString(13, QChar(0)) + QStringLiteral("xxxx  ");
    const struct
    {
        QString given;
        QString expected; // empty: the generic family
    } cases[] = {
        {kFamily, kFamily},
        {QStringLiteral("dejavu SANS"), kFamily},
        {QStringLiteral("DejaVu Sans Mono"), QStringLiteral("DejaVu Sans Mono")},
        {junk, kFamily},
        {junk.left(31), kFamily},
        {QStringLiteral("No Such Family 7f3e"), {}},
        {QString(40, QLatin1Char(' ')), {}},
        {{}, {}},
    };
    // The generic family differs between machines, so its name is taken from a style made with an
    // empty name instead of being written down.
    TextStyle generic;
    SetStyleFontByName(generic, {}, 24, 0);
    for (const auto& c : cases) {
        TextStyle s;
        SetStyleFontByName(s, c.given, 24, 0);
        const QString first = GetFamilyName(s).value_or(QStringLiteral("?"));
        EXPECT_EQ(first, c.expected.isEmpty() ? *GetFamilyName(generic) : c.expected)
            << c.given.toStdString();
        // A fresh style, so that nothing of the first one can stand in for a name that failed to
        // read back.
        TextStyle again;
        SetStyleFontByName(again, first, 24, 0);
        EXPECT_EQ(GetFamilyName(again), first) << c.given.toStdString();
    }
}

TEST_F(StyledText, ChangesKeepTheOtherFontPropertiesAndTheAlignment)
{
    // Without a font there is nothing to change: each call reports false and the style stays
    // without one.
    TextStyle s;
    EXPECT_FALSE(ChangeFamily(s, kFamily));
    EXPECT_FALSE(ChangeSize(s, 10));
    EXPECT_FALSE(ChangeStyle(s, FontBold));
    EXPECT_FALSE(GetFamilyName(s).has_value());

    SetStyleFontByName(s, kFamily, 20, FontBold);
    // Must follow the font, because setting a font resets the alignment.
    SetFormat(s, 1, 2);
    ASSERT_TRUE(ChangeSize(s, 30));
    EXPECT_EQ(s.font->pixelSize(), 30);
    EXPECT_TRUE(s.font->bold());
    // The bits replace the whole style rather than adding to it, so bold goes off because it is
    // not among them.
    ASSERT_TRUE(ChangeStyle(s, FontItalic | FontUnderline));
    EXPECT_FALSE(s.font->bold());
    EXPECT_TRUE(s.font->italic() && s.font->underline());
    EXPECT_EQ(s.font->pixelSize(), 30);
    ASSERT_TRUE(ChangeFamily(s, QStringLiteral("DejaVu Serif")));
    EXPECT_EQ(GetFamilyName(s), QStringLiteral("DejaVu Serif"));
    EXPECT_TRUE(s.font->italic());
    EXPECT_EQ(s.font->pixelSize(), 30);
    EXPECT_EQ(s.alignment, 1);
    EXPECT_EQ(s.lineAlignment, 2);

    // A point font keeps its unit when the family changes.
    ASSERT_TRUE(SetStyleFont(s, CreateFontByName(kFamily, FontUnitPoint, 14, 0)));
    ASSERT_TRUE(ChangeFamily(s, QStringLiteral("DejaVu Serif")));
    EXPECT_DOUBLE_EQ(s.font->pointSizeF(), 14);

    // A new font brings a new format: alignment back to near.
    EXPECT_EQ(s.alignment, 0);
    EXPECT_EQ(s.lineAlignment, 0);
    EXPECT_FALSE(SetStyleFont(s, std::nullopt));
    // Gives the style a font again, so the release below surely has one to drop.
    SetStyleFontByName(s, kFamily, 20, 0);
    ReleaseStyle(s);
    EXPECT_FALSE(s.font.has_value());
}

TEST_F(StyledText, MeasurementGrowsByHaloAndShadow)
{
    float baseW = 0;
    float baseH = 0;
    TextStyle s = Plain();
    // With no halo or shadow this is the bare text size that the growth below is measured against.
    ASSERT_TRUE(MeasureStyledText(s, nullptr, QStringLiteral("Vellum"), baseW, baseH));
    ASSERT_GT(baseW, 0);
    ASSERT_GT(baseH, 0);

    const struct
    {
        int outline;
        int shadow;
    } cases[] = {{0, 1}, {3, 1}, {5, 0}, {3, -2}, {1, 4}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "outline " << c.outline << " shadow " << c.shadow);
        s.outlineWidth = c.outline;
        s.shadowOffset = c.shadow;
        float w = 0;
        float h = 0;
        ASSERT_TRUE(MeasureStyledText(s, nullptr, QStringLiteral("Vellum"), w, h));
        // The halo counts on both sides, the shadow once and with its sign: outline 3 with shadow
        // -2 grows by 4, outline 1 with shadow 4 by 6.
        EXPECT_FLOAT_EQ(w - baseW, float(2 * c.outline + c.shadow));
        EXPECT_FLOAT_EQ(h - baseH, float(2 * c.outline + c.shadow));
    }
}

TEST_F(StyledText, MeasurementOfEmptyTrailingSpacesAndLines)
{
    TextStyle s = Plain();
    s.shadowOffset = 1;
    float w = 0;
    float h = 0;
    ASSERT_TRUE(MeasureStyledText(s, nullptr, QString(), w, h));
    // Empty text still succeeds and measures just the growth of its one-pixel shadow.
    EXPECT_FLOAT_EQ(w, 1);
    EXPECT_FLOAT_EQ(h, 1);

    float oneW = 0;
    float oneH = 0;
    float spacedW = 0;
    float twoW = 0;
    float twoH = 0;
    ASSERT_TRUE(MeasureStyledText(s, nullptr, QStringLiteral("ab"), oneW, oneH));
    ASSERT_TRUE(MeasureStyledText(s, nullptr, QStringLiteral("ab  "), spacedW, h));
    ASSERT_TRUE(MeasureStyledText(s, nullptr, QStringLiteral("ab\nab"), twoW, twoH));
    EXPECT_GT(spacedW, oneW);
    EXPECT_FLOAT_EQ(twoW, oneW);
    // The shadow's pixel is added once per text, not per line, so it comes off both heights before
    // the line heights are compared.
    EXPECT_FLOAT_EQ(twoH - 1, 2 * (oneH - 1));

    TextStyle none;
    EXPECT_FALSE(MeasureStyledText(none, nullptr, QStringLiteral("ab"), w, h));
}

TEST_F(StyledText, ShadowLiesAtTheOffsetGrownByTheOutlineWidth)
{
    const QRect box(40, 40, 160, 60);
    const QImage fill = Render(Plain(), QStringLiteral("Shadow"), box);
    const struct
    {
        int offset;
        int outline;
        // Expected distance: the outline width pushes the shadow further in the direction of its
        // sign, so 1 with outline 3 gives 4, and -2 with outline 3 gives -5.
        int d;
    } cases[] = {{1, 0, 1}, {1, 3, 4}, {-2, 3, -5}, {6, 0, 6}, {-1, 0, -1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << "offset " << c.offset << " outline " << c.outline);
        // Shadow alone: transparent fill and halo, the shadow in the fill's colour.
        TextStyle s = Plain(0x00000000);
        s.outlineColor = 0x00000000;
        s.shadowColor = 0xFF0000FF;
        s.shadowOffset = c.offset;
        s.outlineWidth = c.outline;
        // Moving the box back by the expected distance lands the shadow exactly where the plain
        // fill was drawn, so the whole images can be compared.
        const QImage shadow = Render(s, QStringLiteral("Shadow"), box.translated(-c.d, -c.d));
        EXPECT_TRUE(ImagesEqual(fill, shadow));
    }
}

TEST_F(StyledText, HaloIsOnePixelAroundTheFillWhateverTheWidth)
{
    const QRect box(40, 40, 160, 60);
    const QRect fillInk = Ink(Render(Plain(), QStringLiteral("Halo"), box));
    QImage first;
    for (int width : {1, 5}) {
        SCOPED_TRACE(width);
        TextStyle s = Plain(0x00000000);
        s.outlineColor = 0xFF00FF00;
        s.outlineWidth = width;
        const QImage halo = Render(s, QStringLiteral("Halo"), box);
        EXPECT_EQ(Ink(halo), fillInk.adjusted(-1, -1, 1, 1));
        // The halo of width 1 is kept as the reference for width 5.
        if (first.isNull())
            first = halo;
        else
            EXPECT_TRUE(ImagesEqual(first, halo));
    }
}

TEST_F(StyledText, PassesAreClippedToTheirBoxes)
{
    // A box smaller than the text cuts every pass at its own edge.
    TextStyle s = Plain();
    s.shadowOffset = 3;
    s.shadowColor = 0xFF000000;
    const QRect box(30, 30, 40, 15);
    const QRect ink = Ink(Render(s, QStringLiteral("Clipped text"), box));
    // The shadow's box is the fill's moved by 3, so ink may pass only the right and bottom edges,
    // by at most 3. Empty ink fails too, as a null rectangle is never contained.
    EXPECT_TRUE(box.adjusted(0, 0, 3, 3).contains(ink)) << ink.x() << "," << ink.y();
}

TEST_F(StyledText, GradientRunsFromTopToBottomOfTheBoxNotPerLine)
{
    TextStyle s = Plain();
    s.topColor = 0xFF000000;
    s.bottomColor = 0xFFFFFFFF;
    // Full block characters cover their cells, giving many opaque pixels on both lines.
    const QString blocks = QStringLiteral("\u2588\u2588\n\u2588\u2588");
    float w = 0;
    float h = 0;
    ASSERT_TRUE(MeasureStyledText(s, nullptr, blocks, w, h));
    // Adding 1 before truncating keeps the box from being smaller than the measured text.
    const QRect box(10, 10, int(w + 1), int(h + 1));
    const QImage image = Render(s, blocks, box);

    int checked = 0;
    int topGrey = 255;
    int bottomGrey = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (qAlpha(p) != 255)
                continue;
            // The colour is taken at the pixel's centre, as a share of the box height. A gradient
            // restarting on the second line would fall far outside the tolerance there.
            const double expected = 255.0 * (y + 0.5 - box.top()) / box.height();
            ASSERT_NEAR(qGreen(p), expected, 4.0) << "at (" << x << ", " << y << ")";
            topGrey = std::min(topGrey, qGreen(p));
            bottomGrey = std::max(bottomGrey, qGreen(p));
            ++checked;
        }
    }
    // Guards against a loop that passes because it found no opaque pixels.
    EXPECT_GT(checked, 100);
    // The first line starts near the top colour, the second ends near the bottom one.
    EXPECT_LT(topGrey, 40);
    EXPECT_GT(bottomGrey, 215);
}

TEST_F(StyledText, AlignmentPlacesTheTextInsideTheBox)
{
    const QRect box(20, 20, 220, 100);
    const QString text = QStringLiteral("Mid");
    TextStyle s = Plain();
    // Near alignment is the reference; comparing ink with ink cancels the gap between the box edge
    // and the first glyph.
    const QRect near = Ink(Render(s, text, box));
    const struct
    {
        int alignment;
        int lineAlignment;
        double dx; // share of the free room moved right
        double dy; // and down
    } cases[] = {{1, 0, 0.5, 0}, {2, 0, 1, 0}, {0, 1, 0, 0.5}, {2, 2, 1, 1}};
    float w = 0;
    float h = 0;
    ASSERT_TRUE(MeasureStyledText(s, nullptr, text, w, h));
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.alignment << ", " << c.lineAlignment);
        // Sets both alignments each time, so no case inherits from the one before.
        SetFormat(s, c.alignment, c.lineAlignment);
        const QRect ink = Ink(Render(s, text, box));
        EXPECT_NEAR(ink.left() - near.left(), c.dx * (box.width() - w), 1.0);
        EXPECT_NEAR(ink.top() - near.top(), c.dy * (box.height() - h), 1.0);
    }
}

TEST_F(StyledText, DecorationsAreDrawn)
{
    // Longest horizontal run of clearly covered pixels: a line across the whole text.
    const auto longestRun = [](const QImage& image) {
        int longest = 0;
        for (int y = 0; y < image.height(); ++y) {
            int run = 0;
            for (int x = 0; x < image.width(); ++x) {
                // A faint pixel ends the run, and each row starts again from 0.
                run = qAlpha(image.pixel(x, y)) >= 64 ? run + 1 : 0;
                longest = std::max(longest, run);
            }
        }
        return longest;
    };
    const QRect box(20, 20, 200, 60);
    const QImage plain = Render(Plain(), QStringLiteral("ace"), box);
    // The letters alone must have no long run, or the check below would pass without a line.
    ASSERT_LT(longestRun(plain), Ink(plain).width() / 2);
    for (int bits : {FontUnderline, FontStrikeout}) {
        SCOPED_TRACE(bits);
        TextStyle s = Plain();
        ASSERT_TRUE(ChangeStyle(s, bits));
        // Allows two pixels for faint line ends.
        EXPECT_GE(longestRun(Render(s, QStringLiteral("ace"), box)), Ink(plain).width() - 2);
    }
}

} // namespace
