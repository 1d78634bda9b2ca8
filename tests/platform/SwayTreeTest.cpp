// sway's layout replies and its IPC framing: what the window modes read of the tree, and
// what a broken or hostile reply leaves out.
#include "platform/wayland/SwayTree.h"

#include "platform/wayland/WaylandWindowSystem.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// Two outputs; the right one holds a tiled terminal and a hidden tab, and a floating
// window with the focus. The left one holds a window on a workspace that is not shown.
const char* const kTree = R"({
 "id": 1, "type": "root", "rect": {"x": 0, "y": 0, "width": 3200, "height": 1080},
 "nodes": [
  {"id": 2, "type": "output", "name": "__i3", "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080},
   "nodes": []},
  {"id": 3, "type": "output", "name": "HEADLESS-1",
   "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080},
   "nodes": [{"id": 4, "type": "workspace", "nodes": [
     {"id": 5, "type": "con", "visible": false, "pid": 42, "app_id": "hidden",
      "rect": {"x": 0, "y": 0, "width": 1920, "height": 1080}, "nodes": []}]}]},
  {"id": 6, "type": "output", "name": "HEADLESS-2",
   "rect": {"x": 1920, "y": 0, "width": 1280, "height": 720},
   "nodes": [{"id": 7, "type": "workspace", "nodes": [
     {"id": 8, "type": "con", "layout": "tabbed", "nodes": [
       {"id": 9, "type": "con", "visible": true, "pid": 77, "app_id": "foot", "name": "term",
        "rect": {"x": 1920, "y": 20, "width": 1280, "height": 700},
        "window_rect": {"x": 2, "y": 24, "width": 1276, "height": 674}, "nodes": []},
       {"id": 10, "type": "con", "visible": false, "pid": 78, "app_id": "tab",
        "rect": {"x": 1920, "y": 20, "width": 1280, "height": 700}, "nodes": []}]}],
     "floating_nodes": [
       {"id": 11, "type": "floating_con", "visible": true, "focused": true, "pid": 90,
        "window_properties": {"class": "XTerm"}, "name": "float",
        "rect": {"x": 2000, "y": 100, "width": 300, "height": 200}, "nodes": []}]}]}]
})";

// Only windows 11 and 9 are visible; 5 and 10 are marked invisible, and container 8 is no window
// itself. The floating window must come first although the JSON lists it after the tiled ones.
TEST(SwayTree, VisibleWindowsFloatingFirstWithTheirRectangles)
{
    const std::optional<SwayLayout> layout = ParseSwayTree(kTree);
    ASSERT_TRUE(layout);
    ASSERT_EQ(layout->windows.size(), 2u);

    const SwayWindow& floating = layout->windows[0];
    EXPECT_EQ(floating.id, 11u);
    EXPECT_TRUE(floating.floating);
    EXPECT_TRUE(floating.focused);
    EXPECT_EQ(floating.appId, QStringLiteral("XTerm")) << "the X class stands in for app_id";
    // Rect takes edges, not sizes: x 2000 plus width 300 gives right 2300, y 100 plus height 200
    // gives bottom 300.
    EXPECT_EQ(floating.rect, Rect(2000, 100, 2300, 300));
    EXPECT_EQ(floating.client, floating.rect) << "no window_rect: the whole rectangle";

    const SwayWindow& tiled = layout->windows[1];
    EXPECT_EQ(tiled.id, 9u);
    EXPECT_FALSE(tiled.focused);
    EXPECT_EQ(tiled.pid, std::optional<std::uint32_t>(77));
    EXPECT_EQ(tiled.title, QStringLiteral("term"));
    // The client area starts at rect's origin plus window_rect's offset: 1920 + 2 = 1922 and 20 +
    // 24 = 44. Its size then gives the far edges, 1922 + 1276 = 3198 and 44 + 674 = 718.
    EXPECT_EQ(tiled.client, Rect(1922, 44, 3198, 718)) << "window_rect is relative to rect";

    ASSERT_EQ(layout->outputs.size(), 2u) << "the placeholder output is no screen";
    EXPECT_EQ(layout->outputs[0].name, QStringLiteral("HEADLESS-1"));
    EXPECT_FALSE(layout->outputs[0].focused);
    EXPECT_EQ(layout->outputs[1].rect, Rect(1920, 0, 3200, 720));
    EXPECT_TRUE(layout->outputs[1].focused) << "it holds the focused window";
}

// A bad node must cost only itself: the parse still succeeds, and the window list is merely empty.
// The id has to be a nonzero number that fits 32 bits, so 5000000000 is refused, being above
// 4294967295.
TEST(SwayTree, UnusableNodesAreSkipped)
{
    const struct
    {
        const char* what;
        const char* node;
    } cases[] = {
        {"id zero", R"({"id": 0, "rect": {"x": 0, "y": 0, "width": 9, "height": 9}})"},
        {"id beyond 32 bits",
         R"({"id": 5000000000, "rect": {"x": 0, "y": 0, "width": 9, "height": 9}})"},
        {"id as text", R"({"id": "7", "rect": {"x": 0, "y": 0, "width": 9, "height": 9}})"},
        {"no rect", R"({"id": 7})"},
        {"negative width", R"({"id": 7, "rect": {"x": 0, "y": 0, "width": -9, "height": 9}})"},
        {"empty rect", R"({"id": 7, "rect": {"x": 0, "y": 0, "width": 0, "height": 9}})"},
        {"coordinate out of range",
         R"({"id": 7, "rect": {"x": 1e300, "y": 0, "width": 9, "height": 9}})"},
        {"rect of strings", R"({"id": 7, "rect": {"x": "0", "y": 0, "width": 9, "height": 9}})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray node(c.node);
        // Goes in right after the opening brace, so each case is otherwise a visible container
        // without children. That leaves the id or the rectangle as the only reason for skipping
        // it.
        node.insert(1, R"("type": "con", "visible": true, "nodes": [], )");
        const std::optional<SwayLayout> layout =
            ParseSwayTree(R"({"type": "root", "nodes": [)" + node + "]}");
        ASSERT_TRUE(layout);
        EXPECT_TRUE(layout->windows.empty());
    }
}

// The one visible window lies below 200 nested containers. The tree must still parse, but the walk
// has to stop before it gets that deep, which bounds the recursion on input from outside.
TEST(SwayTree, ARidiculouslyDeepTreeIsCutNotFollowed)
{
    QByteArray json;
    const int depth = 200;
    for (int i = 0; i < depth; ++i)
        json += R"({"type": "con", "id": 3, "nodes": [)";
    json +=
        R"({"type": "con", "id": 4, "visible": true, "rect": {"x": 0, "y": 0, "width": 5, "height": 5}, "nodes": []})";
    // Closes a nodes array and its object for each level opened above, so the JSON is well formed
    // and the missing window is due to depth, not to a syntax error.
    for (int i = 0; i < depth; ++i)
        json += "]}";
    const std::optional<SwayLayout> layout = ParseSwayTree(json);
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->windows.empty());
}

TEST(SwayTree, RepliesThatAreNoTreeAreRefused)
{
    // Here the whole reply is unusable, so there is no layout at all, in contrast to a bad node
    // inside a good tree, which is only left out.
    for (const char* reply : {"", "[]", "null", "{\"nodes\": ", "\x00\x01"})
        EXPECT_FALSE(ParseSwayTree(QByteArray(reply))) << reply;
}

TEST(SwayIpcFraming, HeaderRoundTripAndLimits)
{
    const QByteArray message = EncodeSwayMessage(kSwayGetTree, "abc");
    // The message is the header followed directly by the payload, here three bytes of text.
    ASSERT_EQ(message.size(), qsizetype(kSwayHeaderSize + 3));
    std::optional<SwayHeader> header =
        ParseSwayHeader(message.constData(), std::size_t(message.size()));
    ASSERT_TRUE(header);
    EXPECT_EQ(header->length, 3u);
    EXPECT_EQ(header->type, kSwayGetTree);

    // The parser has to check the size it is given before it reads any field.
    EXPECT_FALSE(ParseSwayHeader(message.constData(), kSwayHeaderSize - 1)) << "short";
    QByteArray wrongMagic = message;
    wrongMagic[0] = 'x';
    EXPECT_FALSE(ParseSwayHeader(wrongMagic.constData(), kSwayHeaderSize));
    const QByteArray huge = EncodeSwayMessage(kSwayGetTree, QByteArray());
    QByteArray tooLong = huge;
    // One byte over the limit is enough for refusal, so a wrong length is caught while only the
    // header has been read.
    const std::uint32_t length = kSwayMaxPayload + 1;
    // The length follows the six-byte magic "i3-ipc", in the machine's own byte order. Offset 6 is
    // not aligned for a 32-bit value, hence memcpy.
    std::memcpy(tooLong.data() + 6, &length, 4);
    EXPECT_FALSE(ParseSwayHeader(tooLong.constData(), kSwayHeaderSize)) << "over the limit";
}

// A platform name of the wayland family is enough by itself. With xcb, either environment variable
// reveals a Wayland session behind XWayland. The offscreen and minimal platforms never count here,
// even when the variables point to Wayland.
TEST(WaylandSession, DetectedFromQtsPlatformOrTheSessionBesideXWayland)
{
    const struct
    {
        const char* platform;
        const char* waylandDisplay;
        const char* sessionType;
        bool wayland;
    } cases[] = {
        {"wayland", "", "", true},
        {"wayland-egl", "wayland-0", "wayland", true},
        {"xcb", "wayland-0", "", true},
        {"xcb", "", "wayland", true},
        {"xcb", "", "x11", false},
        {"xcb", "", "", false},
        {"offscreen", "wayland-0", "wayland", false},
        {"minimal", "wayland-0", "", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.platform) + " / " + c.waylandDisplay + " / " + c.sessionType);
        QProcessEnvironment env;
        // An empty string in the table means that the variable is absent, not that it is set to
        // nothing.
        if (*c.waylandDisplay)
            env.insert(QStringLiteral("WAYLAND_DISPLAY"), QString::fromLatin1(c.waylandDisplay));
        if (*c.sessionType)
            env.insert(QStringLiteral("XDG_SESSION_TYPE"), QString::fromLatin1(c.sessionType));
        // The environment is passed in, so the session that runs the tests has no influence on the
        // result.
        EXPECT_EQ(IsWaylandSession(QString::fromLatin1(c.platform), env), c.wayland);
    }
}

} // namespace
