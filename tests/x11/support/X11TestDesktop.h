#pragma once

#include "platform/x11/XcbReply.h"

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QImage>
#include <QRect>
#include <QRegion>

#include <xcb/xcb.h>

// Polls condition every few milliseconds until it holds (true) or timeoutMs passes (false).
bool WaitUntil(const std::function<bool()>& condition, int timeoutMs = 3000);

// Windows with known pixels on the test's X display, made with raw xcb so that the tests
// check the window system code against facts it did not produce. Destroys what it made.
class X11TestDesktop
{
public:
    struct Spec
    {
        QRect rect;            // where the client area is asked to be
        std::uint32_t rgb = 0; // background pixel, 0xRRGGBB
        bool overrideRedirect = false;
        std::string title{};       // _NET_WM_NAME, and WM_NAME
        std::string windowClass{}; // WM_CLASS class part
        xcb_window_t transientFor = 0;
        std::optional<std::uint32_t> pid{};
        bool fixedSize = false; // min size = max size
        std::string type{};     // _NET_WM_WINDOW_TYPE_<type>, empty for none
        bool argb = false;      // a 32-bit visual; rgb is then a premultiplied 0xAARRGGBB
    };

    X11TestDesktop();
    ~X11TestDesktop();
    X11TestDesktop(const X11TestDesktop&) = delete;
    X11TestDesktop& operator=(const X11TestDesktop&) = delete;

    bool ok() const { return m_c != nullptr; }
    xcb_connection_t* connection() const { return m_c; }
    xcb_window_t root() const { return m_root; }
    xcb_atom_t atom(const char* name);

    // Creates and maps the window and waits until it shows (managed windows: until the
    // window manager framed it). 0 on failure.
    xcb_window_t create(const Spec& spec);
    void destroy(xcb_window_t window);
    void setShape(xcb_window_t window, const QRegion& shape);
    void setProperty(xcb_window_t window, const char* name, xcb_atom_t type, int format,
                     const void* data, int count);
    void activate(xcb_window_t window);
    // Fills part of the window (client coordinates) with a raw pixel value.
    void fill(xcb_window_t window, const QRect& rect, std::uint32_t pixel);
    // Asks the window manager to maximise the window and waits until it says so.
    bool maximize(xcb_window_t window);
    // How many of the root's children (only mapped ones, when asked) carry this WM_NAME.
    int windowsNamed(const std::string& name, bool mappedOnly);

    // Facts read directly from the server for reference.
    QRect frameRect(xcb_window_t window);  // the root's child holding window
    QRect clientRect(xcb_window_t window); // the window itself
    QImage grabRoot(const QRect& rect);    // RGB32
    xcb_window_t activeWindow();

    void warpPointer(int x, int y);
    // Pointer input through XTest, as a mouse gives it: the server treats it as real input
    // (grabs, event order).
    void fakeMotion(int x, int y);
    void fakeButton(int button, bool down);
    void fakeClick(int x, int y, int button = 1);
    void setCtrl(bool down);
    void sync();

private:
    xcb_visualid_t argbVisual();

    xcb_connection_t* m_c = nullptr;
    xcb_window_t m_root = 0;
    std::vector<xcb_window_t> m_windows;
    bool m_ctrlDown = false;
};

// Runs a command (xrandr and the like) and waits for it; true on exit code 0.
bool RunTool(const QString& program, const QStringList& arguments);

// The bounding box of the pixels of one colour (alpha ignored); empty when there are none.
QRect BoxOf(const QImage& image, QRgb rgb);
