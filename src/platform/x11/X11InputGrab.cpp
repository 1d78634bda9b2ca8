/*
 * Takes the pointer and the keyboard for a window over Qt's X connection and gives them back when
 * the returned object is destroyed. The combined grab succeeds only with both devices in hand, and
 * tries for a short while before it reports a reason for failing. The keyboard-only grab makes a
 * single attempt and gives no reason. Both ask for owner events, so events meant for the
 * application's own windows still reach them as usual, while the others go to the grabbing window.
 */
#include "platform/x11/X11InputGrab.h"

#include "platform/KeyboardGrab.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace {

// A grab that a window manager or a key binding holds for a moment is worth waiting for;
// one that lasts longer belongs to a program that will not let go soon.
constexpr int kGrabAttempts = 10;
// Ten attempts have nine pauses between them, so Take can block its thread for about 180 ms, plus
// the time the server needs to reply.
constexpr auto kGrabRetryDelay = std::chrono::milliseconds(20);

constexpr std::uint16_t kPointerEvents =
    XCB_EVENT_MASK_BUTTON_PRESS | XCB_EVENT_MASK_BUTTON_RELEASE | XCB_EVENT_MASK_POINTER_MOTION |
    XCB_EVENT_MASK_ENTER_WINDOW | XCB_EVENT_MASK_LEAVE_WINDOW;

xcb_connection_t* QtConnection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

std::uint8_t GrabPointer(xcb_connection_t* c, xcb_window_t window)
{
    std::unique_ptr<xcb_grab_pointer_reply_t, decltype(&std::free)> reply(
        xcb_grab_pointer_reply(c,
                               xcb_grab_pointer(c, 1, window, kPointerEvents, XCB_GRAB_MODE_ASYNC,
                                                XCB_GRAB_MODE_ASYNC, XCB_NONE, XCB_NONE,
                                                XCB_CURRENT_TIME),
                               nullptr),
        &std::free);
    // Without a reply the request itself failed. This status is neither success nor
    // ALREADY_GRABBED, so Take counts a failure but does not blame another program for it.
    return reply ? reply->status : std::uint8_t(XCB_GRAB_STATUS_INVALID_TIME);
}

std::uint8_t GrabKeyboard(xcb_connection_t* c, xcb_window_t window)
{
    std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
        xcb_grab_keyboard_reply(c,
                                xcb_grab_keyboard(c, 1, window, XCB_CURRENT_TIME,
                                                  XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC),
                                nullptr),
        &std::free);
    return reply ? reply->status : std::uint8_t(XCB_GRAB_STATUS_INVALID_TIME);
}

class X11InputGrab final : public InputGrab
{
public:
    X11InputGrab(xcb_connection_t* c, xcb_window_t window) : m_c(c), m_window(window) {}
    ~X11InputGrab() override
    {
        // Whatever ended the selection, the process never keeps a grab.
        xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
        xcb_ungrab_pointer(m_c, XCB_CURRENT_TIME);
        xcb_flush(m_c);
    }
    X11InputGrab(const X11InputGrab&) = delete;
    X11InputGrab& operator=(const X11InputGrab&) = delete;

    // The server lets a client grab again what it already holds, so a renewal can run the same
    // steps as the first grab, only without an error text.
    bool Renew() override { return Take(nullptr); }

    bool Take(QString* error)
    {
        for (int attempt = 0; attempt < kGrabAttempts; ++attempt) {
            if (attempt > 0)
                std::this_thread::sleep_for(kGrabRetryDelay);
            const std::uint8_t pointer = GrabPointer(m_c, m_window);
            if (pointer != XCB_GRAB_STATUS_SUCCESS) {
                m_lastError = pointer;
                continue;
            }
            const std::uint8_t keyboard = GrabKeyboard(m_c, m_window);
            if (keyboard == XCB_GRAB_STATUS_SUCCESS)
                return true;
            m_lastError = keyboard;
            // The pointer is given back before the next pause; otherwise the mouse would stay
            // taken while another program keeps the keyboard.
            xcb_ungrab_pointer(m_c, XCB_CURRENT_TIME);
        }
        if (error)
            *error = m_lastError == XCB_GRAB_STATUS_ALREADY_GRABBED
                         ? QStringLiteral("Another program holds the mouse or the keyboard. "
                                          "Close its menu or dialog and try again.")
                         : QStringLiteral("The mouse and the keyboard could not be taken over "
                                          "for the selection.");
        return false;
    }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_window;
    std::uint8_t m_lastError = XCB_GRAB_STATUS_SUCCESS;
};

} // namespace

std::unique_ptr<InputGrab> grabInputOnQtConnection(WindowId window, QString* error)
{
    xcb_connection_t* c = QtConnection();
    if (!c || window == NoWindow) {
        if (error)
            *error = QStringLiteral("The selection needs an X display.");
        return nullptr;
    }
    // The object exists before the grab is tried, so when Take fails its destructor runs and
    // flushes the last ungrab to the server.
    auto grab = std::make_unique<X11InputGrab>(c, window);
    if (!grab->Take(error))
        return nullptr;
    return grab;
}

namespace {

class X11KeyboardGrab final : public KeyboardGrab
{
public:
    explicit X11KeyboardGrab(xcb_connection_t* c) : m_c(c) {}
    ~X11KeyboardGrab() override
    {
        xcb_ungrab_keyboard(m_c, XCB_CURRENT_TIME);
        // Without the flush the release could wait in xcb's buffer while other programs still get
        // no keys.
        xcb_flush(m_c);
    }
    X11KeyboardGrab(const X11KeyboardGrab&) = delete;
    X11KeyboardGrab& operator=(const X11KeyboardGrab&) = delete;

private:
    xcb_connection_t* m_c;
};

} // namespace

std::unique_ptr<KeyboardGrab> grabKeyboardOnQtConnection(WindowId window)
{
    xcb_connection_t* c = QtConnection();
    if (!c || window == NoWindow)
        return nullptr;
    if (GrabKeyboard(c, xcb_window_t(window)) != XCB_GRAB_STATUS_SUCCESS)
        return nullptr;
    return std::make_unique<X11KeyboardGrab>(c);
}
