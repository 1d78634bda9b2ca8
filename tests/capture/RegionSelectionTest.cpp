/*
 * Drives RegionSelection with scripted user actions on a fake window system and checks the
 * outcome, overlay, stored settings and resulting capture. A test constructs a selection, calls
 * Begin, feeds it moves, presses and commands, mostly through Play, and after a Done outcome lets
 * FillCapture cut the chosen area out of a frozen picture. The base fixture holds the monitor,
 * settings and capture that the table cases share, so a case sets the settings it depends on. The
 * derived fixture adds windows for picking whole objects, and a scripted locator plays the part of
 * toolkit controls. Shape, helper and magnifier functions are called directly.
 */
#include "capture/RegionSelection.h"

#include "capture/Capture.h"
#include "support/FakeWindowSystem.h"

#include <QPainter>

#include <gtest/gtest.h>

namespace {

// One user action on the selection.
struct Step
{
    enum Kind
    {
        Move,
        Press,
        Release,
        Middle,
        Cmd,
    } kind;
    QPoint p{};
    // One flag serves two meanings: Play passes it as the second argument of Move, Press and
    // Release alike, and ignores it for Middle and Cmd.
    bool adding = false; // Ctrl or Shift; Alt for Move
    int command = 0;
};

Step MoveTo(int x, int y, bool alt = false)
{
    return {Step::Move, {x, y}, alt};
}
Step PressAt(int x, int y, bool adding = false)
{
    return {Step::Press, {x, y}, adding};
}
Step ReleaseAt(int x, int y, bool adding = false)
{
    return {Step::Release, {x, y}, adding};
}
Step MiddleAt(int x, int y)
{
    return {Step::Middle, {x, y}};
}
Step Key(int command)
{
    return {Step::Cmd, {}, false, command};
}

// Feeds the steps in order and stops at the first outcome other than Continue, so steps listed
// after a Done or Cancelled are not run. The result is the outcome of the last step that ran, or
// Continue for an empty list. The caller must have called Begin already.
SelectionOutcome Play(RegionSelection& s, const std::vector<Step>& steps)
{
    SelectionOutcome outcome = SelectionOutcome::Continue;
    for (const Step& step : steps) {
        switch (step.kind) {
        case Step::Move:
            outcome = s.Move(step.p, step.adding);
            break;
        case Step::Press:
            outcome = s.Press(step.p, step.adding);
            break;
        case Step::Release:
            outcome = s.Release(step.p, step.adding);
            break;
        case Step::Middle:
            outcome = s.MiddlePress(step.p);
            break;
        case Step::Cmd:
            outcome = s.Command(step.command);
            break;
        }
        // This test stands outside the switch because a break in there would leave just the
        // switch, not the loop.
        if (outcome != SelectionOutcome::Continue)
            break;
    }
    return outcome;
}

// A frozen screen whose every pixel tells its position: R = x, G = y (mod 256), B = x / 256.
QImage PositionPicture(int width, int height)
{
    // At x = 300, y = 260 the pixel is R = 44, G = 4, B = 1: the blue part counts the full
    // 256-pixel steps that the red part loses.
    QImage picture(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            picture.setPixel(x, y, qRgb(x % 256, y % 256, x / 256));
    return picture;
}

// Base for the region tests: one monitor of 1920 x 1080 at the origin, with picking of controls
// switched on. The capture is built from references to ws and settings, so it must stay declared
// after both. GoogleTest builds a new fixture for each test, so changed settings last through one
// test's cases but do not reach the next test.
class RegionSelectionTest : public testing::Test
{
protected:
    RegionSelectionTest()
    {
        ws.setMonitors({{{0, 0, 1920, 1080}, true}});
        settings.RcFlags = RcPickControls;
    }
    FakeWindowSystem ws;
    AppSettings settings;
    CCapture capture{ws, settings};
};

TEST_F(RegionSelectionTest, RegionGesturesGiveTheirAreaAndShape)
{
    // A scenario with its expected end. The area is in screen coordinates, while shapeRegion is
    // relative to the area's top-left corner; an empty shapeRegion means that the capture must
    // carry no shape at all.
    struct Case
    {
        const char* name;
        DWORD shape;
        std::vector<Step> steps;
        SelectionOutcome outcome;
        QRect area; // empty: no capture
        QRegion shapeRegion;
    };
    // The two Ctrl+drags seen from the corner of their union at (10, 10). The first runs from 10
    // to 50, both ends included, which gives 41 pixels; the second starts at 200 - 10 = 190 and
    // measures 260 - 200 + 1 = 61 by 240 - 200 + 1 = 41.
    const QRegion twoBoxes = QRegion(0, 0, 41, 41) + QRegion(190, 190, 61, 41);
    // Both end pixels belong to an area, hence 500 - 100 + 1 = 401 wide for the first drag. The
    // keyboard case goes 10 right and 1 down from (10, 10), giving 11 x 2. At the screen's edge
    // the columns 1900 to 1919 and the rows 1070 to 1079 remain, giving 20 x 10.
    const Case cases[] = {
        {"press, drag, release",
         ShapeRectangle,
         {MoveTo(500, 400), PressAt(500, 400), MoveTo(300, 250), ReleaseAt(100, 100)},
         SelectionOutcome::Done,
         QRect(100, 100, 401, 301),
         {}},
        {"click, move, click",
         ShapeRectangle,
         {MoveTo(500, 400), PressAt(500, 400), ReleaseAt(500, 400), MoveTo(100, 100),
          PressAt(100, 100)},
         SelectionOutcome::Done,
         QRect(100, 100, 401, 301),
         {}},
        {"a release within two pixels of the anchor keeps the shape open",
         ShapeRectangle,
         {MoveTo(500, 400), PressAt(500, 400), MoveTo(502, 398), ReleaseAt(502, 398)},
         SelectionOutcome::Continue,
         {},
         {}},
        {"Ctrl+drag twice, then a click inside one: their union",
         ShapeRectangle,
         {MoveTo(10, 10), PressAt(10, 10, true), ReleaseAt(50, 50, true), MoveTo(200, 200),
          PressAt(200, 200, true), ReleaseAt(260, 240, true), MoveTo(30, 30), PressAt(30, 30)},
         SelectionOutcome::Done,
         QRect(10, 10, 251, 231),
         twoBoxes},
        {"Enter inside the union finishes",
         ShapeRectangle,
         {MoveTo(10, 10), PressAt(10, 10, true), ReleaseAt(50, 50, true), MoveTo(200, 200),
          PressAt(200, 200, true), ReleaseAt(260, 240, true), MoveTo(30, 30), Key(selcmd::Enter)},
         SelectionOutcome::Done,
         QRect(10, 10, 251, 231),
         twoBoxes},
        {"the middle button drops the shape; Enter on the crosshair does nothing",
         ShapeRectangle,
         {MoveTo(10, 10), PressAt(10, 10), MoveTo(80, 80), MiddleAt(80, 80), Key(selcmd::Enter)},
         SelectionOutcome::Continue,
         {},
         {}},
        {"Delete after adding empties the selection",
         ShapeRectangle,
         {MoveTo(10, 10), PressAt(10, 10, true), ReleaseAt(50, 50, true), MoveTo(60, 60),
          Key(selcmd::Delete), PressAt(30, 30)},
         SelectionOutcome::Continue,
         {},
         {}},
        {"Esc cancels whatever is drawn",
         ShapeRectangle,
         {MoveTo(10, 10), PressAt(10, 10), MoveTo(80, 80), Key(selcmd::Escape)},
         SelectionOutcome::Cancelled,
         {},
         {}},
        {"keyboard only: arrows and Enter twice",
         ShapeRectangle,
         {MoveTo(10, 10), Key(selcmd::Enter), Key(selcmd::CtrlRight), Key(selcmd::Down),
          Key(selcmd::Enter)},
         SelectionOutcome::Done,
         QRect(10, 10, 11, 2),
         {}},
        {"a shape off the screen's edge is cut to the screen",
         ShapeRectangle,
         {MoveTo(1900, 1070), PressAt(1900, 1070), ReleaseAt(1950, 1100)},
         SelectionOutcome::Done,
         QRect(1900, 1070, 20, 10),
         {}},
    };
    const QImage frozen = PositionPicture(1920, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Replaces just the shape bits and keeps the other flags, since the same settings object
        // runs through the whole table.
        settings.RcFlags = (settings.RcFlags & ~DWORD(RcShapeMask)) | c.shape;
        // The third argument picks the mode: false here for drawing a region, true in the object
        // tests further down. The last one is the screen rectangle that areas are cut to.
        RegionSelection s(ws, settings, false, {0, 0, 1920, 1080});
        s.Begin({0, 0});
        EXPECT_EQ(Play(s, c.steps), c.outcome);
        if (c.outcome != SelectionOutcome::Done)
            continue;
        s.FillCapture(capture, frozen, {});
        // An ASSERT leaves the test on failure, so the image is not read below when the capture's
        // validity is not as expected.
        ASSERT_EQ(capture.IsValid(), !c.area.isEmpty());
        if (c.area.isEmpty())
            continue;
        EXPECT_EQ(capture.image.width(), c.area.width());
        EXPECT_EQ(capture.image.height(), c.area.height());
        // The first captured pixel shows where the copy began. For the area at (1900, 1070) it
        // must have red 1900 % 256 = 108 and green 1070 % 256 = 46; a copy shifted by one pixel
        // would change these values.
        const QColor first = capture.image.handle().pixelColor(0, 0);
        EXPECT_EQ(first.red(), c.area.left() % 256);
        EXPECT_EQ(first.green(), c.area.top() % 256);
        // A single rectangle leaves the shape unset; the two unions must set it, because the
        // pixels between their boxes lie inside the image but outside the selection.
        EXPECT_EQ(capture.shape.has_value(), !c.shapeRegion.isEmpty());
        if (capture.shape) {
            EXPECT_EQ(*capture.shape, c.shapeRegion);
        }
        EXPECT_EQ(capture.title, QStringLiteral("Region"));
    }
}

TEST_F(RegionSelectionTest, DoneStoresEndAndSizeAndCancelStoresNothing)
{
    // Four different small values that no gesture below produces, so an unwanted write by the
    // cancelled selection would show.
    settings.RcPosX = 7;
    settings.RcPosY = 8;
    settings.RcSizeX = 9;
    settings.RcSizeY = 10;
    const QImage frozen = PositionPicture(1920, 1080);
    {
        // The block ends the cancelled selection before the second one is built on the same
        // settings. Packing the four numbers into a QRect lets one comparison cover them all.
        RegionSelection s(ws, settings, false, {0, 0, 1920, 1080});
        s.Begin({0, 0});
        Play(s, {MoveTo(500, 400), PressAt(500, 400), MoveTo(90, 90), Key(selcmd::Escape)});
        EXPECT_EQ(QRect(settings.RcPosX, settings.RcPosY, settings.RcSizeX, settings.RcSizeY),
                  QRect(7, 8, 9, 10));
    }
    RegionSelection s(ws, settings, false, {0, 0, 1920, 1080});
    s.Begin({0, 0});
    ASSERT_EQ(Play(s, {MoveTo(500, 400), PressAt(500, 400), ReleaseAt(100, 100)}),
              SelectionOutcome::Done);
    s.FillCapture(capture, frozen, {});
    // The stored size is signed: end minus anchor, so 100 - 500 = -400 and 100 - 400 = -300 for a
    // drag up and to the left. The stored position is the end point, not the top-left corner, and
    // position minus size gives the anchor (500, 400) back.
    EXPECT_EQ(settings.RcSizeX, -400);
    EXPECT_EQ(settings.RcSizeY, -300);
    EXPECT_EQ(settings.RcPosX, 100);
    EXPECT_EQ(settings.RcPosY, 100);
}

TEST_F(RegionSelectionTest, FixedSizeAndRestoredPosition)
{
    // The stored position is what an earlier selection left in the settings; pointerGoesTo is what
    // Begin must return for it. A position that cannot be used gives the centre of the monitor,
    // 1920 / 2 = 960 and 1080 / 2 = 540.
    struct Case
    {
        const char* name;
        QPoint stored;
        QPoint pointerGoesTo;
    };
    const Case cases[] = {
        {"remembered position on the screen", {700, 500}, {700, 500}},
        {"remembered position off today's screen: the primary's centre", {2500, 500}, {960, 540}},
        {"negative position: the centre", {-1, 5}, {960, 540}},
    };
    const QImage frozen = PositionPicture(1920, 1080);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The settings are written anew for each case, because a finished selection stores its own
        // end point and size in them and would otherwise feed the next case.
        settings.RcFlags = RcFixedSize | RcRestorePosition;
        settings.RcPosX = c.stored.x();
        settings.RcPosY = c.stored.y();
        settings.RcSizeX = 320;
        settings.RcSizeY = 240;
        RegionSelection s(ws, settings, false, {0, 0, 1920, 1080});
        // Begin receives the pointer's current place and returns where it should go. With a
        // position to restore, the (3, 3) passed in has no influence on the result.
        EXPECT_EQ(s.Begin({3, 3}), c.pointerGoesTo);
        EXPECT_EQ(s.state(), SelectionState::FixedWaiting);
        // The frame follows the pointer by its bottom-right corner.
        ASSERT_EQ(Play(s, {MoveTo(c.pointerGoesTo.x(), c.pointerGoesTo.y()),
                           MoveTo(c.pointerGoesTo.x() + 5, c.pointerGoesTo.y() + 6)}),
                  SelectionOutcome::Continue);
        // With a fixed size the anchor is derived from the pointer: for the first case (705, 506)
        // - (320, 240) = (385, 266).
        EXPECT_EQ(s.anchor(), c.pointerGoesTo + QPoint(5, 6) - QPoint(320, 240));
        ASSERT_EQ(s.Press(s.lastPoint(), false), SelectionOutcome::Done);
        s.FillCapture(capture, frozen, {});
        // The stored size is the distance between the two corners, and both corner pixels are
        // captured, so 320 x 240 yields an image of 321 x 241.
        EXPECT_EQ(capture.image.width(), 321);
        EXPECT_EQ(capture.image.height(), 241);
    }
    // Delete turns fixed size off and brings the crosshair back.
    settings.RcFlags = RcFixedSize;
    RegionSelection s(ws, settings, false, {0, 0, 1920, 1080});
    s.Begin({400, 400});
    Play(s, {MoveTo(400, 400), Key(selcmd::Delete)});
    EXPECT_EQ(settings.RcFlags & RcFixedSize, 0u);
    EXPECT_EQ(s.state(), SelectionState::Crosshair);
    // A stored size larger than the screen is cut to it and stored back.
    settings.RcFlags = RcFixedSize;
    // The sign holds the direction of the drag and must survive the cut: -5000 becomes -1920, not
    // 1920. The value is already corrected in the settings when Begin returns, without a press.
    settings.RcSizeX = -5000;
    RegionSelection big(ws, settings, false, {0, 0, 1920, 1080});
    big.Begin({10, 10});
    EXPECT_EQ(settings.RcSizeX, -1920);
}

TEST_F(RegionSelectionTest, ArrowKeysMoveThePointerWithinTheScreen)
{
    // Arrow keys do not move the pointer themselves; the selection leaves a request that its owner
    // collects with TakePointerRequest. The pointer field is the last request expected from the
    // steps, and anchor is compared only if a shape is being drawn at the end.
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        std::optional<QPoint> pointer; // none: it does not move
        QPoint anchor;
    };
    using namespace selcmd;
    // Plain arrows step by 1 and Ctrl by 10, then the result is limited: 4 - 10 becomes 0, and
    // 1915 + 10 becomes 1920, the width itself and not the last column 1919. With Alt the anchor
    // takes the same step as the pointer; if the frame already touches the edge, neither moves. In
    // the Alt+drag case the pointer went by (10, 5), so the anchor goes from (10, 10) to (20, 15),
    // and no request is needed.
    const Case cases[] = {
        {"Ctrl+Left at x = 4 goes to 0", {MoveTo(4, 50), Key(CtrlLeft)}, QPoint(0, 50), {}},
        {"Left at x = 0 does nothing", {MoveTo(0, 50), Key(Left)}, std::nullopt, {}},
        {"Right stops at the width", {MoveTo(1915, 5), Key(CtrlRight)}, QPoint(1920, 5), {}},
        {"Down by one", {MoveTo(10, 10), Key(Down)}, QPoint(10, 11), {}},
        {"Alt+Right moves the whole frame by one",
         {MoveTo(10, 10), PressAt(10, 10), MoveTo(50, 40), Key(AltRight)},
         QPoint(51, 40),
         {11, 10}},
        {"Ctrl+Alt+Right by ten",
         {MoveTo(10, 10), PressAt(10, 10), MoveTo(50, 40), Key(CtrlAltRight)},
         QPoint(60, 40),
         {20, 10}},
        {"Alt+Left at the edge does nothing",
         {MoveTo(0, 10), PressAt(0, 10), MoveTo(50, 40), Key(AltLeft)},
         std::nullopt,
         {0, 10}},
        {"Alt+arrows need a shape", {MoveTo(10, 10), Key(AltRight)}, std::nullopt, {}},
        {"Alt held while dragging moves the frame",
         {MoveTo(10, 10), PressAt(10, 10), MoveTo(50, 40), MoveTo(60, 45, true)},
         std::nullopt,
         {20, 15}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionSelection s(ws, settings, false, {0, 0, 1920, 1080});
        s.Begin({0, 0});
        std::optional<QPoint> request;
        // Steps are played one at a time so that a request can be collected right after the step
        // that made it. A step without a request leaves the earlier one in place.
        for (const Step& step : c.steps) {
            Play(s, {step});
            if (auto r = s.TakePointerRequest())
                request = r;
        }
        EXPECT_EQ(request, c.pointer);
        if (s.state() == SelectionState::Drawing) {
            EXPECT_EQ(s.anchor(), c.anchor);
        }
    }
}

TEST_F(RegionSelectionTest, ShapesFollowTheCornerRule)
{
    // The side of the corner ellipse follows from the width and height of the shape; even a single
    // pixel must give 1 and not 0.
    EXPECT_EQ(RoundCornerSide(90, 30), 10);
    EXPECT_EQ(RoundCornerSide(1, 1), 1);
    struct Case
    {
        const char* name;
        DWORD shape;
        QPoint a, b;
        bool cornerIn;
        QRect box;
    };
    // The corners a and b may come in either order, as the rounded rectangle shows, and both are
    // included: 10 to 99 is 90 pixels, 10 to 39 is 30. In the last case the columns 0 to 20 remain
    // after the cut, 21 in all.
    const Case cases[] = {
        {"rectangle", ShapeRectangle, {10, 10}, {99, 39}, true, QRect(10, 10, 90, 30)},
        {"rounded rectangle", ShapeRoundRect, {99, 39}, {10, 10}, false, QRect(10, 10, 90, 30)},
        {"ellipse", ShapeEllipse, {10, 10}, {99, 39}, false, QRect(10, 10, 90, 30)},
        {"other shape values act as the rectangle",
         7,
         {10, 10},
         {99, 39},
         true,
         QRect(10, 10, 90, 30)},
        {"cut to the screen", ShapeRectangle, {-5, -5}, {20, 20}, true, QRect(0, 0, 21, 21)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QRegion r = ShapeRegion(c.a, c.b, c.shape, 1920, 1080);
        EXPECT_EQ(r.boundingRect(), c.box);
        // The bounding box is the same for all three shapes, so the top-left pixel is what tells a
        // rectangle from a rounded one or an ellipse.
        EXPECT_EQ(r.contains(c.box.topLeft()), c.cornerIn);
        EXPECT_TRUE(r.contains(c.box.center()));
    }
    // The rounded corner's ellipse is 10 x 10: the corner pixel row starts a few pixels in.
    const QRegion rounded = ShapeRegion({10, 10}, {99, 39}, ShapeRoundRect, 1920, 1080);
    // The corner ellipse has radius 5 around (15, 15). Pixel (11, 10) has its centre 3.5 left and
    // 4.5 above, and 12.25 + 20.25 = 32.5 exceeds 25, so it is outside. Pixels (15, 10) and (10,
    // 15) lie where the straight edges begin.
    EXPECT_FALSE(rounded.contains(QPoint(11, 10)));
    EXPECT_TRUE(rounded.contains(QPoint(15, 10)));
    EXPECT_TRUE(rounded.contains(QPoint(10, 15)));
}

TEST_F(RegionSelectionTest, OverlayShowsTheCrosshairThenTheShapeAndRepaintsOnlyChanges)
{
    RegionSelection s(ws, settings, false, {0, 0, 1920, 1080});
    s.Begin({0, 0});
    EXPECT_EQ(s.penWidth(), 3); // a wide primary screen
    s.Move({100, 200});
    const SelectionOverlay cross = s.Overlay();
    // A line three pixels wide is centred on the pointer: rows 199 to 201 for y = 200 and columns
    // 99 to 101 for x = 100, both running across the whole screen.
    EXPECT_EQ(cross.crosshairH.boundingRect(), QRect(0, 199, 1920, 3));
    EXPECT_EQ(cross.crosshairV.boundingRect(), QRect(99, 0, 3, 1080));
    // Moving along the line repaints only the vertical line's old and new places.
    s.Move({150, 200});
    // The horizontal line is the same before and after the move and must drop out of the
    // difference; painting it again would cost a full screen width on each mouse move.
    const QRegion changed = s.Overlay().changedFrom(cross);
    EXPECT_EQ(changed, QRegion(99, 0, 3, 1080) + QRegion(149, 0, 3, 1080));
    // Where the two lines cross they invert each other back.
    EXPECT_EQ(cross.inverted(), QRegion(0, 199, 1920, 3).xored(QRegion(99, 0, 3, 1080)));
    EXPECT_FALSE(cross.inverted().contains(QPoint(100, 200)));
    s.Press({150, 200}, false);
    s.Move({250, 300});
    const SelectionOverlay shape = s.Overlay();
    EXPECT_TRUE(shape.crosshairH.isEmpty());
    // The corners (150, 200) and (250, 300) span 101 pixels each way. The pen of 3 is centred on
    // that edge and reaches one pixel further on every side: start 149 and 199, size 103.
    EXPECT_EQ(shape.shape.boundingRect(), QRect(149, 199, 103, 103));
    EXPECT_FALSE(shape.shape.contains(QPoint(200, 250))) << "an outline, not a fill";
}

TEST_F(RegionSelectionTest, HelperKeepsAwayFromThePointer)
{
    const QRect monitor(0, 0, 1920, 1080);
    const QRect helper(0, 0, 280, 320);
    struct Case
    {
        const char* name;
        QRect from;
        QPoint p;
        bool monitorChanged;
        QPoint to;
    };
    // The helper keeps 20 pixels from the monitor's edges, so its right place is 1920 - 280 - 20 =
    // 1620 and its lower one 1080 - 320 - 20 = 740. The two directions are decided separately: in
    // the second case the pointer is far below the helper, yet being near its columns sends it to
    // the other side, while its height stays at 20.
    const Case cases[] = {
        {"new monitor, pointer far: top-left corner", helper, {1000, 600}, true, {20, 20}},
        {"pointer comes near on the left: to the right side",
         QRect(20, 20, 280, 320),
         {100, 600},
         false,
         {1620, 20}},
        {"pointer near the top too: to the bottom-right",
         QRect(20, 20, 280, 320),
         {100, 100},
         false,
         {1620, 740}},
        {"pointer near the right side: back to the left",
         QRect(1620, 20, 280, 320),
         {1800, 600},
         false,
         {20, 20}},
        {"pointer in the middle: stays", QRect(20, 20, 280, 320), {900, 500}, false, {20, 20}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaceHelper(c.from, c.p, monitor, c.monitorChanged).topLeft(), c.to);
    }
}

TEST_F(RegionSelectionTest, MagnifierAtTheEdgesAndThePositionLine)
{
    QImage frozen(1920, 1080, QImage::Format_RGB32);
    frozen.fill(qRgb(200, 100, 0));
    const QRgb background = qRgb(171, 171, 171);
    // The marking sets the bits of 30 in each channel and then inverts it. For (200, 100, 0) the
    // or gives (222, 126, 30), and the result is (33, 129, 225).
    const QRgb marked = qRgb(255 - (200 | 30), 255 - (100 | 30), 255 - 30);
    // The block is a column and row in the magnified grid, not a screen position. The grid has 27
    // blocks each way with the examined pixel at (13, 13), so block (12, 5) at point (1919, 500)
    // shows the screen pixel (1918, 492).
    struct Case
    {
        const char* name;
        QPoint point;
        QPoint block; // a block and its expected colour
        QRgb colour;
    };
    // The centre block lies in both the marked row and the marked column, so the marking runs
    // twice over it: (33, 129, 225) with 30 set is (63, 159, 255), inverted (192, 96, 0). At the
    // right edge block 20 would show column 1926, which does not exist, and gets the background.
    const Case cases[] = {
        {"top-left corner: blocks above and left are background", {0, 0}, {5, 5}, background},
        {"top-left corner: the pixel itself lies below the marks",
         {0, 0},
         {20, 20},
         qRgb(200, 100, 0)},
        {"top-left corner: the centre block is marked twice",
         {0, 0},
         {13, 13},
         qRgb(255 - ((255 - (200 | 30)) | 30), 255 - ((255 - (100 | 30)) | 30),
              255 - ((255 - 30) | 30))},
        {"centre row is marked", {500, 500}, {2, 13}, marked},
        {"right edge: blocks right of the centre are background", {1919, 500}, {20, 5}, background},
        {"right edge: the columns up to it are shown", {1919, 500}, {12, 5}, qRgb(200, 100, 0)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QImage m = Magnify(frozen, c.point);
        // 27 blocks of 9 pixels make 243, and the frame adds one pixel on each side.
        ASSERT_EQ(m.size(), QSize(245, 245));
        // Samples the middle of a block: 1 for the frame, 9 for each block before it, then 4 into
        // the block. The mask drops the alpha byte, which carries no meaning here.
        EXPECT_EQ(m.pixel(1 + 9 * c.block.x() + 4, 1 + 9 * c.block.y() + 4) & 0xFFFFFF,
                  c.colour & 0xFFFFFF);
        EXPECT_EQ(m.pixel(0, 100) & 0xFFFFFF, 0u) << "black frame";
    }

    RegionSelection s(ws, settings, false, {0, 0, 1920, 1080});
    s.Begin({0, 0});
    s.Move({10, 10});
    // The text counts from one, so the pixel at (10, 10) reads 11 and 11. Width and height include
    // both ends: 19 - 10 + 1 = 10 and 14 - 10 + 1 = 5.
    EXPECT_EQ(s.PositionText(), QStringLiteral("x: 11  y: 11"));
    s.Press({10, 10}, false);
    s.Move({19, 14});
    EXPECT_EQ(s.PositionText(), QStringLiteral("x: 20  y: 15    w: 10  h: 5"));
}

class ObjectSelectionTest : public RegionSelectionTest
{
protected:
    // Runs after the base constructor, so the monitor is already set. The windows are given as
    // left, top, right, bottom with the last two excluded, while the expected boxes in the tests
    // are QRect with width and height: {600, 100, 900, 400} is expected as (600, 100, 300, 300).
    // Windows added later lie above earlier ones.
    ObjectSelectionTest()
    {
        ws.setOwnProcessId(99);
        // A dialog with a button (an X child window), a plain window, a pop-up menu of the
        // dialog, and a window of our own on top of everything.
        ws.add({.id = 1,
                .rect = {600, 100, 900, 400},
                .style = {.visible = true, .framed = true},
                .pid = 10,
                .windowClass = QStringLiteral("plain"),
                .title = QStringLiteral("Plain")});
        ws.add({.id = 2,
                .rect = {100, 100, 500, 400},
                .client = Rect{105, 130, 495, 395},
                .style = {.visible = true, .framed = true},
                .pid = 11,
                .windowClass = QStringLiteral("dialog"),
                .title = QStringLiteral("Dialog")});
        ws.add({.id = 3,
                .rect = {150, 200, 250, 230},
                .style = {.visible = true, .child = true},
                .parent = 2,
                .pid = 11});
        // Lies over the dialog and belongs to it by owner, not by parent. The selection must keep
        // it as a record, with its program name, rather than pick it as a live window.
        ws.add({.id = 4,
                .rect = {300, 150, 420, 300},
                .style = {.visible = true},
                .type = WindowType::Menu,
                .owner = 2,
                .pid = 11,
                .windowClass = QStringLiteral("menu"),
                .title = QStringLiteral("Edit"),
                .program = QStringLiteral("editor")});
        ws.add({.id = 5,
                .rect = {1500, 800, 1700, 900},
                .style = {.visible = true, .framed = true},
                .pid = 99});
    }
};

TEST_F(ObjectSelectionTest, HoverPicksRecordsWindowsControlsAndNeverOurOwn)
{
    // A hover yields a window, a record index or neither. For a record the window is NoWindow and
    // the index points into records(); -1 means that no record is hit.
    struct Case
    {
        const char* name;
        bool controls;
        QPoint p;
        WindowId window;
        int record;
        QRect hoverBox;
    };
    const Case cases[] = {
        {"the pop-up menu from its record", true, {350, 200}, NoWindow, 0, {300, 150, 120, 150}},
        {"a button inside the dialog", true, {200, 210}, 3, -1, {150, 200, 100, 30}},
        {"the dialog's caption: the whole dialog", true, {200, 110}, 2, -1, {100, 100, 400, 300}},
        {"the dialog's client area", true, {450, 350}, 2, -1, {105, 130, 390, 265}},
        {"without controls, the button's place is the dialog",
         false,
         {200, 210},
         2,
         -1,
         {100, 100, 400, 300}},
        {"a plain window", true, {700, 200}, 1, -1, {600, 100, 300, 300}},
        {"our own window is never picked", true, {1600, 850}, NoWindow, -1, {}},
        {"the desktop", true, {1000, 1000}, NoWindow, -1, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        settings.RcFlags = c.controls ? DWORD(RcPickControls) : 0u;
        RegionSelection s(ws, settings, true, {0, 0, 1920, 1080});
        s.Begin({0, 0});
        // The list of records is filled by the time Begin returns, before the first Move. The
        // ASSERT guards the access to element 0 below it.
        ASSERT_EQ(s.records().size(), 1u);
        EXPECT_EQ(s.records()[0].program, QStringLiteral("editor"));
        s.Move(c.p);
        EXPECT_EQ(s.hoveredWindow(), c.window);
        EXPECT_EQ(s.hoveredRecord(), c.record);
        EXPECT_EQ(s.Overlay().hover.boundingRect(), c.hoverBox);
    }
    EXPECT_TRUE(ws.misuses().isEmpty()) << ws.misuses().join(QLatin1Char('\n')).toStdString();
}

TEST_F(ObjectSelectionTest, CtrlClicksCombineObjectsAndDeleteEmptiesTheSelection)
{
    const QImage frozen = PositionPicture(1920, 1080);
    struct Case
    {
        const char* name;
        std::vector<Step> steps;
        QRect area; // empty: invalid capture
        int shapeRects;
    };
    // The areas are bounding boxes of the picked objects. With the plain window, the menu and the
    // button, x runs from 150 to 900 and y from 100 to 400, giving 750 x 300. A click on nothing
    // still ends with Done, but after Delete there is nothing to capture, and the result must be
    // invalid even though earlier cases filled the same capture.
    const Case cases[] = {
        {"one window", {MoveTo(700, 200), PressAt(700, 200)}, QRect(600, 100, 300, 300), 1},
        {"two with Ctrl, then a third",
         {MoveTo(700, 200), PressAt(700, 200, true), MoveTo(350, 200), PressAt(350, 200, true),
          MoveTo(200, 210), PressAt(200, 210)},
         QRect(150, 100, 750, 300),
         3},
        {"Delete after two Ctrl+clicks, then a click on nothing",
         {MoveTo(700, 200), PressAt(700, 200, true), MoveTo(350, 200), PressAt(350, 200, true),
          Key(selcmd::Delete), MoveTo(1000, 1000), PressAt(1000, 1000)},
         {},
         0},
        {"the middle button adds once Ctrl has started a selection",
         {MoveTo(700, 200), PressAt(700, 200, true), MoveTo(350, 200), MiddleAt(350, 200),
          MoveTo(1000, 1000), Key(selcmd::Enter)},
         QRect(300, 100, 600, 300),
         2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RegionSelection s(ws, settings, true, {0, 0, 1920, 1080});
        s.Begin({0, 0});
        ASSERT_EQ(Play(s, c.steps), SelectionOutcome::Done);
        s.FillCapture(capture, frozen, {});
        ASSERT_EQ(capture.IsValid(), !c.area.isEmpty());
        if (c.area.isEmpty())
            continue;
        EXPECT_EQ(QRect(0, 0, capture.image.width(), capture.image.height()),
                  QRect(QPoint(), c.area.size()));
        // Unlike a single drawn rectangle, an object capture has a shape even for one window. It
        // is relative to the image, so its box starts at (0, 0).
        ASSERT_TRUE(capture.shape.has_value());
        EXPECT_EQ(capture.shape->boundingRect(), QRect(QPoint(), c.area.size()));
        // A lower bound and not an exact number, because QRegion stores its area in horizontal
        // bands and may split one object into several rectangles.
        EXPECT_EQ(capture.shape->rectCount() >= c.shapeRects, true);
        EXPECT_EQ(capture.title, QStringLiteral("Object"));
    }
}

TEST_F(ObjectSelectionTest, AWindowThatVanishesWhileHoveredIsNotPicked)
{
    RegionSelection s(ws, settings, true, {0, 0, 1920, 1080});
    s.Begin({0, 0});
    s.Move({700, 200});
    ASSERT_EQ(s.hoveredWindow(), 1u);
    // The window goes away between two moves. The next Move must look it up afresh instead of
    // keeping the remembered window 1, and the hover frame has to go with it.
    ws.remove(1);
    s.Move({701, 200});
    EXPECT_EQ(s.hoveredWindow(), NoWindow);
    EXPECT_TRUE(s.Overlay().hover.isEmpty());
}

// Controls of the dialog that its toolkit reports; the first question about a point is
// answered later, as the accessibility bus answers.
class ScriptedControls final : public ControlLocator
{
public:
    std::vector<Rect> controls;
    std::vector<std::pair<ControlWindow, QPoint>> asked;
    bool answered = false;

    // Notes each question before answering it, so tests can count the questions and look at their
    // contents. Until answered is set the reply is Pending; after that the first rectangle in the
    // list that holds the point wins, and a point in none gives None.
    Result controlAt(const ControlWindow& window, QPoint point) override
    {
        asked.emplace_back(window, point);
        if (!answered)
            return {Answer::Pending, {}};
        for (const Rect& r : controls)
            if (r.contains(point.x(), point.y()))
                return {Answer::Control, r};
        return {Answer::None, {}};
    }
    // The handler is dropped, so nothing reports that an answer has arrived. A test must set
    // answered and then move the pointer again to have the question repeated.
    void setAnswerHandler(std::function<void()>) override {}
    void Reset() override {}
};

TEST_F(ObjectSelectionTest, ControlsWithoutWindowsAreShownOnceTheLocatorKnowsThem)
{
    // Distinct values on the four sides, so a swapped side would show when the question's frame is
    // compared below.
    ws.window(2).clientFrameExtents = Margins{4, 5, 6, 7};
    ScriptedControls locator;
    // One control inside the child window's place, one reaching beyond the dialog.
    locator.controls = {{160, 205, 240, 225}, {400, 300, 700, 350}};
    settings.RcFlags = RcPickControls;
    // Declared after the locator and therefore destroyed before it; the selection is handed just a
    // pointer to the locator.
    RegionSelection s(ws, settings, true, {0, 0, 1920, 1080});
    s.SetControlLocator(&locator);
    s.Begin({0, 0});

    // Until the answer comes, the X child window stands.
    s.Move({200, 210});
    EXPECT_EQ(s.Overlay().hover.boundingRect(), QRect(150, 200, 100, 30));
    ASSERT_EQ(locator.asked.size(), 1u);
    const ControlWindow& asked = locator.asked[0].first;
    EXPECT_EQ(asked.window, 2u) << "asked about the top-level window";
    EXPECT_EQ(asked.processId, 11u);
    EXPECT_EQ(asked.client, (Rect{105, 130, 495, 395}));
    EXPECT_EQ(asked.frame, (Margins{4, 5, 6, 7}));

    locator.answered = true;
    // A move to the same point is enough to ask again. The window found stays the X child 3, but
    // the frame narrows from its 100 x 30 to the 80 x 20 that the locator reports.
    s.Move(s.lastPoint());
    EXPECT_EQ(s.hoveredWindow(), 3u);
    EXPECT_EQ(s.Overlay().hover.boundingRect(), QRect(160, 205, 80, 20));

    struct Case
    {
        const char* name;
        QPoint p;
        QRect hoverBox;
    };
    // The control from 400 to 700 is cut at 495, the right edge of the client area and not of the
    // window at 500, which leaves 95 pixels.
    const Case cases[] = {
        {"a control reaching beyond its window is cut to it", {450, 320}, {400, 300, 95, 50}},
        {"no control: the client area", {300, 380}, {105, 130, 390, 265}},
        {"the caption is never asked about", {300, 110}, {100, 100, 400, 300}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::size_t before = locator.asked.size();
        s.Move(c.p);
        EXPECT_EQ(s.Overlay().hover.boundingRect(), c.hoverBox);
        // The client area begins at y = 130. The caption point at y = 110 must cause no question,
        // and the points inside cause exactly one per move.
        EXPECT_EQ(locator.asked.size() - before, c.p.y() < 130 ? 0u : 1u);
    }

    // Picked, the control is the capture.
    const QImage frozen = PositionPicture(1920, 1080);
    s.Move({200, 210});
    ASSERT_EQ(s.Press({200, 210}, false), SelectionOutcome::Done);
    s.FillCapture(capture, frozen, {});
    EXPECT_EQ(capture.image.width(), 80);
    EXPECT_EQ(capture.image.height(), 20);
}

TEST_F(ObjectSelectionTest, WithoutControlsPickedTheLocatorIsNeverAsked)
{
    ScriptedControls locator;
    // The locator is ready with a control right under the pointer, so an empty list of questions
    // can come only from the cleared flag. The X child window there is passed over as well, and
    // the dialog itself is hovered.
    locator.answered = true;
    locator.controls = {{160, 205, 240, 225}};
    settings.RcFlags = 0;
    RegionSelection s(ws, settings, true, {0, 0, 1920, 1080});
    s.SetControlLocator(&locator);
    s.Begin({0, 0});
    s.Move({200, 210});
    EXPECT_EQ(s.hoveredWindow(), 2u);
    EXPECT_TRUE(locator.asked.empty());
}

} // namespace
