/*
 * Checks the countdown number shown over the screen: where it is placed, how its text becomes a
 * picture with transparency, and how the window that carries it shows and hides. The window draws
 * its text into an image, takes the image's size and keeps a state of shown or hidden.
 */
#include "frame/OsdWnd.h"

#include <gtest/gtest.h>

namespace {

TEST(OsdPosition, OptionBitsPlaceTheNumber)
{
    const Rect work(0, 0, 1920, 1040);
    // The number is 100 x 50. The sides keep a margin of 40, the top and bottom none. No bits mean
    // left and bottom; bit 13 centres across, (1920 - 100) / 2 = 910, and bit 15 centres down,
    // (1040 - 50) / 2 = 495.
    const std::tuple<unsigned, QPoint> cases[] = {
        {COsdWnd::kOptions, QPoint(1920 - 100 - 40, 1040 - 50)}, // right, bottom
        {0, QPoint(40, 990)},
        {1u << 13, QPoint(910, 990)},
        {(1u << 12) | (1u << 14), QPoint(1780, 0)},
        {1u << 15, QPoint(40, 495)},
    };
    for (const auto& [options, expected] : cases) {
        SCOPED_TRACE(options);
        EXPECT_EQ(OsdPosition(work, 100, 50, options), expected);
    }
    // Positions count from the edges of the work area, not from zero: 900 - 100 - 40 = 760 and 630
    // - 50 = 580.
    EXPECT_EQ(OsdPosition(Rect(100, 30, 900, 630), 100, 50, COsdWnd::kOptions), QPoint(760, 580));
}

TEST(RenderCountdownText, TransparentAroundOpaqueGlyphs)
{
    const QImage image = RenderCountdownText(QStringLiteral("3"));
    ASSERT_FALSE(image.isNull());
    EXPECT_GT(image.height(), 182); // the line of a 182-pixel font plus the effects
    EXPECT_EQ(qAlpha(image.pixel(0, 0)), 0);
    int opaque = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            opaque += qAlpha(image.pixel(x, y)) == 255;
    EXPECT_GT(opaque, 500);
    EXPECT_TRUE(RenderCountdownText(QString()).isNull());
}

TEST(COsdWnd, ShowsWithoutFocusAndHidesOnRequest)
{
    // The callback tells whether a compositor runs. With false, the window has to be cut to shape
    // by a mask.
    COsdWnd osd([] { return false; });
    EXPECT_EQ(osd.state(), COsdWnd::Hidden);
    osd.HideOsd(); // nothing to hide
    EXPECT_EQ(osd.state(), COsdWnd::Hidden);

    osd.ShowOsdText(QStringLiteral("5"));
    EXPECT_EQ(osd.state(), COsdWnd::Shown);
    EXPECT_TRUE(osd.isVisible());
    EXPECT_EQ(osd.text(), QStringLiteral("5"));
    EXPECT_EQ(osd.size(), osd.image().size());
    EXPECT_TRUE(osd.windowFlags() & Qt::WindowTransparentForInput);
    EXPECT_TRUE(osd.windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_FALSE(osd.mask().isEmpty()); // no compositor: a shaped window

    osd.HideOsd();
    EXPECT_EQ(osd.state(), COsdWnd::Hidden);
    EXPECT_FALSE(osd.isVisible());

    // A text that cannot be drawn takes the last number away instead of counting as shown.
    osd.ShowOsdText(QStringLiteral("4"));
    osd.ShowOsdText(QString());
    EXPECT_EQ(osd.state(), COsdWnd::Hidden);
    EXPECT_FALSE(osd.isVisible());
}

} // namespace
