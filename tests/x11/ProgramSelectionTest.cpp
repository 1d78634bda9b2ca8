// The running program's Region and Object selections, driven by its hot keys and XTest
// input, checked against screen grabs taken before the selection started.
#include "app/AppSettings.h"
#include "capture/RegionSelection.h"
#include "support/ProgramHarness.h"

#include <functional>

#include <gtest/gtest.h>

namespace {

// In X pixels at every scale factor; a program window with exactly this client rectangle counts as
// the selection window.
constexpr QRect kScreen(0, 0, 1920, 1080);
constexpr QRect kTargetClient(300, 200, 400, 300);
constexpr std::uint32_t kTargetColour = 0x3366CC;
constexpr QRect kStripe(80, 80, 200, 150);
constexpr std::uint32_t kStripeColour = 0xE0A020;
// The value StartWith uses by default plus one more bit; the shape cases pass it because they
// check the alpha of the saved picture.
constexpr DWORD kKeepAlpha = 0x01000000u | 0x55u;

// Common ground for the selection tests. StartWith launches the program, so a test must set any
// environment or extra stored value before calling it. After that, a test grabs the screen, opens
// the selection by hot key, makes its gesture and compares the saved picture with the grab.
class ProgramSelection : public ::testing::Test
{
protected:
    // Starts the program with auto-save keeping its window hidden, so that nothing of ours
    // covers the desktop between selections, and shows two windows of another client.
    void StartWith(DWORD rcFlags, std::uint32_t autoFlags = 0x55)
    {
        program.SetFlags(FlagKeepHiddenOnAuto);
        program.SetDword(QStringLiteral("RcFlags"), rcFlags);
        program.SetDword(QStringLiteral("AutoFlags"), autoFlags);
        ASSERT_TRUE(program.Start());
        target = program.ShowAppWindow(kTargetClient, kTargetColour);
        ASSERT_NE(target, 0u);
        stripe =
            desktop().create({.rect = kStripe, .rgb = kStripeColour, .overrideRedirect = true});
        ASSERT_NE(stripe, 0u);
        // A known starting point on the bare desktop, clear of both windows: the target was asked
        // to end at x 699 and the stripe ends at x 279.
        desktop().fakeMotion(960, 540);
    }

    X11TestDesktop& desktop() { return program.Desktop(); }

    // The selection window: the program's window over the whole screen.
    bool SelectionShown()
    {
        for (xcb_window_t w : program.Windows())
            if (program.IsViewable(w) && desktop().clientRect(w) == kScreen)
                return true;
        return false;
    }
    // Waits for either state: with false it returns true once no selection window is left. It
    // gives up after ten seconds.
    bool WaitForSelection(bool shown = true)
    {
        return WaitUntil([&] { return SelectionShown() == shown; }, 10000);
    }

    // Returns only when the overlay is up. Mouse input sent earlier would reach whatever window
    // lies under the pointer instead of the selection.
    bool StartSelection(const char* keys)
    {
        return ProgramHarness::PressKeys(QString::fromLatin1(keys)) && WaitForSelection();
    }

    ProgramHarness program;
    xcb_window_t target = 0;
    xcb_window_t stripe = 0;
    // Number of the last picture asked for. It is raised just before each wait, so it is also the
    // total expected at the end.
    int pictures = 0;
};

// The parameter is the text put into QT_SCALE_FACTOR.
class ProgramSelectionScaled : public ProgramSelection,
                               public ::testing::WithParamInterface<const char*>
{
};

// With a Qt scale factor the picture and the stored values are still in screen pixels.
TEST_P(ProgramSelectionScaled, RegionCapturesTheFrozenScreenByDragOrByClicks)
{
    program.SetEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(GetParam()));
    StartWith(0);
    // Press at (500, 400), release at (100, 100); the screen changes under the overlay
    // half-way, which the picture must not show.
    const std::function<void(X11TestDesktop&)> gestures[] = {
        [](X11TestDesktop& d) {
            d.fakeMotion(500, 400);
            d.fakeButton(1, true);
            d.fakeMotion(300, 250);
            // Lies wholly inside the selected region, at 150 to 349 on both axes, so a picture
            // taken from the live screen would show green. Override-redirect keeps the window
            // manager from moving or framing it.
            const xcb_window_t cover =
                d.create({.rect = {150, 150, 200, 200}, .rgb = 0x00FF00, .overrideRedirect = true});
            d.fakeMotion(101, 101);
            d.fakeMotion(100, 100);
            d.fakeButton(1, false);
            d.destroy(cover);
        },
        [](X11TestDesktop& d) {
            d.fakeClick(500, 400);
            d.fakeMotion(300, 250);
            const xcb_window_t cover =
                d.create({.rect = {150, 150, 200, 200}, .rgb = 0x00FF00, .overrideRedirect = true});
            d.fakeClick(100, 100);
            d.destroy(cover);
        },
    };
    for (const auto& gesture : gestures) {
        SCOPED_TRACE(pictures);
        // Both end points belong to the region: 500 - 100 + 1 = 401 wide and 400 - 100 + 1 = 301
        // high. The grab has to come before the overlay covers the screen.
        const QImage before = desktop().grabRoot(QRect(100, 100, 401, 301));
        ASSERT_TRUE(StartSelection("ctrl+alt+Print"));
        gesture(desktop());
        EXPECT_TRUE(SamePixels(before, program.WaitForPicture(++pictures)));
        EXPECT_TRUE(WaitForSelection(false)) << "the window went away";
    }

    // Esc: nothing saved, and the program still answers.
    ASSERT_TRUE(StartSelection("ctrl+alt+Print"));
    // Sets the first corner, so that Esc has a half-made selection to drop.
    desktop().fakeClick(500, 400);
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("Escape")));
    EXPECT_TRUE(WaitForSelection(false));

    ASSERT_TRUE(program.Stop());
    // Counted after the program has ended, so a late file from the cancelled selection would be
    // noticed.
    EXPECT_EQ(program.Pictures().size(), pictures);
    const struct
    {
        const char* name;
        int value;
    } stored[] = {{"RcSizeX", -400}, {"RcSizeY", -300}, {"RcPosX", 100}, {"RcPosY", 100}};
    // The size is the end point minus the start, with its sign: 100 - 500 = -400, stored as the
    // unsigned word 0xFFFFFE70. The position is the end point. The selection cancelled last must
    // not have replaced these values.
    for (const auto& s : stored) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(program.StoredDword(QString::fromLatin1(s.name)), std::uint32_t(s.value));
    }
}

INSTANTIATE_TEST_SUITE_P(ScaleFactors, ProgramSelectionScaled, ::testing::Values("1", "2"),
                         [](const auto& info) { return std::string("x") + info.param; });

TEST_F(ProgramSelection, RegionKeysMoveThePointAndTheFrame)
{
    StartWith(0);
    // Columns 211 to 241 and rows 200 to 220, both ends included, make 31 by 21 pixels.
    const QImage before = desktop().grabRoot(QRect(211, 200, 31, 21));
    ASSERT_TRUE(StartSelection("ctrl+alt+Print"));
    desktop().fakeMotion(200, 200);
    // Anchor at (200, 200), the end ten right and twenty down, then the whole frame moved
    // right by eleven: (211, 200) to (241, 220).
    const QStringList keys =
        QStringLiteral("Return ctrl+Right ctrl+Right ctrl+Right Down Down Down "
                       "Down Down Down Down Down Down Down ctrl+Down "
                       "alt+Right ctrl+alt+Right Return")
            .split(QLatin1Char(' '));
    // A plain arrow moves by one pixel and Ctrl makes it ten. Three ctrl+Right give 30 across; ten
    // Down and one ctrl+Down give 20 down. With Alt the whole frame moves, by 1 + 10 = 11, so the
    // end point reaches x = 200 + 30 + 11 = 241.
    for (const QString& key : keys)
        ASSERT_TRUE(ProgramHarness::PressKeys(key));
    EXPECT_TRUE(SamePixels(before, program.WaitForPicture(1)));
    ASSERT_TRUE(program.Stop());
    // The stored size is the distance between the end points, one less than the picture's 31 by 21
    // pixels.
    EXPECT_EQ(program.StoredDword(QStringLiteral("RcSizeX")), 30u);
    EXPECT_EQ(program.StoredDword(QStringLiteral("RcSizeY")), 20u);
    EXPECT_EQ(program.StoredDword(QStringLiteral("RcPosX")), 241u);
}

TEST_F(ProgramSelection, AnotherProgramTakingTheKeyboardOrAltTabCancels)
{
    StartWith(0);
    const std::function<void()> ways[] = {
        [this] {
            // Takes the focus away directly through the test's own X connection, without the
            // window manager's key handling; the second way goes through the keyboard.
            xcb_set_input_focus(desktop().connection(), XCB_INPUT_FOCUS_POINTER_ROOT, target,
                                XCB_CURRENT_TIME);
            desktop().sync();
        },
        [] { ProgramHarness::PressKeys(QStringLiteral("alt+Tab")); },
    };
    for (const auto& way : ways) {
        ASSERT_TRUE(StartSelection("ctrl+alt+Print"));
        // Each way has to cancel a selection already under way, with its first corner set and the
        // frame drawn out.
        desktop().fakeClick(500, 400);
        desktop().fakeMotion(300, 300);
        way();
        EXPECT_TRUE(WaitForSelection(false)) << "the selection is still open";
    }
    EXPECT_TRUE(program.Stop());
    EXPECT_TRUE(program.Pictures().isEmpty());
}

// One gesture and the picture it must give. The area is grabbed beforehand and also sets the
// expected picture size. The opaque region counts from the area's top left corner; left empty, it
// stands for the whole box, of which only the centre is then probed.
struct ShapeCase
{
    const char* name;
    DWORD rcFlags;
    std::function<void(X11TestDesktop&)> gesture;
    QRect area;     // screen coordinates
    QRegion opaque; // in the picture, when only these parts belong to it
};

const ShapeCase kShapeCases[] = {
    {"rounded rectangle",
     ShapeRoundRect,
     [](X11TestDesktop& d) {
         d.fakeMotion(400, 300);
         d.fakeButton(1, true);
         // From 400 to 489 and from 300 to 329 with both ends included: 90 by 30 pixels.
         d.fakeMotion(489, 329);
         d.fakeButton(1, false);
     },
     QRect(400, 300, 90, 30),
     {}},
    {"ellipse",
     ShapeEllipse,
     [](X11TestDesktop& d) {
         d.fakeMotion(400, 300);
         d.fakeButton(1, true);
         d.fakeMotion(499, 359);
         d.fakeButton(1, false);
     },
     QRect(400, 300, 100, 60),
     {}},
    {"Ctrl+drag twice, then a click inside: the union in its bounding box", ShapeRectangle,
     [](X11TestDesktop& d) {
         // Ctrl goes down before the first press and stays down over both drags, so the second
         // rectangle joins the first. Together they span 350 to 549 and 250 to 429, that is 200 by
         // 180. In the picture the second one starts at (500 - 350, 400 - 250) = (150, 150).
         d.fakeMotion(350, 250);
         d.setCtrl(true);
         d.fakeButton(1, true);
         d.fakeMotion(399, 299);
         d.fakeButton(1, false);
         d.fakeMotion(500, 400);
         d.fakeButton(1, true);
         d.fakeMotion(549, 429);
         d.fakeButton(1, false);
         d.setCtrl(false);
         // With Ctrl released, a click inside the first rectangle finishes the selection.
         d.fakeClick(360, 260);
     },
     QRect(350, 250, 200, 180), QRegion(0, 0, 50, 50) + QRegion(150, 150, 50, 30)},
    {"fixed size at the remembered position: one click",
     RcFixedSize | RcRestorePosition,
     [](X11TestDesktop& d) {
         // The pointer is still at (960, 540), where StartWith left it, yet the frame must end at
         // the stored (700, 500). With a size of 320 by 240 it covers 380 to 700 and 260 to 500,
         // so 321 by 241 pixels.
         d.fakeButton(1, true);
         d.fakeButton(1, false);
     },
     QRect(700 - 320, 500 - 240, 321, 241),
     {}},
};

class ProgramSelectionShape : public ProgramSelection, public ::testing::WithParamInterface<int>
{
};

TEST_P(ProgramSelectionShape, CapturesTheShapeWithTransparencyOutsideIt)
{
    const ShapeCase& c = kShapeCases[GetParam()];
    SCOPED_TRACE(c.name);
    // Stored for every case, though it is the fixed-size case that asks for the position back. It
    // must be set before StartWith launches the program.
    program.SetDword(QStringLiteral("RcPosX"), 700);
    program.SetDword(QStringLiteral("RcPosY"), 500);
    StartWith(c.rcFlags, kKeepAlpha);
    const QImage before = desktop().grabRoot(c.area);
    ASSERT_TRUE(StartSelection("ctrl+alt+Print"));
    c.gesture(desktop());
    const QImage picture = program.WaitForPicture(1);
    ASSERT_EQ(picture.size(), c.area.size());
    const QRect box(QPoint(), c.area.size());
    // A plain comparison is enough because the two round cases carry no further flags.
    const bool round = c.rcFlags == ShapeRoundRect || c.rcFlags == ShapeEllipse;
    if (round) {
        EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0) << "a corner lies outside the shape";
        EXPECT_EQ(qAlpha(picture.pixel(box.right(), box.bottom())), 0);
    }
    const QRegion opaque = c.opaque.isEmpty() ? QRegion(box) : c.opaque;
    // The centre of each part is sure to lie inside its shape, also for the ellipse and the
    // rounded rectangle. Alpha is checked on its own and masked out of the colour comparison.
    for (const QRect& r : opaque) {
        EXPECT_EQ(qAlpha(picture.pixel(r.center())), 255);
        EXPECT_EQ(picture.pixel(r.center()) & 0xFFFFFF, before.pixel(r.center()) & 0xFFFFFF);
    }
    if (!c.opaque.isEmpty()) {
        // Column 100 lies between the first rectangle, which ends at 49, and the second, which
        // starts at 150.
        EXPECT_EQ(qAlpha(picture.pixel(100, 10)), 0) << "between the two shapes";
    }
    EXPECT_TRUE(program.Stop());
}

// Runs over the indices of the table, so a new entry there is tested without a change here.
INSTANTIATE_TEST_SUITE_P(Shapes, ProgramSelectionShape,
                         ::testing::Range(0, int(std::size(kShapeCases))));

TEST_F(ProgramSelection, AGrabHeldByAnotherClientGivesAMessageAndNoHang)
{
    StartWith(0);
    xcb_connection_t* c = desktop().connection();
    // The X server lets one client at a time hold the pointer. Waiting for the reply makes sure
    // that the grab is in force before the hot key is pressed.
    Reply<xcb_grab_pointer_reply_t> grab(xcb_grab_pointer_reply(
        c,
        xcb_grab_pointer(c, 0, desktop().root(), XCB_EVENT_MASK_BUTTON_PRESS, XCB_GRAB_MODE_ASYNC,
                         XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE, XCB_CURRENT_TIME),
        nullptr));
    ASSERT_TRUE(grab && grab->status == XCB_GRAB_STATUS_SUCCESS);
    // Pressed without StartSelection, since a selection window that stays open is not what this
    // test expects.
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("ctrl+alt+Print")));
    // The message box, not the selection window that shows while the grab is retried.
    xcb_window_t message = 0;
    WaitUntil(
        [&] {
            for (xcb_window_t w : program.Windows())
                if (program.IsViewable(w) &&
                    program.Title(w).startsWith(QStringLiteral("Vellumo")) &&
                    desktop().clientRect(w) != kScreen)
                    message = w;
            return message != 0;
        },
        10000);
    // The result of the wait is not used; the window found, or 0 after the time limit, decides
    // here.
    ASSERT_NE(message, 0u) << "no message about the held grab";
    // Gives the pointer back before the message is closed, so that the last checks see the program
    // under normal conditions.
    xcb_ungrab_pointer(c, XCB_CURRENT_TIME);
    desktop().sync();
    program.RequestClose(message);
    EXPECT_TRUE(WaitUntil([&] { return !program.IsViewable(message); }, 10000));
    EXPECT_TRUE(program.Sync()) << "the program answers again";
    EXPECT_FALSE(SelectionShown()) << "no selection window is left";
    EXPECT_TRUE(program.Stop());
    EXPECT_TRUE(program.Pictures().isEmpty());
}

TEST_F(ProgramSelection, ObjectPicksChildWindowsManagedWindowsPopupsAndPairs)
{
    StartWith(RcPickControls);
    xcb_connection_t* c = desktop().connection();
    // An X child window inside the target's client area.
    const xcb_window_t child = xcb_generate_id(c);
    const std::uint32_t values[] = {0xAA2255};
    xcb_create_window(c, XCB_COPY_FROM_PARENT, child, target, 40, 50, 120, 60, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, XCB_CW_BACK_PIXEL,
                      values);
    xcb_map_window(c, child);
    // The server must have created and mapped the child before its place is asked for.
    desktop().sync();
    // Where the window manager put the target decides where its child lies.
    const QRect childRect = desktop().clientRect(child);
    ASSERT_EQ(childRect.size(), QSize(120, 60));
    const QRect popupRect(900, 300, 150, 200);
    const xcb_window_t popup = desktop().create({.rect = popupRect,
                                                 .rgb = 0x11DD44,
                                                 .overrideRedirect = true,
                                                 .transientFor = target,
                                                 .type = "POPUP_MENU"});
    ASSERT_NE(popup, 0u);
    const QRect frame = desktop().frameRect(target);

    struct Case
    {
        const char* name;
        std::function<void(X11TestDesktop&)> gesture;
        QRect area;
        std::vector<QPoint> probes; // screen points whose pixels the picture must show
    };
    // The gestures and areas use the rectangles measured above, so they hold wherever the window
    // manager put the target.
    const Case cases[] = {
        {"an X child window",
         [&](X11TestDesktop& d) { d.fakeClick(childRect.center().x(), childRect.center().y()); },
         childRect,
         {childRect.center()}},
        {"a managed window by its title bar",
         [&](X11TestDesktop& d) { d.fakeClick(frame.center().x(), frame.top() + 3); },
         frame,
         {frame.center(), childRect.center()}},
        {"an override-redirect pop-up",
         [&](X11TestDesktop& d) { d.fakeClick(popupRect.center().x(), popupRect.center().y()); },
         popupRect,
         {popupRect.center()}},
        {"two objects with Ctrl, then Enter",
         [&](X11TestDesktop& d) {
             // While Ctrl is held, a click adds an object and leaves the selection open; Enter
             // then finishes it. The pointer first moves to bare desktop, away from both objects.
             d.setCtrl(true);
             d.fakeClick(childRect.center().x(), childRect.center().y());
             d.fakeClick(popupRect.center().x(), popupRect.center().y());
             d.setCtrl(false);
             d.fakeMotion(1500, 900);
             ProgramHarness::PressKeys(QStringLiteral("Return"));
         },
         childRect.united(popupRect),
         {childRect.center(), popupRect.center()}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Taken anew for each case while no selection window is up.
        const QImage before = desktop().grabRoot(k.area);
        ASSERT_TRUE(StartSelection("ctrl+shift+Print"));
        k.gesture(desktop());
        const QImage picture = program.WaitForPicture(++pictures);
        ASSERT_EQ(picture.size(), k.area.size());
        for (const QPoint& probe : k.probes) {
            // Turns a screen point into a picture point. With the target's client area at (300,
            // 200), the child starts at (340, 250) and the union with the pop-up measures 710 by
            // 250; the pop-up's centre (974, 399) is then (634, 149) in the picture.
            const QPoint at = probe - k.area.topLeft();
            EXPECT_EQ(picture.pixel(at) & 0xFFFFFF, before.pixel(at) & 0xFFFFFF);
        }
        // The overlay must be gone before the next round, or the next grab would show it and
        // StartSelection could take it for the new one.
        EXPECT_TRUE(WaitForSelection(false));
    }
    EXPECT_TRUE(program.Stop());
}

} // namespace
