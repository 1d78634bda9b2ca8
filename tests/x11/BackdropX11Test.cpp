/*
 * Checks what CCapture delivers on an X11 test desktop for windows that are translucent, shadowed,
 * covered or closing, for the most part while picom composites the screen. A test starts the
 * compositor if it needs one, opens and activates a window, sets bits in the shared settings and
 * calls CaptureWindows. Expected positions come from the desktop's frame and client rectangles,
 * which PictureOrigin and PartsIn turn into picture coordinates. PictureOrigin reads the shapeBox
 * of the latest capture, so it has to be called after that capture and before the window is
 * destroyed.
 */
#include "capture/Capture.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/Compositor.h"
#include "support/DestroyingWindowSystem.h"
#include "support/TestUtil.h"
#include "support/X11TestDesktop.h"

#include <gtest/gtest.h>

namespace {

constexpr int kShadowRadius = Compositor::kShadowRadius;
constexpr double kShadowOpacity = Compositor::kShadowOpacity;

constexpr std::uint32_t kOpaqueBlue = 0xFF3366CC;
constexpr std::uint32_t kHalfRed = 0x80800000; // premultiplied: red at alpha 128
constexpr QRect kClient(400, 300, 300, 200);

class BackdropX11Test : public testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can use ws and
        // capture without checking them.
        ASSERT_TRUE(desktop.ok());
        ws = createX11WindowSystem();
        ASSERT_TRUE(ws);
        desktop.warpPointer(5, 5);
        settings.Flags = 0; // a new record clears behind translucent windows
        // Tests change settings after this point and expect the next capture to follow, so the
        // engine has to see this very object and not a copy.
        capture = std::make_unique<CCapture>(*ws, settings);
    }
    // Left to each test instead of SetUp, because some tests need the screen without a compositor
    // first.
    void StartCompositor()
    {
        if (!Compositor::Installed())
            GTEST_SKIP() << "picom is not installed: run scripts/install-deps.sh";
        compositor = std::make_unique<Compositor>(desktop);
        ASSERT_TRUE(compositor->running()) << "picom did not take the screen";
    }
    // A window with a 32-bit visual: opaque blue above, half-transparent red bottom left,
    // fully transparent bottom right.
    xcb_window_t TranslucentWindow(const QRect& rect)
    {
        // Colour 0 with an alpha channel is what leaves the unpainted bottom right quarter
        // transparent. A failed create gives 0, which callers have to test for.
        const xcb_window_t w = desktop.create({.rect = rect, .rgb = 0, .argb = true});
        if (w)
            Paint(w, rect.size());
        return w;
    }
    void Paint(xcb_window_t w, QSize size)
    {
        // For a 300x200 client, blue covers 300x100 at (0, 0) and red 150x100 at (0, 100). The
        // 150x100 at (150, 100) is left as it was created.
        desktop.fill(w, QRect(0, 0, size.width(), size.height() / 2), kOpaqueBlue);
        desktop.fill(w, QRect(0, size.height() / 2, size.width() / 2, size.height() / 2), kHalfRed);
        // The condition is never true, so this waits out the whole timeout.
        WaitUntil([] { return false; }, 100); // the compositor shows the new pixels
    }
    // Where the client's parts lie in the picture.
    struct Parts
    {
        // The middle of each part, well away from edges where neighbouring colours or the frame
        // could interfere.
        QPoint opaque, half, clear;
    };
    Parts PartsIn(xcb_window_t w, QPoint pictureOrigin)
    {
        // In a 300x200 client the three points lie at (150, 50), (75, 150) and (225, 150) from the
        // client's corner.
        const QRect c = desktop.clientRect(w).translated(-pictureOrigin);
        return {c.topLeft() + QPoint(c.width() / 2, c.height() / 4),
                c.topLeft() + QPoint(c.width() / 4, c.height() * 3 / 4),
                c.topLeft() + QPoint(c.width() * 3 / 4, c.height() * 3 / 4)};
    }
    QPoint PictureOrigin(xcb_window_t w)
    {
        // shapeBox tells where the frame starts inside the picture, which is further in when a
        // shadow surrounds it. A frame at x 390 with shapeBox.left 10 means that the picture
        // begins at screen x 380.
        return desktop.frameRect(w).topLeft() -
               QPoint(capture->shapeBox.left, capture->shapeBox.top);
    }
    QColor PixelAt(QPoint p) { return capture->image.handle().pixelColor(p); }

    // Members are destroyed in reverse order: the compositor goes before the desktop it was built
    // on, and capture before the settings and window system it was given.
    X11TestDesktop desktop;
    std::unique_ptr<WindowSystem> ws;
    AppSettings settings;
    std::unique_ptr<CCapture> capture;
    std::unique_ptr<Compositor> compositor;
};

// Compares the colour channels one by one and leaves alpha out; a failure prints the whole colour,
// not just the channel that differs.
void ExpectNear(const QColor& actual, const QColor& expected, int tolerance)
{
    EXPECT_NEAR(actual.red(), expected.red(), tolerance) << actual.name().toStdString();
    EXPECT_NEAR(actual.green(), expected.green(), tolerance) << actual.name().toStdString();
    EXPECT_NEAR(actual.blue(), expected.blue(), tolerance) << actual.name().toStdString();
}

TEST_F(BackdropX11Test, ClearBackgroundPutsTranslucentPartsOverWhite)
{
    StartCompositor();
    const xcb_window_t w = TranslucentWindow(kClient);
    ASSERT_TRUE(w);
    desktop.activate(w);
    settings.Flags = FlagClearBehindTranslucent;

    ASSERT_TRUE(capture->CaptureWindows(false));
    EXPECT_FALSE(capture->nativeShadow);
    // The picture is exactly as large as the frame: clearing the background adds no room for a
    // shadow.
    EXPECT_EQ(capture->image.rect(), Rect::fromQRect(QRect(QPoint(), desktop.frameRect(w).size())));
    const Parts parts = PartsIn(w, PictureOrigin(w));
    EXPECT_EQ(PixelAt(parts.opaque), QColor(0x33, 0x66, 0xCC));
    EXPECT_EQ(PixelAt(parts.clear), QColor(Qt::white));
    // Premultiplied red 128 plus white weighted by 255 - 128 = 127 gives red 255 and green and
    // blue 127. The tolerance allows for rounding in the blend.
    ExpectNear(PixelAt(parts.half), QColor(255, 127, 127), 2);
    EXPECT_EQ(desktop.windowsNamed("Vellumo", true), 0) << "the backdrop is gone again";
}

TEST_F(BackdropX11Test, NativeShadowGivesTheWindowsAlphaAndTheCompositorsShadow)
{
    StartCompositor();
    const xcb_window_t w = TranslucentWindow(kClient);
    ASSERT_TRUE(w);
    desktop.activate(w);
    settings.Flags = FlagNativeShadow;

    ASSERT_TRUE(capture->CaptureWindows(false));
    // Fatal, because everything below reads alphaImage.
    ASSERT_TRUE(capture->nativeShadow);
    const QImage& alpha = capture->alphaImage;
    ASSERT_EQ(alpha.size(), QSize(capture->image.width(), capture->image.height()));
    const QRect frame = desktop.frameRect(w);
    // The frame in picture coordinates, so its left edge equals the width of the shadow margin on
    // that side.
    const QRect inPicture = frame.translated(-PictureOrigin(w));
    EXPECT_EQ(capture->shapeBox.width(), frame.width());
    // The picture holds the shadow and no more than it: the compositor was told how far
    // it reaches.
    const QRect maximal = inPicture.adjusted(-kShadowRadius - 1, -kShadowRadius - 1,
                                             kShadowRadius + 1, kShadowRadius + 1);
    EXPECT_TRUE(maximal.contains(alpha.rect())) << "trimmed to the shadow";
    EXPECT_GE(inPicture.left(), 3);
    // QRect::bottom() is the last row inside the frame. In a picture 100 rows high with bottom 89,
    // 100 - 1 - 89 = 10 rows are left for the shadow.
    EXPECT_GE(alpha.height() - 1 - inPicture.bottom(), 3);

    const Parts parts = PartsIn(w, PictureOrigin(w));
    EXPECT_EQ(alpha.pixel(parts.opaque), qRgba(0x33, 0x66, 0xCC, 255));
    const QRgb half = alpha.pixel(parts.half);
    EXPECT_NEAR(qAlpha(half), 128, 1);
    // The colour is read without premultiplication: the painted 128 at alpha 128 comes back as 128
    // * 255 / 128 = 255.
    EXPECT_NEAR(qRed(half), 255, 2);
    // This also rules out the compositor's shadow showing through the window from behind.
    EXPECT_EQ(qAlpha(alpha.pixel(parts.clear)), 0) << "the window's own transparency";

    // Beside the frame the shadow is about half as strong as the compositor's opacity says
    // and fades outwards; the picture's corners are clear.
    const int middle = inPicture.center().y();
    const int maxShadow = int(kShadowOpacity * 255);
    // right() is the last column of the frame, so one more is the first column of pure shadow.
    const int near = qAlpha(alpha.pixel(inPicture.right() + 1, middle));
    const int far = qAlpha(alpha.pixel(inPicture.right() + kShadowRadius - 2, middle));
    // The bounds are wide because the exact strength depends on the blur. With a maxShadow of 200,
    // values from 51 to 151 pass.
    EXPECT_GT(near, maxShadow / 4);
    EXPECT_LT(near, maxShadow * 3 / 4 + 2);
    EXPECT_LT(far, near);
    EXPECT_EQ(qAlpha(alpha.pixel(0, 0)), 0);
    EXPECT_EQ(qAlpha(alpha.pixel(alpha.width() - 1, alpha.height() - 1)), 0);
    EXPECT_EQ(desktop.windowsNamed("Vellumo", true), 0);
}

TEST_F(BackdropX11Test, NoNativeShadowWhereItCannotShowButStillWhite)
{
    StartCompositor();
    struct Case
    {
        const char* name;
        QRect client;
        bool maximize;
    };
    const Case cases[] = {
        {"maximised", kClient, true},
        {"shadow would leave the screen", QRect(4, 300, 300, 200), false},
    };
    // Only the shadow bit is set, yet the clear part must come out white below: when the shadow
    // cannot be had, the capture falls back to a white backdrop.
    settings.Flags = FlagNativeShadow;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const xcb_window_t w = TranslucentWindow(c.client);
        ASSERT_TRUE(w);
        desktop.activate(w);
        if (c.maximize) {
            ASSERT_TRUE(desktop.maximize(w));
            // Maximising changes the client size, so the parts are painted again to match the
            // points PartsIn computes from the new size.
            Paint(w, desktop.clientRect(w).size());
        }
        ASSERT_TRUE(capture->CaptureWindows(false));
        EXPECT_FALSE(capture->nativeShadow);
        EXPECT_TRUE(capture->alphaImage.isNull());
        // The frame is cut to the screen, since only what lies on it can be in the picture.
        EXPECT_EQ(QSize(capture->image.width(), capture->image.height()),
                  desktop.frameRect(w).intersected(QRect(0, 0, 1920, 1080)).size());
        const Parts parts = PartsIn(w, PictureOrigin(w));
        EXPECT_EQ(PixelAt(parts.clear), QColor(Qt::white));
        desktop.destroy(w);
    }
}

TEST_F(BackdropX11Test, SeparateWindowsOfOneApplicationEachGetTheirOwnBackdrop)
{
    StartCompositor();
    const xcb_window_t left =
        desktop.create({.rect = {300, 300, 200, 150}, .rgb = 0x3366CC, .pid = 4242});
    // Its dialog, placed well apart.
    const xcb_window_t right = desktop.create(
        {.rect = {800, 300, 200, 150}, .rgb = 0x3366CC, .transientFor = left, .pid = 4242});
    ASSERT_TRUE(left && right);
    desktop.activate(right);

    ASSERT_TRUE(capture->CaptureWindows(true));
    // Taken with Flags still 0 as the reference, and copied because the next capture replaces the
    // engine's image.
    const QImage plain = capture->image.handle().copy();
    const Rect plainBox = capture->shapeBox;
    settings.Flags = FlagClearBehindTranslucent;
    ASSERT_TRUE(capture->CaptureWindows(true));
    // The pixel comparisons below use the same coordinates in both pictures, which holds only if
    // both cover the same area.
    ASSERT_EQ(capture->shapeBox, plainBox);
    const QImage over = capture->image.handle();
    ASSERT_EQ(over.size(), plain.size());

    // The picture spans both frames.
    const QPoint origin = desktop.frameRect(left).united(desktop.frameRect(right)).topLeft();
    const QRect l = desktop.frameRect(left).translated(-origin);
    const QRect r = desktop.frameRect(right).translated(-origin);
    // The sample points reach up to 8 pixels out from a frame, so the gap must be wide enough to
    // keep one window's ring away from the other's.
    ASSERT_GT(r.left() - l.right(), 20) << "the windows are apart";
    const int y = l.center().y();
    // Without decorations l.right() would be 199 and r.left() 500, putting the gap point at 349,
    // the ring points at 202 and 497 and the one beyond at 207.
    const QPoint gap((l.right() + r.left()) / 2, y);
    EXPECT_EQ(over.pixel(gap), plain.pixel(gap)) << "the gap shows the desktop";
    for (const QPoint ring : {QPoint(l.right() + 3, y), QPoint(r.left() - 3, y)}) {
        SCOPED_TRACE(ring.x());
        // Backdrop under the window's shadow: brighter than the desktop under it.
        EXPECT_GT(qGray(over.pixel(ring)), qGray(plain.pixel(ring)));
    }
    // Brighter at 3 pixels but unchanged at 8 means that the backdrop ends close to the frame. One
    // backdrop spanning both windows would change this pixel too.
    const QPoint beyondRing(l.right() + 8, y);
    EXPECT_EQ(over.pixel(beyondRing), plain.pixel(beyondRing));
}

TEST_F(BackdropX11Test, WithoutCompositorTheBitsChangeNothing)
{
    ASSERT_FALSE(ws->compositorRunning()) << "another compositor runs on the test display";
    const xcb_window_t w = desktop.create({.rect = kClient, .rgb = 0x3366CC});
    ASSERT_TRUE(w);
    desktop.activate(w);
    ASSERT_TRUE(capture->CaptureWindows(false));
    const QImage plain = capture->image.handle().copy();
    settings.Flags = FlagClearBehindTranslucent | FlagNativeShadow;
    ASSERT_TRUE(capture->CaptureWindows(false));
    EXPECT_TRUE(ImagesEqual(plain, capture->image.handle()));
    EXPECT_FALSE(capture->nativeShadow);
    // No backdrop was even made, so nothing waited for one to show.
    EXPECT_EQ(desktop.windowsNamed("Vellumo", false), 0);
}

TEST_F(BackdropX11Test, CoveredWindowGivesItsOwnPixels)
{
    // The run without a compositor has to come first, because a started one stays until the
    // fixture is destroyed.
    for (const bool composited : {false, true}) {
        SCOPED_TRACE(composited ? "with a compositor" : "without a compositor");
        if (composited) {
            StartCompositor();
            // GTEST_SKIP returns only from StartCompositor, so the test has to leave by itself.
            if (IsSkipped())
                return;
        }
        const xcb_window_t w = desktop.create({.rect = kClient, .rgb = 0x3366CC});
        ASSERT_TRUE(w);
        desktop.activate(w);
        // Above it, without taking the focus.
        const xcb_window_t cover = desktop.create(
            {.rect = {500, 250, 300, 150}, .rgb = 0xCC3300, .overrideRedirect = true});
        ASSERT_TRUE(cover);
        WaitUntil([] { return false; }, 100);
        const QRect client = desktop.clientRect(w);

        // The first pass leaves the covered bit set, so it is cleared for the plain capture.
        settings.Flags2 = 0;
        ASSERT_TRUE(capture->CaptureWindows(false));
        QImage inside = capture->image.handle().copy(client.translated(-PictureOrigin(w)));
        // The cover spans x 500 to 799 and y 250 to 399, the client x 400 to 699 and y 300 to 499.
        // The client's top right pixel, (699, 300), is therefore under the cover.
        EXPECT_EQ(inside.pixelColor(client.width() - 1, 0), QColor(0xCC, 0x33, 0x00))
            << "the cover shows in a plain capture";

        settings.Flags2 = Flag2CaptureCovered;
        ASSERT_TRUE(capture->CaptureWindows(false));
        inside = capture->image.handle().copy(client.translated(-PictureOrigin(w)));
        QImage expected(client.size(), QImage::Format_RGB32);
        expected.fill(QColor(0x33, 0x66, 0xCC));
        EXPECT_TRUE(ImagesEqual(expected, inside.convertToFormat(QImage::Format_RGB32)));
        desktop.destroy(cover);
        desktop.destroy(w);
    }
}

TEST_F(BackdropX11Test, WindowClosingDuringABackdropCaptureLeavesAConsistentRecord)
{
    StartCompositor();
    settings.Flags = FlagNativeShadow;
    // Every moment of the capture: before it is measured, at the copy over white, between
    // the two copies and after them.
    for (int atQuery = 1; atQuery <= 12; ++atQuery) {
        SCOPED_TRACE(atQuery);
        const xcb_window_t w = TranslucentWindow(kClient);
        ASSERT_TRUE(w);
        desktop.activate(w);
        DestroyingWindowSystem dying(
            *ws, [&] { desktop.destroy(w); }, atQuery);
        // A separate engine, since the fixture's capture talks to ws directly and would never
        // trigger the destruction.
        CCapture engine(dying, settings);
        const bool ok = engine.CaptureWindows(false);
        // Success and failure are both acceptable here; what counts is that the result agrees with
        // the state of the record.
        EXPECT_EQ(ok, engine.IsValid());
        if (ok && engine.nativeShadow) {
            EXPECT_EQ(engine.alphaImage.size(), QSize(engine.image.width(), engine.image.height()));
        }
        if (ok && !engine.nativeShadow) {
            EXPECT_TRUE(engine.alphaImage.isNull());
        }
        EXPECT_EQ(desktop.windowsNamed("Vellumo", true), 0) << "no backdrop left behind";
        // The capture may end before query atQuery is reached, in which case the window is still
        // there and would disturb the next round.
        desktop.destroy(w);
    }
}

} // namespace
