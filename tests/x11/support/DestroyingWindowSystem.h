/*
 * Wraps another window system and counts the calls that ask about a particular window. Such calls
 * pass their window through one shared countdown, which runs the destroy callback when it reaches
 * zero and then lets the call go on to the real system. Queries about the desktop as a whole, such
 * as the monitor list or the pointer, go straight through and do not count. A test can thus choose
 * the step of a capture at which the window vanishes.
 */
#pragma once

#include "platform/WindowSystem.h"

#include <functional>

// Forwards to the real desktop and destroys one window when it is asked about for the
// n-th time: a window closing in the middle of a capture.
class DestroyingWindowSystem : public WindowSystem
{
public:
    // The real system is held by reference and must outlive this object. The callback must be
    // callable by the time the countdown ends.
    DestroyingWindowSystem(WindowSystem& real, std::function<void()> destroy, int atQuery)
        : m_real(real), m_destroy(std::move(destroy)), m_left(atQuery)
    {
    }
    WindowId activeWindow() override { return m_real.activeWindow(); }
    std::vector<WindowId> topLevelWindows() override { return m_real.topLevelWindows(); }
    std::vector<WindowId> children(WindowId w) override { return m_real.children(tick(w)); }
    WindowId parent(WindowId w) override { return m_real.parent(tick(w)); }
    std::optional<Rect> windowRect(WindowId w) override { return m_real.windowRect(tick(w)); }
    std::optional<Rect> clientRect(WindowId w) override { return m_real.clientRect(tick(w)); }
    std::optional<Margins> clientFrameExtents(WindowId w) override
    {
        return m_real.clientFrameExtents(tick(w));
    }
    std::optional<QRegion> shapeRegion(WindowId w) override { return m_real.shapeRegion(tick(w)); }
    std::optional<WindowStyle> style(WindowId w) override { return m_real.style(tick(w)); }
    WindowType windowType(WindowId w) override { return m_real.windowType(tick(w)); }
    WindowId owner(WindowId w) override { return m_real.owner(tick(w)); }
    std::optional<std::uint32_t> processId(WindowId w) override
    {
        return m_real.processId(tick(w));
    }
    std::uint32_t ownProcessId() override { return m_real.ownProcessId(); }
    QString windowClass(WindowId w) override { return m_real.windowClass(tick(w)); }
    QString title(WindowId w) override { return m_real.title(tick(w)); }
    QString programName(WindowId w) override { return m_real.programName(tick(w)); }
    std::vector<Monitor> monitors() override { return m_real.monitors(); }
    Rect virtualScreen() override { return m_real.virtualScreen(); }
    std::optional<Rect> workArea() override { return m_real.workArea(); }
    bool compositorRunning() override { return m_real.compositorRunning(); }
    PointerState pointer() override { return m_real.pointer(); }
    bool movePointer(QPoint p) override { return m_real.movePointer(p); }
    // Names a window but is not counted, so grabbing input does not shift the chosen query.
    std::unique_ptr<InputGrab> grabInput(WindowId w, QString* error) override
    {
        return m_real.grabInput(w, error);
    }
    CursorState cursor() override { return m_real.cursor(); }
    bool grabScreen(const Rect& r, Bitmap32& t) override { return m_real.grabScreen(r, t); }
    bool grabScreenImage(const Rect& r, QImage& t) override { return m_real.grabScreenImage(r, t); }
    std::optional<QRgb> screenPixel(QPoint p) override { return m_real.screenPixel(p); }
    std::optional<Margins> compositorShadowReach() override
    {
        return m_real.compositorShadowReach();
    }
    bool backdropAvailable() override { return m_real.backdropAvailable(); }
    bool grabOverBackdrop(BackdropColor color, WindowId below, const Rect& b,
                          const std::optional<QRegion>& region, const Rect& c, Bitmap32& t) override
    {
        // The window below counts as one query here, whatever number of requests the real system
        // makes for it.
        return m_real.grabOverBackdrop(color, tick(below), b, region, c, t);
    }
    std::optional<WindowPixels> windowPixels(WindowId w, bool onlyOwnAlpha) override
    {
        return m_real.windowPixels(tick(w), onlyOwnAlpha);
    }
    bool responds(WindowId w, int ms) override { return m_real.responds(tick(w), ms); }
    bool activate(WindowId w) override { return m_real.activate(tick(w)); }

private:
    WindowId tick(WindowId w)
    {
        // The callback runs before the query is forwarded, so that query already meets the
        // destroyed window. With atQuery 3 the count goes 2, 1, 0 and the third query triggers it;
        // later calls go below zero and do nothing. Starting from 0, the first call gives -1 and
        // nothing is destroyed.
        if (--m_left == 0)
            m_destroy();
        return w;
    }
    WindowSystem& m_real;
    std::function<void()> m_destroy;
    int m_left;
};
