/*
 * Checks the window geometry functions against a fake window system, so the results don't depend
 * on a real desktop. A test fills the fake with windows, sets AppSettings where the result depends
 * on them, calls the function under test and compares rectangles, regions or window ids. Rect
 * values are written as left, top, right, bottom, while QRegion and QRect take x, y, width,
 * height. The order of the ws.add calls matters wherever stacking does: a top-level window added
 * later lies above the earlier ones.
 */
#include "capture/WindowGeometry.h"

#include "capture/Regions.h"
#include "support/FakeWindowSystem.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// The window under test. The child cases give their ancestors the ids 1 and 2, so this one must
// stay clear of those.
constexpr WindowId kWin = 10;

// The resizable flag decides which fixed margins apply: FixLeft to FixBottom for a resizable
// frame, FixDlgLeft to FixDlgBottom for one that is not.
WindowStyle Framed(bool resizable = true)
{
    return {.visible = true, .framed = true, .resizable = resizable};
}

// One row of the capture rectangle table. rect and shadow are compared for failing rows too, where
// both must come back as Rect().
struct RectCase
{
    const char* name;
    // Runs after the common monitors and margins are in place, so a row can add to them or
    // override them.
    std::function<void(FakeWindowSystem&, AppSettings&)> setUp;
    bool ok;
    Rect rect;
    Rect shadow;
};

// Test names in the runner's list stay short.
void PrintTo(const RectCase& c, std::ostream* os)
{
    *os << c.name;
}

class CaptureRectTest : public testing::TestWithParam<RectCase>
{
};

TEST_P(CaptureRectTest, GivesRectangleAndShadowRectangle)
{
    FakeWindowSystem ws;
    // Two monitors side by side share one work area that ends 30 px above their bottom. A
    // maximized window is therefore cut by its monitor and by the work area: on the second monitor
    // that leaves (1920, 0, 3840, 1050).
    ws.setMonitors({{{0, 0, 1920, 1080}, true}, {{1920, 0, 3840, 1080}, false}});
    ws.setVirtualScreen({0, 0, 3840, 1080});
    ws.setWorkArea(Rect(0, 0, 3840, 1050));
    AppSettings settings;
    // The eight margins all differ, so a swapped side or the wrong set shows in the result. A
    // positive margin moves its edge outwards; the negative FixBottom moves the bottom edge
    // inwards.
    settings.FixLeft = 5;
    settings.FixTop = 6;
    settings.FixRight = 7;
    settings.FixBottom = -8;
    settings.FixDlgLeft = 1;
    settings.FixDlgTop = 2;
    settings.FixDlgRight = 3;
    settings.FixDlgBottom = 4;
    GetParam().setUp(ws, settings);
    // Both outputs start with a value other than Rect(), so a failing row proves that the function
    // resets them and does not just leave them alone.
    Rect rect(1, 1, 1, 1);
    Rect shadow(1, 1, 1, 1);
    EXPECT_EQ(GetWindowCaptureRect(ws, settings, kWin, rect, &shadow), GetParam().ok);
    EXPECT_EQ(rect, GetParam().rect);
    EXPECT_EQ(shadow, GetParam().shadow);
    // A call that the fake recorded as misuse fails the row even when both rectangles are right.
    EXPECT_TRUE(ws.misuses().isEmpty()) << ws.misuses().join(QLatin1Char('\n')).toStdString();
}

const Rect kR(100, 100, 500, 400);

INSTANTIATE_TEST_SUITE_P(
    Windows, CaptureRectTest,
    testing::Values(
        RectCase{"plain framed window",
                 [](auto& ws, auto&) { ws.add({.id = kWin, .rect = kR, .style = Framed()}); }, true,
                 kR, kR},
        RectCase{"client-side frame with a compositor",
                 [](auto& ws, auto&) {
                     // With a compositor the frame extents are taken off the window: 100 + 20, 100
                     // + 10, 500 - 30 and 400 - 40 give (120, 110, 470, 360). The shadow rectangle
                     // keeps the full window.
                     ws.setCompositor(true);
                     ws.add({.id = kWin,
                             .rect = kR,
                             .clientFrameExtents = Margins{20, 10, 30, 40},
                             .style = Framed()});
                 },
                 true, Rect(120, 110, 470, 360), kR},
        RectCase{"client-side frame without a compositor",
                 [](auto& ws, auto&) {
                     // The same extents as in the row above, but with no compositor they must not
                     // shrink anything.
                     ws.add({.id = kWin,
                             .rect = kR,
                             .clientFrameExtents = Margins{20, 10, 30, 40},
                             .style = Framed()});
                 },
                 true, kR, kR},
        RectCase{"maximized client-side frame: work area, no shadow",
                 [](auto& ws, auto&) {
                     // Taking off the extents gives (0, 0, 1920, 1080), and the work area then
                     // cuts the bottom to 1050. The shadow rectangle must be cut as well, or the
                     // capture would reach beyond the screen.
                     ws.setCompositor(true);
                     auto style = Framed();
                     style.maximized = true;
                     ws.add({.id = kWin,
                             .rect = {-20, -10, 1950, 1120},
                             .clientFrameExtents = Margins{20, 10, 30, 40},
                             .style = style});
                 },
                 true, Rect(0, 0, 1920, 1050), Rect(0, 0, 1920, 1050)},
        RectCase{"maximized on the second monitor, fixed frame ignored",
                 [](auto& ws, auto& s) {
                     // The window overhangs its monitor by 4 px on each side. Had the fixed
                     // margins been applied after the cut, the left edge would be 1915 and not
                     // 1920.
                     s.FlagsCap = CapFixedFrame;
                     auto style = Framed();
                     style.maximized = true;
                     ws.add({.id = kWin, .rect = {1916, -4, 3844, 1084}, .style = style});
                 },
                 true, Rect(1920, 0, 3840, 1050), Rect(1920, 0, 3840, 1050)},
        RectCase{"own shape: its box, no margins",
                 [](auto& ws, auto& s) {
                     // Fixed frame, compositor and extents are all set here, so a margin applied
                     // by mistake would show. The shape is relative to the window: x 100 + 10 to
                     // 110 + 50, y 100 + 20 to 120 + 60.
                     s.FlagsCap = CapFixedFrame;
                     ws.setCompositor(true);
                     ws.add({.id = kWin,
                             .rect = kR,
                             .clientFrameExtents = Margins{1, 1, 1, 1},
                             .shape = QRegion(10, 20, 50, 60),
                             .style = {.visible = true}});
                 },
                 true, Rect(110, 120, 160, 180), Rect(110, 120, 160, 180)},
        RectCase{
            "own shape of a framed window ignored with a fixed shape",
            [](auto& ws, auto& s) {
                // With CapFixedShape the window's own region no longer counts, so the whole
                // rectangle is captured.
                s.FlagsCap = CapFixedShape;
                ws.add(
                    {.id = kWin, .rect = kR, .shape = QRegion(10, 20, 50, 60), .style = Framed()});
            },
            true, kR, kR},
        RectCase{"fixed frame on a resizable window",
                 [](auto& ws, auto& s) {
                     // 100 - 5, 100 - 6, 500 + 7 and 400 - 8 give (95, 94, 507, 392).
                     s.FlagsCap = CapFixedFrame;
                     ws.add({.id = kWin, .rect = kR, .style = Framed()});
                 },
                 true, Rect(95, 94, 507, 392), Rect(95, 94, 507, 392)},
        RectCase{"fixed frame on a dialog frame",
                 [](auto& ws, auto& s) {
                     // A frame that can't be resized takes the dialog margins: 100 - 1, 100 - 2,
                     // 500 + 3 and 400 + 4.
                     s.FlagsCap = CapFixedFrame;
                     ws.add({.id = kWin, .rect = kR, .style = Framed(false)});
                 },
                 true, Rect(99, 98, 503, 404), Rect(99, 98, 503, 404)},
        RectCase{"fixed frame skips tool windows",
                 [](auto& ws, auto& s) {
                     // Differs from the resizable row only in the toolWindow flag, which alone
                     // must switch the margins off.
                     s.FlagsCap = CapFixedFrame;
                     auto style = Framed();
                     style.toolWindow = true;
                     ws.add({.id = kWin, .rect = kR, .style = style});
                 },
                 true, kR, kR},
        RectCase{"child cut to every visible ancestor's client area",
                 [](auto& ws, auto&) {
                     // Only the client area of this ancestor may cut the child. Its outer
                     // rectangle would let the right edge reach 420, while the client area stops
                     // it at 400.
                     ws.add({.id = 1,
                             .rect = {90, 80, 420, 420},
                             .client = Rect(100, 100, 400, 400),
                             .style = Framed()});
                     // The middle ancestor gives the left edge 150 and the bottom 380, so the
                     // result needs both ancestors and the child's own top of 200.
                     ws.add({.id = 2,
                             .rect = {150, 50, 450, 380},
                             .style = {.visible = true, .child = true},
                             .parent = 1});
                     ws.add({.id = kWin,
                             .rect = {140, 200, 500, 500},
                             .style = {.visible = true, .child = true},
                             .parent = 2});
                 },
                 true, Rect(150, 200, 400, 380), Rect(150, 200, 400, 380)},
        RectCase{"child walk stops at a hidden ancestor",
                 [](auto& ws, auto&) {
                     // If this hidden parent took part in the cut, the child would end at 300 on
                     // the right and at the bottom.
                     ws.add({.id = 1, .rect = {0, 0, 300, 300}, .style = {.visible = false}});
                     ws.add({.id = kWin,
                             .rect = {200, 200, 400, 400},
                             .style = {.visible = true, .child = true},
                             .parent = 1});
                 },
                 true, Rect(200, 200, 400, 400), Rect(200, 200, 400, 400)},
        RectCase{"vanished window",
                 [](auto& ws, auto&) {
                     ws.add({.id = kWin, .rect = kR});
                     ws.remove(kWin);
                 },
                 false, Rect(), Rect()},
        RectCase{"window gone between rectangle and style",
                 [](auto& ws, auto&) {
                     // The window still answers the rectangle query and is gone for the style
                     // query. The rectangle already read must not stay in the outputs.
                     ws.add({.id = kWin, .rect = kR, .style = Framed()});
                     ws.vanishAfter(kWin, 1);
                 },
                 false, Rect(), Rect()}),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so "plain framed
        // window" becomes plain_framed_window. Names must also stay unique after the replacement:
        // two rows that differ only in punctuation would collide.
        std::string name = info.param.name;
        // The cast below keeps a negative char out of std::isalnum, for which such an argument is
        // undefined.
        for (char& c : name)
            if (!std::isalnum(static_cast<unsigned char>(c)))
                c = '_';
        return name;
    });

// Shape cases over a 200 x 100 framed window at (100, 100).
struct ShapeCase
{
    const char* name;
    DWORD flagsCap;
    bool compositor;
    WindowStyle style;
    // No value means the window has no region of its own, which is different from having an empty
    // one.
    std::optional<QRegion> ownShape;
    // In window coordinates at offset (0, 0); the loop moves it by the offset passed to the
    // function.
    QRegion expected;
};

// Shows which source of the shape wins. The fixed shape flags override the window's own region,
// but only for framed windows; without them an own region is used as it is, and a compositor
// rounds framed windows that are neither maximized nor tool windows.
TEST(CreateWindowShapeRgn, FollowsSettingsStyleAndOwnShape)
{
    const QRegion rect(0, 0, 200, 100);
    // The box is one larger than the 200 x 100 window in each direction. The ellipse of 11 x 9
    // matches FixRoundX and FixRoundY set in the loop.
    const QRegion round = RoundRectRegion({0, 0, 201, 101}, 11, 9);
    QRegion topOnly = round;
    // Fills the bottom 9 rows, 91 to 99, which is the height of the ellipse. That makes the lower
    // corners square again and leaves the upper ones round.
    topOnly += QRect(0, 91, 200, 9);
    const QRegion own(5, 5, 20, 20);
    auto maximized = Framed();
    maximized.maximized = true;
    auto tool = Framed();
    tool.toolWindow = true;
    const ShapeCase cases[] = {
        {"plain", 0, false, Framed(), std::nullopt, rect},
        {"compositor rounds framed windows", 0, true, Framed(), std::nullopt, round},
        {"compositor leaves maximized square", 0, true, maximized, std::nullopt, rect},
        {"compositor leaves tool windows square", 0, true, tool, std::nullopt, rect},
        {"compositor leaves unframed square", 0, true, {.visible = true}, std::nullopt, rect},
        {"own shape", 0, true, {.visible = true}, own, own},
        {"fixed shape replaces own", CapFixedShape, true, Framed(), own, rect},
        {"fixed rounded shape", CapFixedShape | CapRoundCorners, false, Framed(), std::nullopt,
         round},
        {"fixed rounded top only", CapFixedShape | CapRoundTopOnly, false, Framed(), std::nullopt,
         topOnly},
        {"fixed rounded but maximized", CapFixedShape | CapRoundCorners, false, maximized,
         std::nullopt, rect},
        {"fixed shape ignores unframed",
         CapFixedShape | CapRoundCorners,
         false,
         {.visible = true},
         own,
         own},
    };
    for (const ShapeCase& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem ws;
        ws.setCompositor(c.compositor);
        // The window's position of (100, 100) must not show up in the result, because the region
        // is relative to the window.
        ws.add({.id = kWin, .rect = {100, 100, 300, 200}, .shape = c.ownShape, .style = c.style});
        AppSettings settings;
        settings.FlagsCap = c.flagsCap;
        settings.FixRoundX = 11;
        settings.FixRoundY = 9;
        // An offset with two different values and signs reveals swapped axes: the plain rectangle
        // has to start at (3, -4).
        EXPECT_EQ(CreateWindowShapeRgn(ws, settings, kWin, 200, 100, 3, -4),
                  c.expected.translated(3, -4));
    }
}

TEST(CreateWindowShapeRgn, NoRoundingWithoutAnEllipse)
{
    FakeWindowSystem ws;
    ws.setCompositor(true);
    ws.add({.id = kWin, .rect = {0, 0, 50, 50}, .style = Framed()});
    AppSettings settings;
    // Zero in one direction is enough to turn rounding off. Otherwise this window would be
    // rounded, as it is framed and a compositor runs.
    settings.FixRoundX = 0;
    EXPECT_EQ(CreateWindowShapeRgn(ws, settings, kWin, 50, 50, 0, 0), QRegion(0, 0, 50, 50));
    // Id 99 was never added. The answer is no value at all, so a caller can tell a missing window
    // from an empty shape.
    EXPECT_EQ(CreateWindowShapeRgn(ws, settings, 99, 50, 50, 0, 0), std::nullopt);
}

// The result is relative to the capture rectangle, or to the box of the window's shape when none
// is given.
TEST(GetWindowShapeInRect, ClipsToTheCaptureRectangle)
{
    FakeWindowSystem ws;
    // The region covers the left half of a 100 x 100 window, so its box is narrower than the
    // window.
    ws.add({.id = kWin,
            .rect = {100, 100, 200, 200},
            .shape = QRegion(0, 0, 50, 100),
            .style = {.visible = true}});
    ws.add({.id = 11, .rect = {100, 100, 200, 200}, .style = Framed()});
    AppSettings settings;
    struct Case
    {
        const char* name;
        WindowId window;
        std::optional<Rect> capture;
        // No value means nothing to draw, while an empty region means that the rectangles only
        // touch.
        std::optional<QRegion> expected;
    };
    // For offsets, a window at (100, 100) in a capture starting at (80, 90) lands at (20, 10). For
    // the limit, the window's right edge is 200: a capture starting at x = 200 gives an empty
    // region, one starting at 201 gives no value.
    const Case cases[] = {
        {"own rectangle", 11, std::nullopt, QRegion(0, 0, 100, 100)},
        {"shape box is the frame of reference", kWin, std::nullopt, QRegion(0, 0, 50, 100)},
        {"capture rectangle offsets", kWin, Rect(80, 90, 400, 400), QRegion(20, 10, 50, 100)},
        {"cut by the capture rectangle", 11, Rect(150, 150, 400, 400), QRegion(0, 0, 50, 50)},
        {"touching edge counts as overlap", 11, Rect(200, 0, 300, 300), QRegion()},
        {"wholly outside", 11, Rect(201, 0, 300, 300), std::nullopt},
        {"missing window", 12, Rect(0, 0, 300, 300), std::nullopt},
    };
    // Added and removed before the loop, so that the last row asks about a window that has existed
    // and is gone.
    ws.add({.id = 12, .rect = {0, 0, 1, 1}});
    ws.remove(12);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetWindowShapeInRect(ws, settings, c.window, c.capture), c.expected);
    }
}

// A stack of windows, top first: 1 (hidden), 2 (skipped class), 3 with children 4 and 5,
// 5 with child 6; 7 at the bottom covering everything.
class FindWindowTest : public testing::Test
{
protected:
    // Windows are added from the bottom up, so 7 comes first and 1 last. Changing the order
    // changes which window the point lookups find.
    void SetUp() override
    {
        ws.add({.id = 7, .rect = {0, 0, 1000, 1000}, .style = Framed()});
        ws.add({.id = 3, .rect = {100, 100, 500, 500}, .style = Framed()});
        ws.add({.id = 4,
                .rect = {120, 120, 200, 200},
                .style = {.visible = true, .child = true},
                .parent = 3});
        ws.add({.id = 5,
                .rect = {300, 300, 450, 450},
                .style = {.visible = true, .child = true},
                .parent = 3});
        ws.add({.id = 6,
                .rect = {310, 310, 350, 350},
                .style = {.visible = true, .child = true},
                .parent = 5});
        // Lies over the strip y 0 to 50. The point (20, 20) is inside it and must still give 7,
        // because windows of this class are skipped.
        ws.add({.id = 2,
                .rect = {0, 0, 1000, 50},
                .style = {.visible = true},
                .windowClass = QStringLiteral("NetUIHWND")});
        // Covers everything from the top of the stack, so any lookup that forgot to test
        // visibility would return 1.
        ws.add({.id = 1, .rect = {0, 0, 1000, 1000}, .style = {.visible = false}});
    }
    FakeWindowSystem ws;
    AppSettings settings;
};

// Picks the topmost eligible window under the point and, with descend set, goes on to the deepest
// child there.
TEST_F(FindWindowTest, FindsTopMostThenDeepestChild)
{
    struct Case
    {
        QPoint point;
        bool descend;
        WindowId excluded;
        WindowId expected;
    };
    // Excluding a window takes its children with it: at (150, 150) without 3 the answer is 7, not
    // the child 4. Excluding the child 6 only falls back to its parent 5. At (250, 250) no child
    // of 3 is hit, so 3 itself is returned.
    const Case cases[] = {
        {{150, 150}, false, NoWindow, 3},
        {{150, 150}, true, NoWindow, 4},
        {{320, 320}, true, NoWindow, 6},
        {{400, 400}, true, NoWindow, 5},
        {{250, 250}, true, NoWindow, 3},
        {{20, 20}, false, NoWindow, 7},
        {{150, 150}, true, 3, 7},
        {{320, 320}, true, 6, 5},
        {{2000, 20}, true, NoWindow, NoWindow},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.point.x() << "," << c.point.y() << " descend "
                                        << c.descend << " excluding " << c.excluded);
        EXPECT_EQ(FindWindowAtPoint(ws, settings, c.point, c.descend, c.excluded), c.expected);
    }
}

// The counter of activate calls matters as much as the return value here, since it shows that the
// refusals happen before the window is asked.
TEST(BringWindowToFront, ActivatesLiveWindowsOnly)
{
    FakeWindowSystem ws;
    ws.add({.id = 1, .rect = {0, 0, 10, 10}});
    ws.add({.id = 2, .rect = {0, 0, 10, 10}, .hung = true});
    ws.add({.id = 3, .rect = {0, 0, 10, 10}});
    ws.remove(3);
    ws.setActive(1);

    EXPECT_TRUE(BringWindowToFront(ws, 1));
    EXPECT_EQ(ws.activateCalls(), 0) << "already in front";
    EXPECT_FALSE(BringWindowToFront(ws, 2));
    EXPECT_FALSE(BringWindowToFront(ws, 3));
    EXPECT_EQ(ws.activateCalls(), 0) << "a hung or vanished window is never asked";
    // Changes the fake's own entry, so the next call differs from the refused one only in this
    // flag.
    ws.window(2).hung = false;
    EXPECT_TRUE(BringWindowToFront(ws, 2));
    EXPECT_EQ(ws.activeWindow(), 2u);
}

TEST(BringWindowToFront, OwnWindowsAreNeitherPingedNorWaitedFor)
{
    FakeWindowSystem ws;
    ws.setOwnProcessId(100);
    // A window of ours could only answer a ping after this call returns, so it looks hung;
    // the fake's hung windows also never become active.
    ws.add({.id = 1, .rect = {0, 0, 10, 10}, .pid = 100, .hung = true});
    // The counterpart from another process: equally hung, but it has to be pinged, and the failed
    // ping must prevent the activation.
    ws.add({.id = 2, .rect = {0, 0, 10, 10}, .pid = 200, .hung = true});

    EXPECT_TRUE(BringWindowToFront(ws, 1));
    EXPECT_EQ(ws.pingCalls(), 0);
    EXPECT_EQ(ws.activateCalls(), 1) << "asked, then left to the window manager";
    EXPECT_FALSE(BringWindowToFront(ws, 2)) << "another program's hung window";
    EXPECT_EQ(ws.pingCalls(), 1);
    EXPECT_EQ(ws.activateCalls(), 1);
}

// The wanted window is added first and so lies at the bottom. The search has to reject 7 down to
// 2, each unsuitable for its own reason, before it reaches 1.
TEST(ActivateOtherAppWindow, SkipsOwnToolHiddenAndMinimizedWindows)
{
    FakeWindowSystem ws;
    ws.setOwnProcessId(100);
    auto toolStyle = Framed();
    toolStyle.toolWindow = true;
    auto minimized = Framed();
    minimized.minimized = true;
    ws.add({.id = 1, .rect = {0, 0, 50, 50}, .style = Framed(), .pid = 200}); // the answer
    ws.add({.id = 2, .rect = {0, 0, 50, 50}, .style = toolStyle, .pid = 300});
    ws.add({.id = 3, .rect = {0, 0, 50, 50}, .style = toolStyle, .owner = 2, .pid = 300});
    // An empty rectangle alone rules this window out; its style and process would qualify.
    ws.add({.id = 4, .rect = {0, 0, 0, 0}, .style = Framed(), .pid = 300});
    ws.add({.id = 5, .rect = {0, 0, 50, 50}, .style = minimized, .pid = 300});
    ws.add({.id = 6, .rect = {0, 0, 50, 50}, .style = {.visible = false}, .pid = 300});
    // On top of the stack, but it carries the own process id set above.
    ws.add({.id = 7, .rect = {0, 0, 50, 50}, .style = Framed(), .pid = 100});

    EXPECT_TRUE(ActivateOtherAppWindow(ws));
    EXPECT_EQ(ws.activeWindow(), 1u);

    // A dialog owned by a tool window still counts as an application window.
    ws.add({.id = 8,
            .rect = {0, 0, 50, 50},
            .style = Framed(),
            .type = WindowType::Dialog,
            .owner = 2,
            .pid = 300});
    EXPECT_TRUE(IsOtherAppWindow(ws, 8));
    // Has the same owner as the dialog but is a tool window itself, so the window's own style
    // decides and not its owner's.
    EXPECT_FALSE(IsOtherAppWindow(ws, 3));
    EXPECT_TRUE(ws.misuses().isEmpty());
}

// Following the owners from 3 leads over 2 to 1, and a window without an owner is its own root.
TEST(RootOwner, FollowsOwnersAndSurvivesCycles)
{
    FakeWindowSystem ws;
    ws.add({.id = 1, .rect = {0, 0, 1, 1}});
    ws.add({.id = 2, .rect = {0, 0, 1, 1}, .owner = 1});
    ws.add({.id = 3, .rect = {0, 0, 1, 1}, .owner = 2});
    ws.add({.id = 4, .rect = {0, 0, 1, 1}, .owner = 5});
    ws.add({.id = 5, .rect = {0, 0, 1, 1}, .owner = 4});
    EXPECT_EQ(RootOwner(ws, 3), 1u);
    EXPECT_EQ(RootOwner(ws, 1), 1u);
    // 4 and 5 own each other, so there is no right answer. What counts is that the walk ends and
    // returns a member of the cycle.
    const WindowId cyclic = RootOwner(ws, 4);
    EXPECT_TRUE(cyclic == 4 || cyclic == 5);
}

} // namespace
