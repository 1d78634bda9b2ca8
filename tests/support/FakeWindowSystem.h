#pragma once

#include "platform/WindowSystem.h"

#include <functional>
#include <map>
#include <memory>

#include <QColor>
#include <QPainter>
#include <QStringList>

// A scripted window for the in-memory desktop. Every fact that WindowSystem reports is a
// field; the window paints its rectangle (within its shape) in one colour.
struct FakeWindow
{
    WindowId id = NoWindow;
    Rect rect;
    std::optional<Rect> client{}; // the whole rect when unset
    std::optional<Margins> clientFrameExtents{};
    std::optional<QRegion> shape{}; // relative to rect's top-left corner
    WindowStyle style{.visible = true};
    WindowType type = WindowType::Normal;
    WindowId owner = NoWindow;
    WindowId parent = NoWindow; // set for child windows; style.child should be set too
    std::optional<std::uint32_t> pid{};
    QColor color = Qt::gray; // a colour with alpha draws over what lies below
    QString windowClass{};
    QString title{};
    QString program{};
    bool hung = false;
};

// An in-memory desktop for tests: scripted windows, monitors, pointer and cursor.
//
// New windows go on top of the z-order (of the desktop or of their parent). A window can
// be told to vanish after a number of further queries, to test callers against windows
// that close mid-request. Misuse by the caller (asking about window 0 or about an id that
// never existed, grabbing an empty rectangle) is recorded in misuses() for the test to check.
class FakeWindowSystem : public WindowSystem
{
public:
    FakeWindowSystem();

    // Adds the window on top of its siblings and returns it for further scripting.
    FakeWindow& add(FakeWindow window);
    FakeWindow& window(WindowId id);
    void remove(WindowId id);
    // The window disappears once it has been asked about `queries` more times.
    void vanishAfter(WindowId id, int queries);
    void raise(WindowId id);

    void setActive(WindowId id) { m_active = id; }
    void setMonitors(std::vector<Monitor> monitors) { m_monitors = std::move(monitors); }
    void setVirtualScreen(const Rect& rect) { m_virtualScreen = rect; }
    void setWorkArea(std::optional<Rect> rect) { m_workArea = rect; }
    void setCompositor(bool running) { m_compositor = running; }
    void setPointer(PointerState state) { m_pointer = state; }
    void setCursor(CursorState state) { m_cursor = std::move(state); }
    void setOwnProcessId(std::uint32_t pid) { m_ownPid = pid; }
    void setBackground(const QColor& color) { m_background = color; }
    void setGrabFails(bool fails) { m_grabFails = fails; }
    // With a reach, the compositor draws a shadow of shadowColor in the band drawn (the reach
    // when unset) around every shown top-level window that is not maximised, and reports
    // the reach through compositorShadowReach.
    void setShadow(std::optional<Margins> reach, const QColor& shadowColor = QColor(0, 0, 0, 64),
                   std::optional<Margins> drawn = std::nullopt)
    {
        m_shadowReach = reach;
        m_shadowDrawn = drawn ? drawn : reach;
        m_shadowColor = shadowColor;
    }
    void setBackdropAvailable(bool available) { m_backdropAvailable = available; }
    // Windows whose own pixels cannot be read (as without the extension that gives them).
    void setWindowPixelsAvailable(bool available) { m_windowPixelsAvailable = available; }
    // Runs action (a window closing, the compositor stopping) once this many more copies
    // over a backdrop have been made.
    void afterBackdrops(int copies, std::function<void()> action)
    {
        m_backdropActionIn = copies;
        m_backdropAction = std::move(action);
    }

    struct BackdropShown
    {
        BackdropColor color;
        WindowId below;
        Rect rect;
        std::optional<QRegion> region;
        Rect capture;
    };
    const std::vector<BackdropShown>& backdropsShown() const { return m_backdropsShown; }
    // Input grabs fail as if another client held them.
    void setInputGrabHeld(bool held) { m_inputGrabHeld = held; }
    // Input grabs taken and not yet released.
    int activeInputGrabs() const { return *m_activeInputGrabs; }

    const QStringList& misuses() const { return m_misuses; }
    int activateCalls() const { return m_activateCalls; }
    // Calls of grabScreen and of screenPixel so far.
    int screenGrabs() const { return m_screenGrabs; }
    int pixelReads() const { return m_pixelReads; }
    // The whole desktop as grabScreen sees it, origin at virtualScreen's top-left corner.
    QImage render() const;

    WindowId activeWindow() override;
    std::vector<WindowId> topLevelWindows() override;
    std::vector<WindowId> children(WindowId window) override;
    WindowId parent(WindowId window) override;
    std::optional<Rect> windowRect(WindowId window) override;
    std::optional<Rect> clientRect(WindowId window) override;
    std::optional<Margins> clientFrameExtents(WindowId window) override;
    std::optional<QRegion> shapeRegion(WindowId window) override;
    std::optional<WindowStyle> style(WindowId window) override;
    WindowType windowType(WindowId window) override;
    WindowId owner(WindowId window) override;
    std::optional<std::uint32_t> processId(WindowId window) override;
    std::uint32_t ownProcessId() override { return m_ownPid; }
    QString windowClass(WindowId window) override;
    QString title(WindowId window) override;
    QString programName(WindowId window) override;
    std::vector<Monitor> monitors() override { return m_monitors; }
    Rect virtualScreen() override { return m_virtualScreen; }
    std::optional<Rect> workArea() override { return m_workArea; }
    bool compositorRunning() override { return m_compositor; }
    PointerState pointer() override { return m_pointer; }
    bool movePointer(QPoint position) override;
    std::unique_ptr<InputGrab> grabInput(WindowId window, QString* error) override;
    CursorState cursor() override { return m_cursor; }
    bool grabScreen(const Rect& rect, Bitmap32& target) override;
    std::optional<QRgb> screenPixel(QPoint position) override;
    std::optional<Margins> compositorShadowReach() override;
    bool backdropAvailable() override { return m_backdropAvailable; }
    bool grabOverBackdrop(BackdropColor color, WindowId below, const Rect& backdropRect,
                          const std::optional<QRegion>& region, const Rect& captureRect,
                          Bitmap32& target) override;
    std::optional<WindowPixels> windowPixels(WindowId window, bool onlyOwnAlpha) override;
    bool grabScreenImage(const Rect& rect, QImage& target) override;
    bool responds(WindowId window, int timeoutMs) override;
    bool activate(WindowId window) override;

private:
    // The window if it exists now, counting the query against a scripted vanish.
    const FakeWindow* query(WindowId id);
    void paint(QPainter& painter, WindowId parent) const;
    std::vector<WindowId> stackOf(WindowId parent) const;

    std::map<WindowId, FakeWindow> m_windows;
    std::map<WindowId, int> m_vanishIn;
    std::vector<WindowId> m_everAdded;
    std::vector<WindowId> m_stacking; // bottom to top, all windows; filtered by parent
    WindowId m_active = NoWindow;
    std::vector<Monitor> m_monitors;
    Rect m_virtualScreen{0, 0, 1920, 1080};
    std::optional<Rect> m_workArea;
    bool m_compositor = false;
    PointerState m_pointer;
    CursorState m_cursor;
    std::uint32_t m_ownPid = 1;
    QColor m_background = Qt::black;
    bool m_grabFails = false;
    std::optional<Margins> m_shadowReach;
    std::optional<Margins> m_shadowDrawn;
    QColor m_shadowColor;
    bool m_backdropAvailable = true;
    bool m_windowPixelsAvailable = true;
    int m_backdropActionIn = -1;
    std::function<void()> m_backdropAction;
    std::optional<BackdropShown> m_backdrop; // while one shows
    std::vector<BackdropShown> m_backdropsShown;
    bool m_inputGrabHeld = false;
    // Shared with the grabs handed out, which may outlive a test's checks.
    std::shared_ptr<int> m_activeInputGrabs = std::make_shared<int>(0);
    QStringList m_misuses;
    int m_activateCalls = 0;
    int m_screenGrabs = 0;
    int m_pixelReads = 0;
};
