// The hot-key field on a real X server: keys sent through XTest reach it while it holds the
// keyboard, and the keyboard is free again once the field loses the focus.
#include "settingsui/WinHotkeyCtrl.h"

#include <memory>

#include <QLineEdit>
#include <QProcess>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

// Whether another client could take the keyboard now (and gives it straight back).
bool OtherClientCanGrabKeyboard()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        xcb_disconnect(c);
        return false;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    std::unique_ptr<xcb_grab_keyboard_reply_t, decltype(&std::free)> reply(
        xcb_grab_keyboard_reply(c,
                                xcb_grab_keyboard(c, 0, root, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                                  XCB_GRAB_MODE_ASYNC),
                                nullptr),
        &std::free);
    const bool taken = reply && reply->status == XCB_GRAB_STATUS_SUCCESS;
    xcb_ungrab_keyboard(c, XCB_CURRENT_TIME);
    xcb_flush(c);
    xcb_disconnect(c);
    return taken;
}

TEST(HotKeyFieldX11, KeysTheDesktopWouldTakeReachTheFieldWhileItHasTheFocus)
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* field = new CWinHotkeyCtrl(&window);
    auto* other = new QLineEdit(&window);
    layout->addWidget(field);
    layout->addWidget(other);
    window.show();
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window, 5000));
    field->setFocus();
    QTRY_VERIFY(field->hasKeyboardGrab());
    EXPECT_FALSE(OtherClientCanGrabKeyboard());

    const struct
    {
        const char* keys;
        std::uint32_t value;
        const char* text;
    } cases[] = {
        {"Print", 0x002C, "Print Screen"},
        {"shift+Print", 0x042C, "Shift + Print Screen"},
        {"ctrl+alt+k", 0x034B, "Ctrl + Alt + K"},
        {"super+s", 0x0853, "Win + S"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.keys);
        ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"),
                                    {QStringLiteral("key"), QString::fromLatin1(c.keys)}),
                  0);
        QTRY_COMPARE(field->hotKey(), c.value);
        EXPECT_EQ(field->text(), QString::fromUtf8(c.text));
    }

    other->setFocus();
    QTRY_VERIFY(!field->hasKeyboardGrab());
    EXPECT_TRUE(OtherClientCanGrabKeyboard());

    // Back in the field the grab returns, and closing the window gives it up.
    field->setFocus();
    QTRY_VERIFY(field->hasKeyboardGrab());
    window.close();
    QTRY_VERIFY(!field->hasKeyboardGrab());
    EXPECT_TRUE(OtherClientCanGrabKeyboard());
}

} // namespace
