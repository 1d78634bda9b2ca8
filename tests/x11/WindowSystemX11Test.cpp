/*
 * Sets up windows and properties on a live X desktop through X11TestDesktop and checks what a
 * WindowSystem reports about them: stacking, geometry, styles, properties, screen grabs, pings and
 * hiding. The fixture gives each of its tests a fresh desktop object and window system. Tests
 * often sync the desktop before asking, because the window system has to find the change already
 * made. Other threads play a toolkit that answers pings or a window manager that acts late, on
 * connections other than the fixture's desktop.
 */
#include "platform/x11/X11WindowSystem.h"
#include "support/TestUtil.h"
#include "support/X11TestDesktop.h"

#include <atomic>
#include <chrono>
#include <thread>
#include <unistd.h>

#include <QFile>

#include <gtest/gtest.h>

namespace {

class WindowSystemX11Test : public testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(desktop.ok());
        ws = createX11WindowSystem();
        ASSERT_TRUE(ws);
    }
    // Brings the desktop's QRect into the form ws returns, where the last two numbers are the
    // right and bottom edges: 50 by 40 at (600, 600) is Rect(600, 600, 650, 640).
    Rect FrameOf(xcb_window_t w) { return Rect::fromQRect(desktop.frameRect(w)); }

    X11TestDesktop desktop;
    std::unique_ptr<WindowSystem> ws;
};

TEST(WindowSystemX11, NoDisplayGivesNoWindowSystem)
{
    // No server is expected on this display number; the factory has to report the failed
    // connection as a null pointer.
    EXPECT_EQ(createX11WindowSystem(":4242"), nullptr);
}

TEST_F(WindowSystemX11Test, ReportsFactsOfAManagedWindow)
{
    const xcb_window_t main = desktop.create({.rect = {200, 150, 300, 200},
                                              .rgb = 0x336699,
                                              .title = "Grüße",
                                              .windowClass = "Probe",
                                              .pid = std::uint32_t(getpid())});
    const xcb_window_t dialog = desktop.create(
        {.rect = {260, 220, 120, 80}, .rgb = 0x00FF00, .transientFor = main, .fixedSize = true});
    const xcb_window_t popup = desktop.create({.rect = {600, 600, 50, 40},
                                               .rgb = 0xFF0000,
                                               .overrideRedirect = true,
                                               .transientFor = main});
    ASSERT_TRUE(main && dialog && popup);

    const std::vector<WindowId> stack = ws->topLevelWindows();
    // The stack runs from the top down, so a smaller index is nearer the user. A window not found
    // gets stack.size() as its index, so the last check, with the two before it, proves that all
    // three are listed.
    const auto at = [&](WindowId w) {
        return std::find(stack.begin(), stack.end(), w) - stack.begin();
    };
    ASSERT_LT(at(popup), at(dialog));
    ASSERT_LT(at(dialog), at(main));
    ASSERT_LT(at(main), std::ptrdiff_t(stack.size()));

    EXPECT_EQ(ws->windowRect(main), FrameOf(main));
    EXPECT_EQ(ws->clientRect(main), Rect::fromQRect(desktop.clientRect(main)));
    EXPECT_NE(ws->windowRect(main), ws->clientRect(main)) << "openbox decorates";
    EXPECT_EQ(ws->windowRect(popup), Rect(600, 600, 650, 640));

    const auto mainStyle = ws->style(main);
    ASSERT_TRUE(mainStyle);
    EXPECT_TRUE(mainStyle->visible);
    EXPECT_TRUE(mainStyle->framed);
    EXPECT_TRUE(mainStyle->resizable);
    EXPECT_FALSE(mainStyle->child);
    EXPECT_FALSE(mainStyle->toolWindow);
    EXPECT_TRUE(ws->style(dialog)->dialogFrame());
    EXPECT_TRUE(ws->style(popup)->toolWindow);
    EXPECT_FALSE(ws->style(popup)->framed);

    EXPECT_EQ(ws->title(main), QStringLiteral("Grüße"));
    EXPECT_EQ(ws->windowClass(main), QStringLiteral("Probe"));
    EXPECT_EQ(ws->processId(main), std::uint32_t(getpid()));
    EXPECT_EQ(ws->owner(dialog), main);
    EXPECT_EQ(ws->owner(popup), main);
    EXPECT_EQ(ws->owner(main), NoWindow);
    EXPECT_EQ(ws->windowType(dialog), WindowType::Dialog) << "untyped transient";
    EXPECT_EQ(ws->windowType(main), WindowType::Normal);
    EXPECT_EQ(ws->shapeRegion(main), std::nullopt);

    desktop.activate(dialog);
    EXPECT_EQ(ws->activeWindow(), dialog);
    EXPECT_TRUE(ws->activate(main));
    EXPECT_TRUE(WaitUntil([&] { return desktop.activeWindow() == main; }));
    EXPECT_TRUE(ws->responds(main, 250)) << "no ping protocol: counts as answering";
}

TEST_F(WindowSystemX11Test, BadPropertiesReadAsMissing)
{
    const xcb_window_t w = desktop.create({.rect = {100, 100, 80, 60}, .rgb = 0x123456});
    ASSERT_TRUE(w);
    struct Case
    {
        const char* name;
        std::function<void()> set;
    };
    const std::uint32_t pidWord = 77;
    const char text[] = "77";
    // The cases build on one window in this order: the property starts out absent, and the foreign
    // WM_CLIENT_MACHINE comes last because it stays set and could by itself make later cases read
    // as missing.
    const Case cases[] = {
        {"missing", [] {}},
        {"wrong type", [&] { desktop.setProperty(w, "_NET_WM_PID", XCB_ATOM_STRING, 8, text, 2); }},
        {"wrong format",
         [&] { desktop.setProperty(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 8, text, 2); }},
        {"empty",
         [&] { desktop.setProperty(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pidWord, 0); }},
        {"other machine",
         [&] {
             // The pid itself is well formed here; it is refused because a process number means
             // nothing on a different host.
             desktop.setProperty(w, "_NET_WM_PID", XCB_ATOM_CARDINAL, 32, &pidWord, 1);
             const char host[] = "elsewhere.invalid";
             desktop.setProperty(w, "WM_CLIENT_MACHINE", XCB_ATOM_STRING, 8, host,
                                 int(sizeof host - 1));
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.set();
        desktop.sync();
        EXPECT_EQ(ws->processId(w), std::nullopt);
    }
    // Three more damaged properties: a window type not stored as an atom, frame extents with one
    // number instead of four, and an owner property of the right type with no items. Each has to
    // read like an absent property.
    desktop.setProperty(w, "_NET_WM_WINDOW_TYPE", XCB_ATOM_CARDINAL, 32, &pidWord, 1);
    desktop.setProperty(w, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32, &pidWord, 1);
    xcb_change_property(desktop.connection(), XCB_PROP_MODE_REPLACE, w, XCB_ATOM_WM_TRANSIENT_FOR,
                        XCB_ATOM_WINDOW, 32, 0, nullptr);
    desktop.sync();
    EXPECT_EQ(ws->windowType(w), WindowType::Normal);
    EXPECT_EQ(ws->clientFrameExtents(w), std::nullopt);
    EXPECT_EQ(ws->owner(w), NoWindow);
    EXPECT_EQ(ws->title(w), QString());
}

TEST_F(WindowSystemX11Test, ClientFrameExtentsAreLeftTopRightBottom)
{
    const xcb_window_t w = desktop.create({.rect = {100, 100, 200, 200}, .rgb = 0x123456});
    const std::uint32_t extents[] = {1, 2, 3, 4}; // left, right, top, bottom
    desktop.setProperty(w, "_GTK_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 32, extents, 4);
    desktop.sync();
    // Margins puts top before right, so the property's 3 moves to second place and its 2 to third.
    EXPECT_EQ(ws->clientFrameExtents(w), (Margins{1, 3, 2, 4}));
}

TEST_F(WindowSystemX11Test, VanishedWindowGivesEmptyAnswers)
{
    const xcb_window_t w =
        desktop.create({.rect = {100, 100, 80, 60}, .rgb = 0x123456, .title = "gone"});
    ASSERT_TRUE(w);
    desktop.destroy(w);
    // From here w is an id the server no longer knows. Queries have to turn that error into an
    // empty optional, an empty string or list, NoWindow or false.
    EXPECT_EQ(ws->windowRect(w), std::nullopt);
    EXPECT_EQ(ws->clientRect(w), std::nullopt);
    EXPECT_EQ(ws->style(w), std::nullopt);
    EXPECT_EQ(ws->shapeRegion(w), std::nullopt);
    EXPECT_EQ(ws->title(w), QString());
    EXPECT_EQ(ws->owner(w), NoWindow);
    EXPECT_EQ(ws->parent(w), NoWindow);
    EXPECT_TRUE(ws->children(w).empty());
    EXPECT_FALSE(ws->activate(w));
    EXPECT_FALSE(ws->responds(w, 50));
    EXPECT_EQ(ws->windowRect(NoWindow), std::nullopt);
    // The connection survives all of it.
    EXPECT_EQ(ws->virtualScreen(), Rect(0, 0, 1920, 1080));
}

TEST_F(WindowSystemX11Test, ShapeIsRelativeToTheWindowRectangle)
{
    const xcb_window_t w =
        desktop.create({.rect = {300, 300, 100, 100}, .rgb = 0xFF00FF, .overrideRedirect = true});
    // The bars cover x 40 to 59 and y 40 to 59 of the window. The region has to come back without
    // the window's offset of (300, 300), and the window rectangle stays the full 100 by 100
    // square.
    QRegion cross(40, 0, 20, 100);
    cross += QRect(0, 40, 100, 20);
    desktop.setShape(w, cross);
    EXPECT_EQ(ws->shapeRegion(w), cross);
    EXPECT_EQ(ws->windowRect(w), Rect(300, 300, 400, 400));
}

TEST_F(WindowSystemX11Test, GrabsTheSamePixelsEitherWay)
{
    desktop.create({.rect = {10, 10, 101, 37}, .rgb = 0x102030, .overrideRedirect = true});
    desktop.create({.rect = {60, 20, 13, 50}, .rgb = 0xA0B0C0, .overrideRedirect = true});
    // The area is 123 by 61 pixels and ends at y 67, so it cuts the second window, which reaches y
    // 69, and takes in a strip of what lies left of and above both windows.
    const Rect area(5, 7, 5 + 123, 7 + 61); // odd width: rows padded
    const QImage reference = desktop.grabRoot(area.toQRect());
    for (ScreenGrabMethod method : {ScreenGrabMethod::SharedMemory, ScreenGrabMethod::GetImage}) {
        SCOPED_TRACE(int(method));
        auto grabber = createX11WindowSystem(nullptr, method);
        Bitmap32 image;
        ASSERT_TRUE(grabber->grabScreen(area, image));
        EXPECT_EQ(image.format(), Bitmap32::Format24);
        EXPECT_TRUE(ImagesEqual(reference, image.handle()));
    }
}

// Bytes of this process's System V shared memory mappings (the grab segment).
std::size_t SharedSegmentBytes()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    if (!maps.open(QIODevice::ReadOnly))
        return 0;
    std::size_t total = 0;
    for (const QByteArray& line : maps.readAll().split('\n')) {
        if (!line.contains("/SYSV"))
            continue;
        // Each line starts with the range in hexadecimal. For example, 7f0000000000-7f00007e9000
        // gives 0x7e9000, or 8294400 bytes, exactly the 1920 by 1080 by 4 that WaitForSegment()
        // looks for.
        const QList<QByteArray> range = line.left(line.indexOf(' ')).split('-');
        if (range.size() == 2)
            total +=
                std::size_t(range[1].toULongLong(nullptr, 16) - range[0].toULongLong(nullptr, 16));
    }
    return total;
}

// Polls because the segment may appear some time after the call that causes it: 200 tries with 25
// ms between them, about 5 seconds. Present means at least one full screen at 4 bytes a pixel in
// total, so a smaller segment counts as absent.
bool WaitForSegment(bool present)
{
    for (int i = 0; i < 200; ++i) {
        if ((SharedSegmentBytes() >= 1920u * 1080u * 4u) == present)
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    return false;
}

// A large grab through the socket (or the word that one follows) leaves a shared segment
// for the grabs that follow; they read what the screen shows now, and idling gives the
// segment back.
TEST_F(WindowSystemX11Test, GrabsAfterALargeOneGoThroughASegmentUntilIdle)
{
    ASSERT_EQ(SharedSegmentBytes(), 0u);
    const xcb_window_t a =
        desktop.create({.rect = {0, 0, 1920, 1080}, .rgb = 0x204060, .overrideRedirect = true});
    desktop.create({.rect = {33, 71, 517, 211}, .rgb = 0xC0A080, .overrideRedirect = true});
    const Rect screen(0, 0, 1920, 1080);
    Bitmap32 image;
    ASSERT_TRUE(ws->grabScreen(screen, image));
    EXPECT_TRUE(ImagesEqual(desktop.grabRoot(screen.toQRect()), image.handle()));
    ASSERT_TRUE(WaitForSegment(true)) << "no segment after a full-screen grab";

    // The screen changes between the grabs, so pixels left over from the earlier one would fail
    // the comparison. The second area, 1001 by 777, is smaller than the screen-sized segment and
    // must still come out with its rows in place.
    desktop.create({.rect = {900, 500, 301, 97}, .rgb = 0x10F020, .overrideRedirect = true});
    desktop.destroy(a);
    const Rect part(7, 5, 7 + 1001, 5 + 777);
    for (const Rect& area : {screen, part}) {
        ASSERT_TRUE(ws->grabScreen(area, image));
        EXPECT_TRUE(ImagesEqual(desktop.grabRoot(area.toQRect()), image.handle()));
    }

    ws->releaseIdleResources();
    EXPECT_EQ(SharedSegmentBytes(), 0u);
    // Idling while the next segment is being made stops that too.
    ASSERT_TRUE(ws->grabScreen(screen, image));
    ws->releaseIdleResources();
    EXPECT_EQ(SharedSegmentBytes(), 0u);
    ASSERT_TRUE(ws->grabScreen(Rect(0, 0, 10, 10), image));
    // The pause gives unfinished work time to show: it covers both the preparation just stopped
    // and one wrongly started by the 10 by 10 grab.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(SharedSegmentBytes(), 0u) << "a small grab made a segment";

    // Told that a full-screen grab follows a wait, it makes the segment meanwhile.
    ws->prepareScreenGrab();
    // Without this wait the grab could run before the segment exists and prove nothing about it.
    ASSERT_TRUE(WaitForSegment(true)) << "no segment before the grab";
    ASSERT_TRUE(ws->grabScreen(screen, image));
    EXPECT_TRUE(ImagesEqual(desktop.grabRoot(screen.toQRect()), image.handle()));
    ws->releaseIdleResources();
    EXPECT_EQ(SharedSegmentBytes(), 0u);
}

TEST_F(WindowSystemX11Test, GrabBeyondTheScreenIsBlackThere)
{
    desktop.create({.rect = {1900, 1060, 20, 20}, .rgb = 0xFFFFFF, .overrideRedirect = true});
    Bitmap32 image;
    // Only the top left 10 by 10 of this 20 by 20 area is on the screen. Pixel (15, 5) lies at x
    // 1925, past the right edge, and (5, 15) at y 1085, past the bottom.
    ASSERT_TRUE(ws->grabScreen({1910, 1070, 1930, 1090}, image));
    EXPECT_EQ(image.handle().pixelColor(0, 0), QColor(Qt::white));
    EXPECT_EQ(image.handle().pixelColor(15, 5), QColor(Qt::black));
    EXPECT_EQ(image.handle().pixelColor(5, 15), QColor(Qt::black));
}

TEST_F(WindowSystemX11Test, PointerCursorAndScreens)
{
    desktop.warpPointer(321, 234);
    EXPECT_EQ(ws->pointer().position, QPoint(321, 234));
    EXPECT_FALSE(ws->pointer().ctrlHeld);
    desktop.setCtrl(true);
    EXPECT_TRUE(ws->pointer().ctrlHeld);
    desktop.setCtrl(false);

    const CursorState cursor = ws->cursor();
    EXPECT_EQ(cursor.position, QPoint(321, 234));
    EXPECT_TRUE(cursor.showing);
    EXPECT_FALSE(cursor.image.isNull());
    EXPECT_EQ(cursor.image.format(), QImage::Format_ARGB32_Premultiplied);

    EXPECT_EQ(ws->virtualScreen(), Rect(0, 0, 1920, 1080));
    EXPECT_EQ(ws->monitors(), (std::vector<Monitor>{{{0, 0, 1920, 1080}, false}}));
    EXPECT_EQ(ws->workArea(), Rect(0, 0, 1920, 1080));
    EXPECT_FALSE(ws->compositorRunning());
}

// Answers _NET_WM_PING on its own connection the way toolkits do: the message goes back to
// the root window for the window manager, with the masks the toolkit picked.
class PingAnswerer
{
public:
    PingAnswerer(X11TestDesktop& side, std::uint32_t masks) : m_side(side)
    {
        m_thread = std::thread([this, masks] {
            while (!m_stop) {
                Reply<xcb_generic_event_t> event(xcb_poll_for_event(m_side.connection()));
                // Polling rather than blocking lets the loop look at m_stop again after about a
                // millisecond.
                if (!event) {
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    continue;
                }
                // The high bit of response_type marks events sent by a client, as pings are, so it
                // is masked off before comparing.
                if ((event->response_type & 0x7F) != XCB_CLIENT_MESSAGE)
                    continue;
                // A copy goes back with only its window changed; the rest is kept so that the
                // asker can match the answer to its ping.
                auto reply = *reinterpret_cast<xcb_client_message_event_t*>(event.get());
                reply.window = m_side.root();
                xcb_send_event(m_side.connection(), 0, m_side.root(), masks,
                               reinterpret_cast<const char*>(&reply));
                xcb_flush(m_side.connection());
                ++answered;
            }
        });
    }
    ~PingAnswerer()
    {
        // The thread uses m_side and the members here, so it has to finish first; destroying a
        // thread that is still joinable would end the program.
        m_stop = true;
        m_thread.join();
    }
    std::atomic<int> answered{0};

private:
    X11TestDesktop& m_side;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

TEST_F(WindowSystemX11Test, PingsReachTheirAnswerAndHungWindowsTimeOut)
{
    // The live window belongs to a second connection that the answerer reads, while the hung one
    // belongs to desktop, whose events no one reads during the call. Both announce the ping
    // protocol, so silence counts as a hang and not as lack of support.
    X11TestDesktop other;
    ASSERT_TRUE(other.ok());
    const xcb_window_t live = other.create({.rect = {100, 100, 80, 60}, .rgb = 0x00FF00});
    const xcb_window_t hung = desktop.create({.rect = {300, 100, 80, 60}, .rgb = 0xFF0000});
    ASSERT_TRUE(live && hung);
    const xcb_atom_t ping = desktop.atom("_NET_WM_PING");
    other.setProperty(live, "WM_PROTOCOLS", XCB_ATOM_ATOM, 32, &ping, 1);
    desktop.setProperty(hung, "WM_PROTOCOLS", XCB_ATOM_ATOM, 32, &ping, 1);
    other.sync();
    desktop.sync();

    // Qt answers with StructureNotify, EWMH says SubstructureNotify.
    const std::uint32_t answerMasks[] = {
        XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
        XCB_EVENT_MASK_STRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
    };
    for (const std::uint32_t masks : answerMasks) {
        SCOPED_TRACE(masks);
        // Declared inside the loop so that its thread is joined before the next one starts to read
        // the same connection.
        PingAnswerer answerer(other, masks);
        for (int round = 0; round < 3; ++round) {
            SCOPED_TRACE(round);
            EXPECT_TRUE(ws->responds(live, 2000));
            EXPECT_FALSE(ws->responds(hung, 100));
        }
        // One answer for each of the three rounds: pings to the hung window don't reach this
        // connection.
        EXPECT_EQ(answerer.answered, 3);
    }
}

// A window the program hid counts as hidden only once the window manager has taken its
// frame away too, however late that comes; a frame that stays is a time-out.
TEST_F(WindowSystemX11Test, HiddenMeansTheFrameIsGoneToo)
{
    // A frame of our own that openbox leaves alone, holding the client as a manager would.
    xcb_connection_t* c = desktop.connection();
    const xcb_window_t frame =
        desktop.create({.rect = {200, 200, 300, 200}, .rgb = 0x808080, .overrideRedirect = true});
    ASSERT_NE(frame, 0u);
    const xcb_window_t client = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, client, frame, 5, 20, 290, 175, 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
    xcb_map_window(c, client);
    desktop.sync();
    const auto viewable = [&](xcb_window_t w) {
        // A window is viewable only if its ancestors are mapped as well. No reply, as for a
        // destroyed window, reads as not viewable; xcb replies come from malloc, hence free().
        std::unique_ptr<xcb_get_window_attributes_reply_t, decltype(&std::free)> a(
            xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, w), nullptr),
            &std::free);
        return a && a->map_state == XCB_MAP_STATE_VIEWABLE;
    };
    ASSERT_TRUE(viewable(frame));

    xcb_unmap_window(c, client);
    desktop.sync();
    EXPECT_FALSE(ws->waitUntilHidden(client, 100)) << "the frame is still there";

    // The window manager, another client, takes the frame away a little later.
    std::thread manager([frame] {
        xcb_connection_t* wm = xcb_connect(nullptr, nullptr);
        // The delay lets waitUntilHidden() start while the frame is still up.
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        xcb_unmap_window(wm, frame);
        // Waiting for this reply makes sure the server has handled the unmap before the connection
        // closes.
        std::free(xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr));
        xcb_disconnect(wm);
    });
    const bool hidden = ws->waitUntilHidden(client, 5000);
    // Read before join(): once the thread has ended the frame is gone in any case, and an early
    // return would go unnoticed.
    const bool frameShown = viewable(frame);
    manager.join();
    EXPECT_TRUE(hidden);
    EXPECT_FALSE(frameShown) << "returned before the frame went";

    // Nor is it hidden while the manager still names it the active window.
    xcb_map_window(c, frame);
    const xcb_atom_t active = desktop.atom("_NET_ACTIVE_WINDOW");
    const auto setActive = [&](xcb_connection_t* by, xcb_window_t w) {
        xcb_change_property(by, XCB_PROP_MODE_REPLACE, desktop.root(), active, XCB_ATOM_WINDOW, 32,
                            1, &w);
    };
    // The client is still unmapped and the frame is back, so the next wait has to see two changes:
    // the frame going and the active window moving on.
    setActive(c, client);
    desktop.sync();
    std::thread activation([&, frame] {
        xcb_connection_t* wm = xcb_connect(nullptr, nullptr);
        xcb_unmap_window(wm, frame);
        // The flush sends the unmap now; without it the request could sit in the buffer through
        // the sleep and both changes would arrive together.
        xcb_flush(wm);
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        setActive(wm, frame);
        std::free(xcb_get_input_focus_reply(wm, xcb_get_input_focus(wm), nullptr));
        xcb_disconnect(wm);
    });
    const bool hiddenAgain = ws->waitUntilHidden(client, 5000);
    // Taken before join() for the same reason as frameShown above.
    const WindowId activeAfter = ws->activeWindow();
    activation.join();
    EXPECT_TRUE(hiddenAgain);
    EXPECT_NE(activeAfter, WindowId(client)) << "returned while still the active window";
    setActive(c, XCB_NONE);
    desktop.sync();

    // Without a manager the window is its own frame; a window gone is hidden as well.
    const xcb_window_t plain =
        desktop.create({.rect = {600, 200, 100, 100}, .overrideRedirect = true});
    ASSERT_NE(plain, 0u);
    xcb_unmap_window(c, plain);
    desktop.sync();
    EXPECT_TRUE(ws->waitUntilHidden(plain, 1000));
    desktop.destroy(plain);
    desktop.sync();
    EXPECT_TRUE(ws->waitUntilHidden(plain, 1000));
}

} // namespace
