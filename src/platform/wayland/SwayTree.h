#pragma once

#include "imaging/Rect.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

// One window of sway's layout tree.
struct SwayWindow
{
    std::uint32_t id = 0;
    Rect rect;   // with sway's border and title bar
    Rect client; // the application's own surface
    std::optional<std::uint32_t> pid;
    QString appId; // app_id, or the X class of an XWayland window
    QString title;
    bool focused = false;
    bool floating = false;
};

struct SwayOutput
{
    QString name;
    Rect rect;
    bool focused = false; // holds the focused window or workspace
};

struct SwayLayout
{
    std::vector<SwayWindow> windows; // visible ones, floating first, each group in tree order
    std::vector<SwayOutput> outputs;
};

// sway's IPC framing: the magic "i3-ipc", then payload length and message type, both
// 32-bit in the machine's byte order.
constexpr std::size_t kSwayHeaderSize = 14;
constexpr std::uint32_t kSwayMaxPayload = 32u << 20;
constexpr std::uint32_t kSwayRunCommand = 0;
constexpr std::uint32_t kSwayGetTree = 4;

struct SwayHeader
{
    std::uint32_t length = 0;
    std::uint32_t type = 0;
};

QByteArray EncodeSwayMessage(std::uint32_t type, const QByteArray& payload);
// None when the bytes are no header or announce more than kSwayMaxPayload.
std::optional<SwayHeader> ParseSwayHeader(const char* data, std::size_t size);
// The visible windows and the outputs of a GET_TREE reply; none when it is no tree. Nodes
// nested deeper than any real layout, and windows without a usable rectangle, are skipped.
std::optional<SwayLayout> ParseSwayTree(const QByteArray& json);
