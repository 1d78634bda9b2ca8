/*
 * Encodes and checks sway's message framing and turns the JSON layout tree into flat lists of
 * windows and outputs. ParseSwayTree starts a Walker at the root; it descends through tiled and
 * floating children and passes each leaf container to addWindow, which keeps it only if it is
 * visible and has a usable id and rectangle. Numbers from the JSON are range-checked before they
 * are cast, and the depth of recursion is limited.
 */
#include "platform/wayland/SwayTree.h"

#include <cstring>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

constexpr char kMagic[] = {'i', '3', '-', 'i', 'p', 'c'};
// Bounds the recursion of walk and HoldsFocus. The root has depth 0, so nodes at depth 64 are
// still looked at and those at 65 are not.
constexpr int kMaxDepth = 64;
// Keeps sums of coordinates well inside int: a right edge is at most 2^20 + 2^20 = 2^21, and
// addWindow adds at most another 2^20 to it.
constexpr int kMaxCoordinate = 1 << 20;

std::optional<Rect> RectOf(const QJsonValue& value)
{
    if (!value.isObject())
        return std::nullopt;
    const QJsonObject o = value.toObject();
    const auto number = [&o](const char* key) -> std::optional<int> {
        const QJsonValue v = o.value(QLatin1String(key));
        if (!v.isDouble())
            return std::nullopt;
        const double d = v.toDouble();
        // Checked before the cast, because converting a double that int cannot hold is undefined.
        // The negated form also refuses NaN.
        if (!(d >= -kMaxCoordinate && d <= kMaxCoordinate))
            return std::nullopt;
        return int(d);
    };
    const auto x = number("x"), y = number("y"), w = number("width"), h = number("height");
    if (!x || !y || !w || !h || *w < 0 || *h < 0)
        return std::nullopt;
    // Rect takes edges, not sizes: x 10 with width 100 gives a right edge of 110.
    return Rect(*x, *y, *x + *w, *y + *h);
}

// Searches the node and everything below it, stopping at the first focused one. The depth
// continues from the caller's, so the limit counts from the root of the tree.
bool HoldsFocus(const QJsonObject& node, int depth)
{
    if (depth > kMaxDepth)
        return false;
    if (node.value(QLatin1String("focused")).toBool())
        return true;
    for (const char* key : {"nodes", "floating_nodes"})
        for (const QJsonValue child : node.value(QLatin1String(key)).toArray())
            if (child.isObject() && HoldsFocus(child.toObject(), depth + 1))
                return true;
    return false;
}

struct Walker
{
    SwayLayout layout;
    std::vector<SwayWindow> tiled;

    void walk(const QJsonObject& node, int depth, bool floating)
    {
        if (depth > kMaxDepth)
            return;
        const QString type = node.value(QLatin1String("type")).toString();
        if (type == QLatin1String("output")) {
            const QString name = node.value(QLatin1String("name")).toString();
            const std::optional<Rect> rect = RectOf(node.value(QLatin1String("rect")));
            // sway keeps a placeholder output for windows without a screen.
            if (rect && !rect->isEmpty() && !name.startsWith(QLatin1String("__")))
                layout.outputs.push_back({name, *rect, HoldsFocus(node, depth)});
        }
        const QJsonArray nodes = node.value(QLatin1String("nodes")).toArray();
        const QJsonArray floats = node.value(QLatin1String("floating_nodes")).toArray();
        // Only a container without children is a window; one with children merely arranges them.
        if ((type == QLatin1String("con") || type == QLatin1String("floating_con")) &&
            nodes.isEmpty() && floats.isEmpty())
            addWindow(node, floating || type == QLatin1String("floating_con"));
        for (const QJsonValue child : floats)
            if (child.isObject())
                walk(child.toObject(), depth + 1, true);
        // Children inherit the flag, so a window inside a split of a floating container still
        // counts as floating.
        for (const QJsonValue child : nodes)
            if (child.isObject())
                walk(child.toObject(), depth + 1, floating);
    }

    void addWindow(const QJsonObject& node, bool floating)
    {
        // Hidden windows (another workspace, a tab behind) are not on the screen.
        if (!node.value(QLatin1String("visible")).toBool())
            return;
        const QJsonValue idValue = node.value(QLatin1String("id"));
        const double id = idValue.toDouble(-1);
        // Refusing ids outside 1 to the 32-bit maximum keeps the cast below from being undefined.
        if (!idValue.isDouble() || id < 1 || id > std::numeric_limits<std::uint32_t>::max())
            return;
        const std::optional<Rect> rect = RectOf(node.value(QLatin1String("rect")));
        if (!rect || rect->isEmpty())
            return;
        SwayWindow w;
        w.id = std::uint32_t(id);
        w.rect = *rect;
        // window_rect is relative to rect. With rect from (100, 200) to (500, 500) and a
        // window_rect at (2, 20) of 396 x 278, the client area runs from (102, 220) to (498, 498).
        const std::optional<Rect> inner = RectOf(node.value(QLatin1String("window_rect")));
        w.client = inner ? inner->translated(rect->left, rect->top).intersected(*rect) : *rect;
        // A window_rect without area, or one wholly outside rect, would leave nothing to capture,
        // so the full rectangle stands in.
        if (w.client.isEmpty())
            w.client = *rect;
        const double pid = node.value(QLatin1String("pid")).toDouble(-1);
        if (pid >= 1 && pid <= std::numeric_limits<std::int32_t>::max())
            w.pid = std::uint32_t(pid);
        w.appId = node.value(QLatin1String("app_id")).toString();
        if (w.appId.isEmpty())
            w.appId = node.value(QLatin1String("window_properties"))
                          .toObject()
                          .value(QLatin1String("class"))
                          .toString();
        w.title = node.value(QLatin1String("name")).toString();
        w.focused = node.value(QLatin1String("focused")).toBool();
        // Tiled windows wait in a list of their own until the walk is over, which lets the
        // floating ones come first in the layout.
        w.floating = floating;
        (floating ? layout.windows : tiled).push_back(std::move(w));
    }
};

} // namespace

QByteArray EncodeSwayMessage(std::uint32_t type, const QByteArray& payload)
{
    // kMagic has no terminating NUL, so sizeof gives exactly the 6 bytes of the magic.
    QByteArray message(kMagic, sizeof kMagic);
    const std::uint32_t length = std::uint32_t(payload.size());
    message.append(reinterpret_cast<const char*>(&length), sizeof length);
    message.append(reinterpret_cast<const char*>(&type), sizeof type);
    message.append(payload);
    return message;
}

std::optional<SwayHeader> ParseSwayHeader(const char* data, std::size_t size)
{
    if (size < kSwayHeaderSize || std::memcmp(data, kMagic, sizeof kMagic) != 0)
        return std::nullopt;
    SwayHeader header;
    // Copied rather than read through a pointer, since offsets 6 and 10 need not be aligned for
    // 32-bit access.
    std::memcpy(&header.length, data + 6, 4);
    std::memcpy(&header.type, data + 10, 4);
    if (header.length > kSwayMaxPayload)
        return std::nullopt;
    return header;
}

std::optional<SwayLayout> ParseSwayTree(const QByteArray& json)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !document.isObject())
        return std::nullopt;
    // A JSON object without windows or outputs still gives a layout, only an empty one.
    Walker walker;
    walker.walk(document.object(), 0, false);
    for (SwayWindow& w : walker.tiled)
        walker.layout.windows.push_back(std::move(w));
    return std::move(walker.layout);
}
