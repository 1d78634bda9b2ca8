// The countdown window on a real X server: where it stands, that clicks pass through it,
// that it never takes the focus and that it is cut to the glyphs without a compositor.
#include "frame/OsdWnd.h"
#include "support/X11TestDesktop.h"

#include <QGuiApplication>
#include <QScreen>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/shape.h>
#include <xcb/xcb.h>

namespace {

// Qt's own connection, borrowed and never to be closed here. Requests on one connection are
// handled in order, so the server knows a window Qt has created before it gets a question about
// it. Works only on the xcb platform, where the native interface exists.
xcb_connection_t* Connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// Returns 0 for an empty region and -1 without a reply, so a failed request cannot pass for a
// window that takes no clicks.
int ShapeRectangles(xcb_window_t window, xcb_shape_kind_t kind)
{
    Reply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
        Connection(), xcb_shape_get_rectangles(Connection(), window, kind), nullptr));
    return reply ? xcb_shape_get_rectangles_rectangles_length(reply.get()) : -1;
}

Reply<xcb_get_window_attributes_reply_t> Attributes(xcb_window_t window)
{
    return Reply<xcb_get_window_attributes_reply_t>(xcb_get_window_attributes_reply(
        Connection(), xcb_get_window_attributes(Connection(), window), nullptr));
}

// Asked afresh on each call, so a waiting loop sees the window get mapped; -1 without a
// reply.
int MapState(xcb_window_t window)
{
    const Reply<xcb_get_window_attributes_reply_t> attributes = Attributes(window);
    return attributes ? int(attributes->map_state) : -1;
}

TEST(Countdown, StandsAtTheWorkAreaCornerAndLetsClicksThrough)
{
    COsdWnd osd([] { return false; });
    osd.ShowOsdText(QStringLiteral("3"));
    const auto window = xcb_window_t(osd.winId());
    QTRY_VERIFY(osd.isVisible());

    Reply<xcb_get_window_attributes_reply_t> attributes = Attributes(window);
    ASSERT_TRUE(attributes);
    EXPECT_TRUE(attributes->override_redirect) << "no window manager frame, no focus";
    // isVisible() is only Qt's view; the server calls a window viewable once it and its ancestors
    // are mapped. The attributes fetched above are a snapshot, so the wait has to ask again.
    QTRY_COMPARE(MapState(window), int(XCB_MAP_STATE_VIEWABLE));

    const QRect work = QGuiApplication::primaryScreen()->availableGeometry();
    // Translating the window's own 0,0 to the root gives its place as the server sees it. With a
    // work area of 1920x1040 at 0,0 and a window of 200x100, the origin must be 1680,940: 1680 +
    // 200 = 1920 - 40, and 940 + 100 = 1040.
    Reply<xcb_translate_coordinates_reply_t> origin(xcb_translate_coordinates_reply(
        Connection(),
        xcb_translate_coordinates(Connection(), window,
                                  xcb_setup_roots_iterator(xcb_get_setup(Connection())).data->root,
                                  0, 0),
        nullptr));
    ASSERT_TRUE(origin);
    EXPECT_EQ(origin->dst_x + osd.width(), work.x() + work.width() - 40);
    EXPECT_EQ(origin->dst_y + osd.height(), work.y() + work.height());

    EXPECT_EQ(ShapeRectangles(window, XCB_SHAPE_SK_INPUT), 0) << "clicks pass through";
    // An unshaped window reports a single bounding rectangle, so more than one shows that a shape
    // was set.
    EXPECT_GT(ShapeRectangles(window, XCB_SHAPE_SK_BOUNDING), 1) << "cut to the glyphs";
    EXPECT_FALSE(osd.isActiveWindow());

    osd.HideOsd();
    QTRY_VERIFY(!osd.isVisible());
}

TEST(Countdown, HidesItselfAfterTheDisplayTime)
{
    COsdWnd osd([] { return true; });
    osd.ShowOsdText(QStringLiteral("1"));
    QTRY_VERIFY(osd.isVisible());
    // Nothing calls HideOsd here, so only the window's own timing can end the wait; three times
    // the display time leaves room for a slow machine.
    QTRY_VERIFY_WITH_TIMEOUT(!osd.isVisible(), COsdWnd::kDisplayTime * 3);
    EXPECT_EQ(osd.state(), COsdWnd::Hidden);
}

} // namespace
