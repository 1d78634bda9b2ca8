/*
 * Checks how a window is captured with a plain white or black window shown behind it, on a
 * simulated desktop whose colours, shadow and faults the tests choose. The first test calls the
 * planning functions directly; the others run CaptureWindows and read the picture, its alpha image
 * and the list of backdrops shown. Half-transparent red leaves green at 127 over white but at 0
 * over the blue desktop, so one channel tells what was behind the window. Windows are added and
 * one is made active before a capture, and a window added later lies above the earlier ones.
 */
#include "capture/Backdrop.h"

#include "capture/Capture.h"
#include "capture/WindowGeometry.h"
#include "support/FakeWindowSystem.h"
#include "support/TestUtil.h"

#include <gtest/gtest.h>

namespace {

constexpr DWORD kClear = FlagClearBehindTranslucent;
constexpr DWORD kShadow = FlagNativeShadow;
// How far the simulated shadow may reach on each side; a window at (100, 100, 500, 400) then needs
// (90, 90, 510, 410) captured.
constexpr Margins kReach{10, 10, 10, 10};

WindowStyle Framed()
{
    return {.visible = true, .framed = true, .resizable = true};
}

QRgb Argb(const QImage& image, int x, int y)
{
    return image.pixel(x, y);
}

class BackdropTest : public testing::Test
{
protected:
    // The blue desktop makes a missing white backdrop visible, and Flags starts at 0 so that a
    // test turns on just the bits it is about.
    BackdropTest()
    {
        ws.setBackground(Qt::blue);
        ws.setCompositor(true);
        ws.setShadow(kReach);
        settings.Flags = 0;
    }
    void ExpectNoMisuse()
    {
        EXPECT_TRUE(ws.misuses().isEmpty()) << ws.misuses().join(QLatin1Char('\n')).toStdString();
    }
    QColor PixelAt(int x, int y) const { return capture.image.handle().pixelColor(x, y); }

    FakeWindowSystem ws;
    AppSettings settings;
    // Must stay declared after ws and settings, because members are initialised in declaration
    // order. Tests go on changing both, and the next capture is expected to see the changes.
    CCapture capture{ws, settings};
};

TEST_F(BackdropTest, PlanFollowsSettingsCompositorAndScreen)
{
    struct Case
    {
        const char* name;
        DWORD flags;
        bool compositor;
        bool backdrop;
        Rect window;
        bool maximized;
        WindowType type;
        bool useBackdrop;
        bool nativeShadow;
        // In screen coordinates; larger than the window only in the rows where a native shadow is
        // planned.
        Rect capture;
        // Compared only in rows with useBackdrop set; in the other rows the value has no effect.
        Rect covered;
    };
    const Rect w(100, 100, 500, 400);
    // Backdrop margin without a native shadow: 5 pixels on each side, so 100 - 5 = 95 and 500 + 5
    // = 505.
    const Rect grown5(95, 95, 505, 405);
    const Rect shadow(90, 90, 510, 410);
    // In the screen-edge row the window starts at x = 5, so a reach of 10 would begin at -5. The
    // shadow is then given up but the white backdrop stays, with its left edge at 5 - 5 = 0. The
    // maximised row has no margin at all.
    const Case cases[] = {
        {"neither bit", 0, true, true, w, false, WindowType::Normal, false, false, w, grown5},
        {"clear background", kClear, true, true, w, false, WindowType::Normal, true, false, w,
         grown5},
        {"native shadow", kShadow, true, true, w, false, WindowType::Normal, true, true, shadow,
         shadow},
        {"both bits", kClear | kShadow, true, true, w, false, WindowType::Normal, true, true,
         shadow, shadow},
        {"no compositor", kClear | kShadow, false, true, w, false, WindowType::Normal, false, false,
         w, w},
        {"no backdrop windows", kShadow, true, false, w, false, WindowType::Normal, false, false, w,
         grown5},
        {"maximised: no shadow, still white", kShadow, true, true, w, true, WindowType::Normal,
         true, false, w, w},
        {"shadow would leave the screen",
         kShadow,
         true,
         true,
         {5, 100, 400, 400},
         false,
         WindowType::Normal,
         true,
         false,
         {5, 100, 400, 400},
         {0, 95, 405, 405}},
        {"the desktop itself", kShadow, true, true, w, false, WindowType::Desktop, false, false, w,
         grown5},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh desktop for each row, or the compositor, backdrop and window state of one row
        // would carry over into the next.
        FakeWindowSystem desk;
        desk.setCompositor(c.compositor);
        desk.setShadow(kReach);
        desk.setBackdropAvailable(c.backdrop);
        desk.setWorkArea(Rect(0, 0, 1920, 1080));
        WindowStyle style = Framed();
        style.maximized = c.maximized;
        desk.add({.id = 1, .rect = c.window, .style = style, .type = c.type});
        AppSettings s;
        s.Flags = c.flags;
        Rect united;
        Rect shadows;
        // PlanBackdrop uses both rectangles filled in here, so a failure has to end the test
        // instead of planning from unset ones.
        ASSERT_TRUE(GetWindowCaptureRect(desk, s, 1, united, &shadows));
        BackdropPlan plan = PlanBackdrop(desk, s, {1}, united, shadows, desk.virtualScreen());
        EXPECT_EQ(plan.useBackdrop, c.useBackdrop);
        EXPECT_EQ(plan.nativeShadow, c.nativeShadow);
        EXPECT_EQ(plan.capture, c.capture);
        if (plan.useBackdrop) {
            EXPECT_EQ(plan.backdrop.intersected(desk.virtualScreen()), c.covered);
        }
        // No region means that the backdrop keeps its full rectangle. One is needed when separate
        // windows leave a gap between them, as in the test with two windows further down.
        EXPECT_EQ(MakeBackdropRegion(desk, s, plan, {1}), std::nullopt) << "one window: all of B";
    }
}

// Alpha 128 over white leaves 255 - 128 = 127 in green and blue alike. With kClear alone a single
// white backdrop is shown, and one copy is not enough to work out transparency, so alphaImage
// stays null.
TEST_F(BackdropTest, ClearBackgroundShowsTranslucentPartsOverWhite)
{
    ws.add({.id = 1,
            .rect = {100, 100, 300, 250},
            .style = Framed(),
            .color = QColor(255, 0, 0, 128)});
    ws.setActive(1);
    settings.Flags = kClear;
    ASSERT_TRUE(capture.CaptureWindows(false));

    EXPECT_EQ(capture.image.rect(), Rect(0, 0, 200, 150));
    const QColor inside = PixelAt(100, 75);
    EXPECT_EQ(inside.red(), 255);
    EXPECT_NEAR(inside.green(), 127, 1) << "red at half alpha over white, not over blue";
    EXPECT_EQ(inside.green(), inside.blue());
    EXPECT_FALSE(capture.nativeShadow);
    EXPECT_TRUE(capture.alphaImage.isNull());
    ASSERT_EQ(ws.backdropsShown().size(), 1u);
    EXPECT_EQ(ws.backdropsShown()[0].color, BackdropColor::White);
    EXPECT_EQ(ws.backdropsShown()[0].below, 1u);
    EXPECT_EQ(ws.backdropsShown()[0].rect, Rect(95, 95, 305, 255));
    ExpectNoMisuse();
}

// The backdrop covers the full reach of 10, but the picture is then trimmed to the shadow really
// drawn: 200 + 4 + 6 = 210 wide and 150 + 6 + 6 = 162 high, with the window's corner at (4, 6).
TEST_F(BackdropTest, NativeShadowGivesTrueAlphaTrimmedToTheShadow)
{
    // The compositor may reach 10 pixels but draws only 4 on the left and 6 elsewhere.
    ws.setShadow(kReach, QColor(0, 0, 0, 64), Margins{4, 6, 6, 6});
    ws.add({.id = 1,
            .rect = {100, 100, 300, 250},
            .style = Framed(),
            .color = QColor(0, 200, 0, 255)});
    ws.add({.id = 2,
            .rect = {150, 150, 200, 200},
            .style = {.visible = true, .child = true},
            .parent = 1,
            .color = QColor(0, 0, 255, 255)});
    ws.setActive(1);
    settings.Flags = kShadow;
    ASSERT_TRUE(capture.CaptureWindows(false));

    ASSERT_TRUE(capture.nativeShadow);
    EXPECT_EQ(capture.image.rect(), Rect(0, 0, 210, 162));
    EXPECT_EQ(capture.shapeBox, Rect(4, 6, 204, 156));
    ASSERT_EQ(capture.alphaImage.size(), QSize(210, 162));
    EXPECT_EQ(capture.alphaImage.format(), QImage::Format_ARGB32);
    // Picture point (30, 30) is screen point (126, 124), on the parent only; (100, 80) is (196,
    // 174), inside the child.
    EXPECT_EQ(Argb(capture.alphaImage, 30, 30), qRgba(0, 200, 0, 255));
    EXPECT_EQ(Argb(capture.alphaImage, 100, 80), qRgba(0, 0, 255, 255)) << "its child";
    // Black with alpha 64 shows as 255 - 64 = 191 over white and as 0 over black. The difference
    // between the two copies is what tells a faint shadow from an opaque grey.
    EXPECT_EQ(Argb(capture.alphaImage, 2, 80), qRgba(0, 0, 0, 64)) << "the shadow's own alpha";
    EXPECT_EQ(Argb(capture.alphaImage, 208, 160), qRgba(0, 0, 0, 64));
    EXPECT_EQ(PixelAt(2, 80), QColor(191, 191, 191)) << "the picture keeps the copy over white";
    ASSERT_EQ(ws.backdropsShown().size(), 2u);
    EXPECT_EQ(ws.backdropsShown()[1].color, BackdropColor::Black);
    EXPECT_EQ(ws.backdropsShown()[0].rect, Rect(90, 90, 310, 260));
    // Both copies must cover the same area, or pixels compared between them would belong to
    // different screen points.
    EXPECT_EQ(ws.backdropsShown()[1].capture, ws.backdropsShown()[0].capture);
    ExpectNoMisuse();
}

// True alpha needs both copies. When the second one is spoilt the capture must still succeed with
// the first, cut back to the 200 x 150 window.
TEST_F(BackdropTest, LostAlphaFallsBackToTheCopyOverWhite)
{
    struct Case
    {
        const char* name;
        std::function<void(FakeWindowSystem&)> fault;
    };
    const Case cases[] = {
        {"compositor stops between the copies",
         [](FakeWindowSystem& d) { d.afterBackdrops(1, [&d] { d.setCompositor(false); }); }},
        {"window gone between the copies",
         [](FakeWindowSystem& d) { d.afterBackdrops(1, [&d] { d.remove(1); }); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem desk;
        desk.setBackground(Qt::blue);
        desk.setCompositor(true);
        desk.setShadow(kReach);
        desk.add({.id = 1,
                  .rect = {100, 100, 300, 250},
                  .style = Framed(),
                  .color = QColor(255, 0, 0, 128)});
        desk.setActive(1);
        AppSettings s;
        s.Flags = kShadow;
        // Only arranges the fault, which strikes after the first backdrop, so it has to come
        // before the capture. The stored callback refers to desk, which is declared before engine
        // and so outlives it.
        c.fault(desk);
        CCapture engine(desk, s);
        ASSERT_TRUE(engine.CaptureWindows(false));
        EXPECT_FALSE(engine.nativeShadow);
        EXPECT_TRUE(engine.alphaImage.isNull());
        EXPECT_EQ(engine.image.rect(), Rect(0, 0, 200, 150)) << "no empty shadow margin";
        EXPECT_EQ(engine.image.handle().pixelColor(100, 75).green(), 127);
    }
}

TEST_F(BackdropTest, SeparateWindowsGetTheBackdropOnlyBehindThemselves)
{
    ws.add({.id = 1,
            .rect = {100, 100, 300, 300},
            .style = Framed(),
            .pid = 7,
            .color = QColor(255, 0, 0, 128)});
    ws.add({.id = 2,
            .rect = {500, 100, 700, 300},
            .style = Framed(),
            .pid = 7,
            .color = QColor(255, 0, 0, 128)});
    // The active window is the upper one, so a backdrop placed just below it would cover window 1.
    ws.setActive(2);
    settings.Flags = kClear;
    ASSERT_TRUE(capture.CaptureWindows(true));

    ASSERT_EQ(ws.backdropsShown().size(), 1u);
    const FakeWindowSystem::BackdropShown& shown = ws.backdropsShown()[0];
    EXPECT_EQ(shown.below, 1u) << "below the lowest of the windows";
    EXPECT_EQ(shown.rect, Rect(95, 95, 705, 305));
    // Relative to the backdrop's corner (95, 95): each window grown by 5 is 210 wide and high, and
    // the second one starts at 495 - 95 = 400.
    QRegion expected(0, 0, 210, 210);
    expected += QRect(400, 0, 210, 210);
    EXPECT_EQ(shown.region, expected);
    EXPECT_EQ(capture.image.rect(), Rect(0, 0, 600, 200));
    EXPECT_EQ(PixelAt(300, 100), QColor(Qt::blue)) << "the gap shows the desktop";
    EXPECT_EQ(PixelAt(100, 100).green(), 127);
    EXPECT_EQ(PixelAt(500, 100).green(), 127);
    ExpectNoMisuse();
}

TEST_F(BackdropTest, WithoutCompositorTheBitsChangeNothing)
{
    ws.setCompositor(false);
    ws.add({.id = 1,
            .rect = {100, 100, 300, 250},
            .style = Framed(),
            .color = QColor(255, 0, 0, 128)});
    ws.setActive(1);
    ASSERT_TRUE(capture.CaptureWindows(false));
    // A deep copy, because the next capture replaces the picture in the same record.
    const QImage plain = capture.image.handle().copy();
    settings.Flags = kClear | kShadow;
    ASSERT_TRUE(capture.CaptureWindows(false));
    EXPECT_TRUE(ImagesEqual(plain, capture.image.handle()));
    EXPECT_FALSE(capture.nativeShadow);
    // The list spans both captures, so being empty also covers the one with both bits set.
    EXPECT_TRUE(ws.backdropsShown().empty());
}

TEST_F(BackdropTest, OwnPixelsReplaceWhatCoversTheWindow)
{
    struct Case
    {
        const char* name;
        DWORD flags;
        DWORD flags2;
        bool pixelsAvailable;
        QColor insideCover;                   // picture pixel where the other window lies
        std::optional<QRgb> alphaInsideCover; // alphaImage pixel there
    };
    const QColor own(0, 200, 0);
    const QColor cover(Qt::yellow);
    const Case cases[] = {
        {"plain copy", 0, 0, true, cover, std::nullopt},
        {"covered windows wanted", 0, Flag2CaptureCovered, true, own, std::nullopt},
        {"no way to read them: the screen as it is", 0, Flag2CaptureCovered, false, cover,
         std::nullopt},
        {"with the native shadow", kShadow, Flag2CaptureCovered, true, own, own.rgba()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindowSystem desk;
        desk.setCompositor(true);
        desk.setShadow(kReach);
        desk.setWindowPixelsAvailable(c.pixelsAvailable);
        desk.add({.id = 1, .rect = {100, 100, 300, 250}, .style = Framed(), .color = own});
        desk.add({.id = 2, .rect = {250, 50, 400, 200}, .style = Framed(), .color = cover});
        // Window 1 is active although window 2 lies above it and hides the screen area (250, 100)
        // to (300, 200), where the probe (280, 120) falls.
        desk.setActive(1);
        AppSettings s;
        s.Flags = c.flags;
        s.Flags2 = c.flags2;
        CCapture engine(desk, s);
        ASSERT_TRUE(engine.CaptureWindows(false));
        // The window's corner lies at the corner of shapeBox.
        const QPoint at =
            QPoint(280, 120) - QPoint(100, 100) + QPoint(engine.shapeBox.left, engine.shapeBox.top);
        EXPECT_EQ(engine.image.handle().pixelColor(at), c.insideCover);
        if (c.alphaInsideCover) {
            EXPECT_EQ(Argb(engine.alphaImage, at.x(), at.y()), *c.alphaInsideCover);
        }
    }
}

TEST_F(BackdropTest, WindowWithItsOwnAlphaTakesItsExactPixelsWithTheShadow)
{
    // Half-transparent and partly covered by a window above it: the backdrops see the cover,
    // the window's own picture does not.
    ws.add({.id = 1,
            .rect = {100, 100, 300, 250},
            .style = Framed(),
            .color = QColor(255, 0, 0, 128)});
    ws.add({.id = 2, .rect = {250, 50, 400, 200}, .style = Framed(), .color = Qt::yellow});
    ws.setActive(1);
    // Flag2CaptureCovered is not set here: the window's own alpha is enough for its own pixels to
    // be used.
    settings.Flags = kShadow;
    ASSERT_TRUE(capture.CaptureWindows(false));
    ASSERT_TRUE(capture.nativeShadow);
    // The shadow fills its whole reach here, so the picture starts at (90, 90) and the probe lands
    // at (190, 30). The yellow cover would give green 255 there.
    const QPoint covered = QPoint(280, 120) - QPoint(90, 90);
    EXPECT_EQ(Argb(capture.alphaImage, covered.x(), covered.y()), qRgba(255, 0, 0, 128));
    EXPECT_EQ(capture.image.handle().pixelColor(covered).green(), 127) << "over white";
    EXPECT_EQ(Argb(capture.alphaImage, 5, 100), qRgba(0, 0, 0, 64)) << "shadow still there";
}

} // namespace
