#pragma once

#include "imaging/Bitmap32.h"
#include "imaging/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QPoint>
#include <QRegion>
#include <QRgb>
#include <QString>

class ControlLocator;

// A window as the desktop names it. 0 is no window. For a managed top-level window this is
// the client window (the one carrying WM_STATE), never the window manager's frame.
using WindowId = std::uint32_t;
constexpr WindowId NoWindow = 0;

// Margins around a rectangle, pixels; positive values lie outside it.
struct Margins
{
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;

    bool isNull() const { return left == 0 && top == 0 && right == 0 && bottom == 0; }
    bool operator==(const Margins&) const = default;
};

// What a window is for, from _NET_WM_WINDOW_TYPE (the first type this list knows).
enum class WindowType
{
    Normal,
    Desktop, // the shell's desktop window
    Dock,    // panels and task bars
    Menu,    // pop-up, drop-down and torn-off menus
    Combo,   // drop-down lists
    Dialog,
    Utility,
    Toolbar,
    Other, // splash, tooltip, notification, drag-and-drop
};

// Style facts of one window, all read at the time of the call.
struct WindowStyle
{
    bool visible = false;   // mapped and viewable
    bool framed = false;    // decorated by the window manager or by itself
    bool resizable = false; // framed, and its minimum size differs from its maximum
    bool toolWindow = false;
    bool maximized = false; // both directions
    bool minimized = false;
    bool child = false; // inside another application window, not a top-level one

    bool dialogFrame() const { return framed && !resizable; }
    bool operator==(const WindowStyle&) const = default;
};

struct Monitor
{
    Rect rect;
    bool primary = false;
    bool operator==(const Monitor&) const = default;
};

struct PointerState
{
    QPoint position;
    bool ctrlHeld = false;
    bool known = true; // false where the desktop does not tell (position is then meaningless)
};

// The mouse cursor as it shows now. image is ARGB32 premultiplied; null when no cursor shows.
struct CursorState
{
    bool showing = false;
    QPoint position; // of the hot spot, screen coordinates
    QPoint hotSpot;  // within image
    QImage image;
};

// The two plain windows shown behind translucent windows during a capture.
enum class BackdropColor
{
    White,
    Black,
};

// A window's own pixels, read from its off-screen image, with or without other windows
// covering it.
struct WindowPixels
{
    QImage image;          // ARGB32 with straight alpha, the size of windowRect
    bool ownAlpha = false; // the window draws with an alpha channel of its own
};

// An active grab of the pointer and the keyboard for one window; released when destroyed.
class InputGrab
{
public:
    virtual ~InputGrab() = default;
    // Takes the grabs again after something of ours (a pop-up menu) took them over.
    virtual bool Renew() = 0;
};

// Draws on one of the program's own windows straight through the window system, in the
// order of the toolkit's own drawing, without a buffer as large as the window in between.
// Coordinates are physical pixels of the window.
class WindowCanvas
{
public:
    virtual ~WindowCanvas() = default;
    // Shows the pixels of picture (Format_RGB32, window-sized) that lie in area.
    virtual void Put(const QImage& picture, const QRegion& area) = 0;
    // Inverts the colour of every pixel of the window in area.
    virtual void Invert(const QRegion& area) = 0;
    // Sends what was drawn.
    virtual void Flush() = 0;
    // Keeps a copy of an area of the screen as it shows after what was asked for so far, on
    // the window system's side, where windows shown later do not reach it.
    virtual void CopyScreen(const QRect& area) = 0;
    // Reads the copy into target (Format_RGB32, the area's size) and lets it go. False when
    // there is none or it cannot be read.
    virtual bool ReadScreenCopy(QImage& target) = 0;
    // From now on every pixel of the window is ours to draw: what the window system lost
    // before this (the exposure of a window just mapped) is not reported.
    virtual void MarkDrawn() = 0;
    // Called with the parts of the window that the window system lost since and that must
    // be drawn again (physical pixels), as it reports them.
    virtual void SetDamageHandler(std::function<void(const QRegion&)> handler) = 0;
};

// The window facts and actions that the capture rules read from the desktop.
//
// Every answer is read afresh. A window that does not exist (or vanished between two calls)
// gives an empty or false answer, never a failure of the caller. Rectangles are in screen
// coordinates unless said otherwise. Not thread-safe: one thread (the UI thread) uses it.
class WindowSystem
{
public:
    virtual ~WindowSystem() = default;

    // The foreground window, NoWindow when there is none.
    virtual WindowId activeWindow() = 0;
    // A window capture found no foreground window: a desktop that cannot tell which window
    // is active says so to the user; elsewhere there was simply none.
    virtual void explainNoActiveWindow() {}
    // Top-level windows from the top of the z-order down, override-redirect pop-ups included.
    virtual std::vector<WindowId> topLevelWindows() = 0;
    // Direct children of a window from the top of their stacking order down.
    virtual std::vector<WindowId> children(WindowId window) = 0;
    // The window containing this one; NoWindow for a top-level window.
    virtual WindowId parent(WindowId window) = 0;

    // The rectangle the window covers, its window manager frame included.
    virtual std::optional<Rect> windowRect(WindowId window) = 0;
    // The area inside the window, decorations excluded.
    virtual std::optional<Rect> clientRect(WindowId window) = 0;
    // Shadow and resize margins that a client-side-decorated window draws around its frame
    // inside windowRect; none when the window declares none.
    virtual std::optional<Margins> clientFrameExtents(WindowId window) = 0;
    // The window's own shape relative to the top-left corner of windowRect; none when the
    // window has no shape of its own (the plain rectangle).
    virtual std::optional<QRegion> shapeRegion(WindowId window) = 0;
    virtual std::optional<WindowStyle> style(WindowId window) = 0;
    virtual WindowType windowType(WindowId window) = 0;

    // The window this one is transient for, NoWindow when none.
    virtual WindowId owner(WindowId window) = 0;
    // The owning process on this machine; none when unknown or on another machine.
    virtual std::optional<std::uint32_t> processId(WindowId window) = 0;
    virtual std::uint32_t ownProcessId() = 0;
    virtual QString windowClass(WindowId window) = 0;
    virtual QString title(WindowId window) = 0;
    // The base name of the owning process's program file; empty when unknown.
    virtual QString programName(WindowId window) = 0;

    virtual std::vector<Monitor> monitors() = 0;
    virtual Rect virtualScreen() = 0;
    virtual std::optional<Rect> workArea() = 0;
    virtual bool compositorRunning() = 0;

    virtual PointerState pointer() = 0;
    // Moves the pointer to a screen position; false when it cannot be moved.
    virtual bool movePointer(QPoint position) = 0;
    // Grabs the pointer and the keyboard for window, one of this process's shown windows,
    // so that their events go to it alone. Null when another client holds either grab;
    // error then says what failed.
    virtual std::unique_ptr<InputGrab> grabInput(WindowId window, QString* error = nullptr) = 0;
    virtual CursorState cursor() = 0;

    // Copies the screen pixels of rect into target as a Format24 picture of rect's size;
    // parts of rect outside the screen come out black. target is reused when it already has
    // that size and format. False (target emptied) when the pixels cannot be read.
    virtual bool grabScreen(const Rect& rect, Bitmap32& target) = 0;
    // As grabScreen, into a Format_RGB32 picture: the form a window shows directly, so that
    // a whole screen is not converted twice on its way to the display.
    virtual bool grabScreenImage(const Rect& rect, QImage& target) = 0;
    // The opaque colour of one screen pixel, for an eyedropper that asks on every pointer
    // move; none outside the screen or when pixels cannot be read.
    virtual std::optional<QRgb> screenPixel(QPoint position) = 0;

    // How far beyond a window's rectangle the compositor's shadow may reach; none without a
    // compositor or when it draws no shadows.
    virtual std::optional<Margins> compositorShadowReach() = 0;
    // Whether backdrop windows can be shown. Never blocks; false when they cannot be made.
    virtual bool backdropAvailable() = 0;
    // Shows the backdrop over backdropRect, shaped to region (relative to backdropRect's
    // top-left corner; none = all of it), directly below the window; waits a bounded time
    // until the screen shows it, copies captureRect as grabScreen does, and hides the
    // backdrop again. False when the window is gone, the backdrop cannot be shown or the
    // copy fails.
    virtual bool grabOverBackdrop(BackdropColor color, WindowId below, const Rect& backdropRect,
                                  const std::optional<QRegion>& region, const Rect& captureRect,
                                  Bitmap32& target) = 0;
    // The window's own pixels, its frame included, even where other windows cover it; none
    // when the desktop cannot give them (no such extension, window gone), or when only a
    // window with an alpha channel of its own is asked for and this one has none.
    virtual std::optional<WindowPixels> windowPixels(WindowId window, bool onlyOwnAlpha) = 0;

    // Whether the window answers a liveness ping within timeoutMs; a window that does not
    // take part in the ping protocol counts as answering.
    virtual bool responds(WindowId window, int timeoutMs) = 0;
    // Asks the window manager to raise and activate the window. False when the window does
    // not exist; activation itself happens asynchronously.
    virtual bool activate(WindowId window) = 0;
    // Waits until one of the program's own windows that it has just hidden is off the
    // screen, the window manager's frame included, and no longer the active window, at
    // most timeoutMs. False after the time-out, or where that cannot be told.
    virtual bool waitUntilHidden(WindowId /*window*/, int /*timeoutMs*/) { return false; }
    // Lets go of what is kept only to make the next grab faster (a shared-memory segment);
    // the next grab sets it up again.
    virtual void releaseIdleResources() {}
    // A grab of the whole screen follows after a wait (the user's delay): what makes it
    // faster is made meanwhile, off the calling thread. Never waits.
    virtual void prepareScreenGrab() {}
    // Finds controls drawn without windows of their own inside application windows; null
    // where the desktop offers no way to. Never blocks.
    virtual std::unique_ptr<ControlLocator> controlLocator();
    // Direct drawing on one of our own top-level windows; null where the window system
    // offers none, and the toolkit's painting is used.
    virtual std::unique_ptr<WindowCanvas> windowCanvas(WindowId window)
    {
        (void)window;
        return nullptr;
    }
};
