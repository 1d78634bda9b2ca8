/*
 * Checks CCapture's window, application and full-screen captures by comparing them with pixels,
 * rectangles and cursor data that the test desktop reads from the X server itself. Each test
 * arranges windows, focus and pointer, captures, and then grabs the same area of the root window,
 * so the screen must not change between the two. Shapes and cursor positions are expected relative
 * to the picture's top left corner. The last test destroys the window at successive points of the
 * capture and checks that the record stays consistent.
 */
#include "capture/Capture.h"
#include "platform/x11/X11WindowSystem.h"
#include "support/DestroyingWindowSystem.h"
#include "support/TestUtil.h"
#include "support/X11TestDesktop.h"

#include <functional>
#include <optional>

#include <gtest/gtest.h>
#include <xcb/xfixes.h>

namespace {

// Brings the capture to the opaque 32-bit format that the expected images here use, so that only
// colours count in a comparison.
QImage Picture(const CCapture& capture)
{
    return capture.image.handle().convertToFormat(QImage::Format_RGB32);
}

class CaptureX11Test : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.ok());
        ws = createX11WindowSystem();
        ASSERT_TRUE(ws);
        capture = std::make_unique<CCapture>(*ws, settings);
        // In the screen corner, clear of the windows the tests open; a test that needs the pointer
        // elsewhere moves it itself.
        desktop.warpPointer(5, 5);
    }
    // Where the cursor image's corner lies on the screen, read straight from the server;
    // empty when the server cannot say.
    std::optional<QPoint> CursorCorner()
    {
        xcb_connection_t* c = desktop.connection();
        // XFixes expects a client to announce its version before it uses other requests, so this
        // query must precede the cursor request on the same connection.
        const Reply<xcb_xfixes_query_version_reply_t> version(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 4, 0), nullptr));
        const Reply<xcb_xfixes_get_cursor_image_reply_t> reply(
            xcb_xfixes_get_cursor_image_reply(c, xcb_xfixes_get_cursor_image(c), nullptr));
        if (!version || !reply)
            return std::nullopt;
        // The server reports the position of the hotspot, not of the image. A hotspot at (450,
        // 350) that lies (4, 3) into the image puts the corner at (446, 347).
        return QPoint(reply->x - reply->xhot, reply->y - reply->yhot);
    }

    X11TestDesktop desktop;
    std::unique_ptr<WindowSystem> ws;
    AppSettings settings;
    std::unique_ptr<CCapture> capture;
};

TEST_F(CaptureX11Test, WindowModeTakesTheWindowAndItsFrame)
{
    const xcb_window_t w =
        desktop.create({.rect = {400, 300, 320, 200}, .rgb = 0x3366CC, .title = "Probe window"});
    ASSERT_TRUE(w);
    desktop.activate(w);
    // Puts the pointer over the client, so the cursor falls inside the captured area.
    desktop.warpPointer(450, 350);

    ASSERT_TRUE(capture->CaptureWindows(false));
    const QRect frame = desktop.frameRect(w);
    EXPECT_TRUE(ImagesEqual(desktop.grabRoot(frame), Picture(*capture)));
    EXPECT_EQ(capture->shapeBox, Rect(0, 0, frame.width(), frame.height()));
    EXPECT_EQ(capture->shape, QRegion(0, 0, frame.width(), frame.height()));
    const QRect client = desktop.clientRect(w).translated(-frame.topLeft());
    QImage inside(client.size(), QImage::Format_RGB32);
    inside.fill(QColor(0x33, 0x66, 0xCC));
    // With the pointer over the client, a uniform colour also proves that the cursor is recorded
    // separately and not drawn into the picture.
    EXPECT_TRUE(ImagesEqual(inside, Picture(*capture).copy(client)));
    EXPECT_EQ(capture->title, QStringLiteral("Probe window"));
    const std::optional<QPoint> corner = CursorCorner();
    ASSERT_TRUE(corner);
    EXPECT_EQ(QPoint(capture->cursorX, capture->cursorY), *corner - frame.topLeft());
    EXPECT_FALSE(capture->cursor.isNull());
}

TEST_F(CaptureX11Test, ShapedWindowGivesItsShape)
{
    const xcb_window_t w = desktop.create({.rect = {500, 400, 100, 80}, .rgb = 0xCC3300});
    ASSERT_TRUE(w);
    // Undecorated, so that the window rectangle is the shaped window itself.
    const std::uint32_t motif[5] = {2, 0, 0, 0, 0};
    desktop.setProperty(w, "_MOTIF_WM_HINTS", desktop.atom("_MOTIF_WM_HINTS"), 32, motif, 5);
    QRegion notch(0, 0, 100, 80);
    notch -= QRegion(30, 0, 40, 30);
    // The region lacks x 30 to 69 in the top 30 rows, which leaves a U of 8000 - 1200 = 6800
    // pixels.
    desktop.setShape(w, notch);
    desktop.activate(w);

    ASSERT_TRUE(capture->CaptureWindows(false));
    // The picture keeps the full bounding rectangle; only the shape records the notch.
    EXPECT_EQ(capture->image.rect(), Rect(0, 0, 100, 80));
    EXPECT_EQ(capture->shape, notch);
    // (5, 5) lies to the left of the notch and so belongs to the window.
    EXPECT_EQ(Picture(*capture).pixelColor(5, 5), QColor(0xCC, 0x33, 0x00));
}

TEST_F(CaptureX11Test, ApplicationModeUnitesAWindowAndItsDialog)
{
    const xcb_window_t main = desktop.create(
        {.rect = {200, 200, 400, 300}, .rgb = 0x204080, .title = "Main", .pid = 4242});
    const xcb_window_t dialog = desktop.create({.rect = {550, 420, 200, 150},
                                                .rgb = 0x80C040,
                                                .title = "Dialog",
                                                .transientFor = main,
                                                .pid = 4242});
    // Has another pid and lies up and to the left of both windows, so including it by mistake
    // would visibly enlarge the picture.
    const xcb_window_t stranger =
        desktop.create({.rect = {50, 50, 100, 100}, .rgb = 0xFFFFFF, .pid = 4343});
    ASSERT_TRUE(main && dialog && stranger);
    desktop.activate(main);
    // Activated last, so the dialog is the active window: it supplies the title and is the one
    // captured in window mode below.
    desktop.activate(dialog);

    ASSERT_TRUE(capture->CaptureWindows(true));
    const QRect mainFrame = desktop.frameRect(main);
    const QRect dialogFrame = desktop.frameRect(dialog);
    const QRect both = mainFrame.united(dialogFrame);
    EXPECT_TRUE(ImagesEqual(desktop.grabRoot(both), Picture(*capture)));
    QRegion expected(mainFrame);
    expected += dialogFrame;
    // The shape is the union of the two frames, not their bounding rectangle, so picture corners
    // that neither window covers are outside it.
    EXPECT_EQ(capture->shape, expected.translated(-both.topLeft()));
    EXPECT_EQ(capture->title, QStringLiteral("Dialog"));

    ASSERT_TRUE(capture->CaptureWindows(false));
    EXPECT_EQ(capture->image.rect(), Rect(0, 0, dialogFrame.width(), dialogFrame.height()));
}

// Two monitors side by side on the one screen, removed again when the test ends.
class SplitMonitors
{
public:
    SplitMonitors()
    {
        // The geometry gives pixels/millimetres for width and height, then the offset. The output
        // goes to the left monitor and the right one gets none; the right is tried only if the
        // left succeeded.
        m_ok = RunTool(QStringLiteral("xrandr"),
                       {QStringLiteral("--setmonitor"), QStringLiteral("vellumo-left"),
                        QStringLiteral("960/254x1080/286+0+0"), QStringLiteral("screen")}) &&
               RunTool(QStringLiteral("xrandr"),
                       {QStringLiteral("--setmonitor"), QStringLiteral("vellumo-right"),
                        QStringLiteral("960/254x1080/286+960+0"), QStringLiteral("none")});
    }
    ~SplitMonitors()
    {
        // Both are removed even when the constructor failed halfway, and the results are ignored
        // because there is nothing left to undo.
        RunTool(QStringLiteral("xrandr"),
                {QStringLiteral("--delmonitor"), QStringLiteral("vellumo-left")});
        RunTool(QStringLiteral("xrandr"),
                {QStringLiteral("--delmonitor"), QStringLiteral("vellumo-right")});
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};

TEST_F(CaptureX11Test, FullScreenIsTheMonitorUnderThePointerOrAllWithCtrl)
{
    // Spans x 900 to 1019 across the split at 960, so each half shows 60 columns of it.
    // Override-redirect keeps the window manager from moving or framing it.
    desktop.create({.rect = {900, 500, 120, 60}, .rgb = 0xFF8800, .overrideRedirect = true});
    // A local object, so the monitors are removed even if an assertion leaves the test early.
    SplitMonitors monitors;
    ASSERT_TRUE(monitors.ok());
    struct Case
    {
        const char* name;
        QPoint pointer;
        bool ctrl;
        QRect area;
    };
    const Case cases[] = {
        {"left", {100, 100}, false, {0, 0, 960, 1080}},
        {"right", {1500, 900}, false, {960, 0, 960, 1080}},
        {"ctrl held", {1500, 900}, true, {0, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        desktop.warpPointer(c.pointer.x(), c.pointer.y());
        desktop.setCtrl(c.ctrl);
        capture->Capture(CaptureMode::FullScreen);
        // Released before the assertions, which could otherwise end the test with the key still
        // down.
        desktop.setCtrl(false);
        ASSERT_TRUE(capture->IsValid());
        EXPECT_EQ(capture->title, QStringLiteral("Full Screen"));
        EXPECT_TRUE(ImagesEqual(desktop.grabRoot(c.area), Picture(*capture)));
        const std::optional<QPoint> corner = CursorCorner();
        ASSERT_TRUE(corner);
        // On the right monitor the area starts at x 960, so a pointer at 1500 is at 540 in the
        // picture.
        EXPECT_EQ(QPoint(capture->cursorX, capture->cursorY), *corner - c.area.topLeft());
    }
}

TEST_F(CaptureX11Test, WindowDestroyedDuringTheCaptureFailsCleanlyOrKeepsThePicture)
{
    // Window mode asks: rectangle, style, own shape (capture rectangle), then rectangle,
    // rectangle, style, own shape, style, own shape (shape), then title.
    for (int atQuery = 1; atQuery <= 10; ++atQuery) {
        SCOPED_TRACE(atQuery);
        const xcb_window_t w = desktop.create({.rect = {300, 300, 200, 100}, .rgb = 0x00AA55});
        ASSERT_TRUE(w);
        desktop.activate(w);
        DestroyingWindowSystem dying(
            *ws, [&] { desktop.destroy(w); }, atQuery);
        CCapture engine(dying, settings);
        const bool ok = engine.CaptureWindows(false);
        EXPECT_EQ(ok, engine.IsValid());
        // Queries 1 and 2 belong to the first measurement, so losing the window there must fail.
        // From 3 on either outcome is allowed, provided the record is consistent.
        if (atQuery <= 2) {
            EXPECT_FALSE(ok) << "gone before it was measured";
        }
        if (ok) {
            // Equality with its own intersection means that shapeBox lies entirely within the
            // picture.
            EXPECT_EQ(engine.shapeBox, engine.image.rect().intersected(engine.shapeBox));
        }
        desktop.destroy(w);
    }
    // Asked of ws itself, which served all ten rounds.
    EXPECT_TRUE(ws->virtualScreen().width() > 0) << "the connection survived";
}

} // namespace
