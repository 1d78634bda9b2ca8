/*
 * Checks how the main window gets its size and place: integer scaling with rounding, sizes worked
 * out from dialog units, the start rectangle chosen from a remembered one, and the correction that
 * brings a decorated frame into a monitor's work area. Screens, work areas and decorations are
 * passed in as arguments, so the placement cases need no real monitor. Rectangles are written
 * left, top, right, bottom; a width is right minus left.
 */
#include "frame/FrameGeometry.h"

#include <QFont>

#include <gtest/gtest.h>

namespace {

TEST(MulDiv, RoundsHalvesAwayFromZero)
{
    // The sign of the exact quotient sets the direction: 3*1/-2 = -1.5 goes to -2. A divisor of
    // zero yields -1.
    const std::tuple<int, int, int, int> cases[] = {
        {352, 7, 4, 616}, {454, 7, 4, 795}, // 794.5 -> 795
        {1, 1, 2, 1},     {-1, 1, 2, -1},   {3, 1, -2, -2}, {5, 0, 3, 0}, {7, 1, 0, -1},
    };
    for (const auto& [a, b, c, expected] : cases) {
        SCOPED_TRACE(testing::Message() << a << "*" << b << "/" << c);
        EXPECT_EQ(MulDiv(a, b, c), expected);
    }
}

TEST(FrameSizes, FromDialogUnits)
{
    // Widths count in quarters of x and heights in eighths of y, hence the different divisors
    // below.
    const FrameSizes sizes = FrameSizesFor(DialogUnits{7, 15});
    EXPECT_EQ(sizes.minimum, QSize(616, 495));   // 352*7/4, 264*15/8
    EXPECT_EQ(sizes.preferred, QSize(795, 623)); // 454*7/4 = 794.5, 332*15/8 = 622.5
}

// Compares the two sizes with each other instead of with fixed pixels, because the metrics depend
// on the font the machine really finds.
TEST(FrameSizes, DialogUnitsGrowWithTheFont)
{
    QFont small(QStringLiteral("DejaVu Sans"));
    small.setPixelSize(10);
    QFont large = small;
    large.setPixelSize(20);
    const DialogUnits a = DialogUnitsOf(small);
    const DialogUnits b = DialogUnitsOf(large);
    EXPECT_GT(a.x, 0);
    EXPECT_GT(b.x, a.x);
    EXPECT_GT(b.y, a.y);
}

struct RectCase
{
    const char* name;
    bool remember;
    Rect remembered;
    Rect expected;
};

TEST(InitialFrameRect, RememberedOrCentred)
{
    const FrameSizes sizes{QSize(600, 500), QSize(800, 620)};
    const Rect screens(0, 0, 3840, 1080); // two monitors side by side
    const std::vector<Rect> work{Rect(0, 0, 1920, 1040), Rect(1920, 0, 3840, 1040)};
    // Centring uses the first work area: (1920 - 800) / 2 = 560 and (1040 - 620) / 2 = 210. A
    // remembered rectangle outside the screens still lends its size, 700 x 600, but one below the
    // minimum is dropped whole: 390 is less than 500. Under the panel, 1070 passes 1040 by 30, so
    // both edges move up by 30.
    const RectCase cases[] = {
        {"first start: default size centred", true, Rect(), Rect(560, 210, 1360, 830)},
        {"remembered inside the screens", true, Rect(2000, 100, 2700, 700),
         Rect(2000, 100, 2700, 700)},
        {"monitor gone: centred with its size", true, Rect(-1600, 0, -900, 600),
         Rect(610, 220, 1310, 820)},
        {"crossing the edge counts as outside", true, Rect(3500, 0, 4200, 600),
         Rect(610, 220, 1310, 820)},
        {"smaller than the minimum: ignored", true, Rect(10, 10, 610, 400),
         Rect(560, 210, 1360, 830)},
        {"remembering off", false, Rect(2000, 100, 2700, 700), Rect(560, 210, 1360, 830)},
        {"under the panel: moved up into the work area", true, Rect(100, 560, 800, 1070),
         Rect(100, 530, 800, 1040)},
        {"as large as the screen: shrunk to the work area", true, Rect(0, 0, 1920, 1080),
         Rect(0, 0, 1920, 1040)},
        {"across two monitors: onto the one holding its centre", true, Rect(1700, 100, 2400, 700),
         Rect(1920, 100, 2620, 700)},
    };
    for (const RectCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InitialFrameRect(sizes, c.remember, c.remembered, screens, work), c.expected);
    }
}

TEST(InitialFrameRect, SmallWorkAreaGetsTheMinimumSize)
{
    const FrameSizes sizes{QSize(600, 500), QSize(800, 620)};
    const Rect work(0, 30, 1024, 630); // 600 high: lower than the default
    // The width of 800 would fit into 1024, yet both dimensions fall back to the minimum: left
    // (1024 - 600) / 2 = 212, top 30 + (600 - 500) / 2 = 80.
    EXPECT_EQ(InitialFrameRect(sizes, false, Rect(), Rect(0, 0, 1024, 630), {work}),
              Rect(212, 80, 812, 580));
}

// A window remembered at 1x, started at 2x: Qt's coordinates halve, the screen is 960 x 540.
TEST(InitialFrameRect, RememberedLargerThanAScaledScreenFitsIt)
{
    const FrameSizes sizes{QSize(300, 250), QSize(400, 310)};
    const Rect screen(0, 0, 960, 540);
    const Rect work(0, 14, 960, 540);
    // The area is 540 - 14 = 526 high, so the height of 620 is cut to that while the width of 800
    // stays.
    EXPECT_EQ(InitialFrameRect(sizes, true, Rect(500, 300, 1300, 920), screen, {work}),
              Rect(80, 14, 880, 540))
        << "off the screen: centred, no larger than the area";
    EXPECT_EQ(InitialFrameRect(sizes, true, Rect(0, 0, 960, 540), screen, {work}),
              Rect(0, 14, 960, 540))
        << "the whole screen: below the panel";
}

// openbox's decorations: a border of 1, a title of 20 (10 at 2x), a handle of 5 (3 at 2x).
TEST(FitFrameInWorkArea, DecorationsComeInsideTheAreaOfTheirMonitor)
{
    const std::vector<Rect> one{Rect(0, 0, 960, 540)};
    const std::vector<Rect> panel{Rect(0, 24, 1920, 1080)};
    const std::vector<Rect> two{Rect(0, 0, 1920, 1080), Rect(1920, 0, 3200, 1024)};
    // The gaps between client and frame are the decorations, and they keep their size when the
    // frame is moved or shrunk. In the first case they are 10 above and 3 below, so a frame fitted
    // to 0..540 leaves the client 10..537.
    const struct
    {
        const char* name;
        Rect client;
        Rect frame;
        std::vector<Rect> areas;
        Rect fitted;
    } cases[] = {
        {"as high as a 2x screen: the title was above it", Rect(82, 0, 877, 540),
         Rect(81, -10, 878, 543), one, Rect(82, 10, 877, 537)},
        {"inside already", Rect(100, 100, 500, 400), Rect(99, 80, 501, 405), one,
         Rect(100, 100, 500, 400)},
        {"under a top panel", Rect(11, 20, 809, 595), Rect(10, 0, 810, 600), panel,
         Rect(11, 44, 809, 619)},
        {"past the right edge of the second monitor", Rect(2901, 120, 3299, 495),
         Rect(2900, 100, 3300, 500), two, Rect(2801, 120, 3199, 495)},
        {"wider than every monitor: the one that holds its centre", Rect(1, 20, 3999, 995),
         Rect(0, 0, 4000, 1000), two, Rect(1921, 20, 3199, 995)},
        {"no work area known",
         Rect(5, -20, 105, 80),
         Rect(4, -40, 106, 85),
         {},
         Rect(5, -20, 105, 80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FitFrameInWorkArea(c.client, c.frame, c.areas), c.fitted);
    }
}

} // namespace
