// Styled text stamped from one coverage mask against the same text filled once per copy,
// over a table of fonts, sizes, styles, alignments, colours and painter scales.
#include "document/GlyphCoverage.h"
#include "document/StyledText.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <ostream>
#include <string>

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

struct Case
{
    const char* name;
    const char* family;
    int pixels;
    int styleBits;
    int alignment, lineAlignment;
    quint32 top, bottom, outline, shadowColour; // ARGB
    int outlineWidth, shadowOffset;
    double scale; // the painter's, as the view's
    bool clipped; // a box smaller than the text and a clip on the painter
    const char* text;
    // Allowed: the largest channel difference, and the share of covered pixels that differ
    // by more than 32.
    int maxDifference;
    double farShare;
};

// Copies at whole-pixel offsets (every scale of 1 or 2: saved, copied and printed output,
// watermarks) must match to rounding. At the view's fractional scales the shadow and halo
// copies lie between pixels and are sampled bilinearly from the mask: their fringes differ
// a little, the fill never.
const Case kCases[] = {
    {"object text in the view", "DejaVu Sans", 48, 0, 0, 0, 0xFFFF0000, 0xFFFF0000, 0xDC000000,
     0x50000000, 0, 1, 0.407, false, "Step 12 - click here\nthen type", 40, 0.01},
    {"object text saved", "DejaVu Sans", 48, 0, 0, 0, 0xFF0000FF, 0xFF0000FF, 0xDC000000,
     0x50000000, 0, 1, 1.0, false, "Saved text, gyp", 2, 0},
    {"serif italic centred", "DejaVu Serif", 24, FontItalic, 1, 0, 0xFF008000, 0xFF008000,
     0xDC000000, 0x50000000, 0, 1, 0.5, false, "Centred\nlines of text", 40, 0.01},
    {"bold right aligned", "DejaVu Sans", 32, FontBold, 2, 2, 0xFF202020, 0xFF202020, 0xDC000000,
     0x50000000, 0, 1, 0.73, false, "Right\naligned bold", 56, 0.01},
    {"watermark halo and gradient", "DejaVu Sans", 40, FontBold, 1, 1, 0xFFFFFF00, 0xFFFF0000,
     0xDC000000, 0x50000000, 3, 2, 1.0, false, "Watermark", 2, 0},
    {"halo and gradient clipped", "DejaVu Serif", 60, 0, 2, 1, 0xFF00FFFF, 0x800000FF, 0xDC000000,
     0x50000000, 2, 3, 1.0, true, "Clipped\nby its box", 2, 0},
    {"halo scaled down", "DejaVu Sans", 96, 0, 0, 0, 0xFFFFFFFF, 0xFFFFFFFF, 0xFF000000, 0x80000000,
     2, 3, 0.31, false, "Big halo", 100, 0.15},
    {"negative shadow underlined", "DejaVu Sans Mono", 20, FontUnderline, 0, 0, 0xC0FF8000,
     0xC0FF8000, 0xDC000000, 0xFF000000, 1, -2, 1.0, false, "mono, underlined", 2, 0},
    {"translucent strikeout doubled", "DejaVu Sans", 18, FontStrikeout, 0, 0, 0x80000000,
     0x80000000, 0xDC000000, 0x50000000, 0, 1, 2.0, true, "strike it out", 2, 0},
    {"tiny font in the view", "DejaVu Sans", 10, 0, 0, 0, 0xFF000000, 0xFF000000, 0xDC000000,
     0x50000000, 0, 1, 0.407, false, "tiny words at 4 pixels", 40, 0.01},
};

void PrintTo(const Case& c, std::ostream* out)
{
    *out << c.name;
}

struct Difference
{
    int maxChannel = 0;
    int far = 0;   // pixels differing by more than 32 in some channel
    int inked = 0; // pixels either rendering covers
};

Difference Compare(const QImage& a, const QImage& b)
{
    Difference d;
    for (int y = 0; y < a.height(); ++y) {
        const auto* ra = reinterpret_cast<const QRgb*>(a.constScanLine(y));
        const auto* rb = reinterpret_cast<const QRgb*>(b.constScanLine(y));
        for (int x = 0; x < a.width(); ++x) {
            if (ra[x] == 0 && rb[x] == 0)
                continue;
            ++d.inked;
            int worst = 0;
            for (int shift : {0, 8, 16, 24})
                worst = std::max(
                    worst, std::abs(int((ra[x] >> shift) & 0xFF) - int((rb[x] >> shift) & 0xFF)));
            d.maxChannel = std::max(d.maxChannel, worst);
            if (worst > 32)
                ++d.far;
        }
    }
    return d;
}

class StyledTextStamp : public ::testing::TestWithParam<Case>
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(QFontDatabase::hasFamily(QString::fromLatin1(GetParam().family)))
            << "fonts-dejavu-core is not installed";
    }
};

TEST_P(StyledTextStamp, LooksLikeTheTextFilledOncePerCopy)
{
    const Case& c = GetParam();
    TextStyle style;
    SetStyleFontByName(style, QString::fromLatin1(c.family), c.pixels, c.styleBits);
    SetFormat(style, c.alignment, c.lineAlignment);
    style.topColor = c.top;
    style.bottomColor = c.bottom;
    style.outlineColor = c.outline;
    style.shadowColor = c.shadowColour;
    style.outlineWidth = c.outlineWidth;
    style.shadowOffset = c.shadowOffset;
    const QString text = QString::fromLatin1(c.text);
    float w = 0;
    float h = 0;
    ASSERT_TRUE(MeasureStyledText(style, nullptr, text, w, h));
    // Room for the alignments to move the text, at an odd place; or too small a box.
    const QRect box = c.clipped ? QRect(37, 23, int(w) * 2 / 3, int(h) * 2 / 3)
                                : QRect(37, 23, int(w) + 41, int(h) + 17);
    const QSize canvas(int((box.right() + 60) * c.scale) + 1,
                       int((box.bottom() + 60) * c.scale) + 1);

    const auto render = [&](bool stamped) {
        QImage image(canvas, QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        QPainter painter(&image);
        painter.translate(3.25, 1.5); // the view's origin lies between pixels too
        painter.scale(c.scale, c.scale);
        if (c.clipped)
            painter.setClipRect(QRect(box.x() + 9, 0, box.width(), box.bottom() - 5));
        if (stamped)
            DrawStyledText(box.x(), box.y(), box.width(), box.height(), style, painter, text);
        else
            DrawStyledTextPaths(box.x(), box.y(), box.width(), box.height(), style, painter, text);
        return image;
    };
    const QImage expected = render(false);
    const QImage actual = render(true);
    // Drawn again, from the glyph coverages the first drawing kept.
    EXPECT_TRUE(render(true) == actual);
    const Difference d = Compare(expected, actual);
    ASSERT_GT(d.inked, 100);
    EXPECT_LE(d.maxChannel, c.maxDifference);
    EXPECT_LE(double(d.far) / d.inked, c.farShare) << d.far << " of " << d.inked;
}

// Under a translucent painter or another composition mode each copy blends on its own: the
// shadow shows through a half-transparent fill, as stamping the composed copies would not.
TEST(StyledTextStampRoute, TranslucentOrOtherCompositionDrawsEachCopyOnItsOwn)
{
    TextStyle style;
    SetStyleFontByName(style, QStringLiteral("DejaVu Sans"), 30, FontBold);
    style.topColor = style.bottomColor = 0xFF0000FF;
    style.shadowColor = 0xFFFF0000;
    style.shadowOffset = 2;
    for (const bool translucent : {true, false}) {
        SCOPED_TRACE(translucent);
        const auto render = [&](bool stamped) {
            QImage image(200, 60, QImage::Format_ARGB32_Premultiplied);
            image.fill(translucent ? 0 : 0xFF808080);
            QPainter painter(&image);
            if (translucent)
                painter.setOpacity(0.5);
            else
                painter.setCompositionMode(QPainter::CompositionMode_Multiply);
            if (stamped)
                DrawStyledText(5, 5, 190, 50, style, painter, QStringLiteral("Mixed"));
            else
                DrawStyledTextPaths(5, 5, 190, 50, style, painter, QStringLiteral("Mixed"));
            return image;
        };
        EXPECT_TRUE(render(true) == render(false));
    }
}

TEST(StyledTextStampRoute, KeptGlyphsAreReleasedAndMadeAgainAlike)
{
    TextStyle style;
    SetStyleFontByName(style, QStringLiteral("DejaVu Sans"), 30, 0);
    const auto render = [&] {
        QImage image(220, 60, QImage::Format_ARGB32_Premultiplied);
        image.fill(0);
        QPainter painter(&image);
        painter.scale(0.75, 0.75);
        DrawStyledText(5, 5, 280, 70, style, painter, QStringLiteral("Kept glyphs"));
        return image;
    };
    const QImage first = render();
    EXPECT_GT(GlyphCoverageBytes(), 0u);
    ReleaseGlyphCoverages();
    EXPECT_EQ(GlyphCoverageBytes(), 0u);
    EXPECT_TRUE(render() == first);
}

INSTANTIATE_TEST_SUITE_P(Styles, StyledTextStamp, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             std::string name;
                             for (const char* p = info.param.name; *p; ++p)
                                 if (std::isalnum(static_cast<unsigned char>(*p)))
                                     name += *p;
                             return name;
                         });

} // namespace
