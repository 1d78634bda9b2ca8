// Global hot keys against a real X server: grabs, delivery of key presses, keys that
// another client holds, lock modifiers.
#include "platform/HotKeys.h"
#include "platform/KeyMap.h"

#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>
#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>

namespace {

// Virtual-key codes, which KeysymForVirtualKey turns into keysyms for X. The modifiers used with
// them below are bits: 0x1 Alt, 0x2 Ctrl, 0x4 Shift.
constexpr int kF9 = 0x78;
constexpr int kF10 = 0x79;
constexpr int kPrint = 0x2C;

// A failed assertion returns from this helper only; the test is marked as failed but carries on.
void XdoTool(const QStringList& args)
{
    ASSERT_EQ(QProcess::execute(QStringLiteral("xdotool"), args), 0)
        << args.join(u' ').toStdString();
}

// A second X client that takes a key before we do.
class OtherClient
{
public:
    OtherClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_connection))
            return; // Grab fails the test
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_symbols = xcb_key_symbols_alloc(m_connection);
    }
    ~OtherClient()
    {
        // Null when the connection failed. The symbols belong to the connection, so they go first;
        // a failed connection still has to be disconnected.
        if (m_symbols)
            xcb_key_symbols_free(m_symbols);
        xcb_disconnect(m_connection);
    }
    OtherClient(const OtherClient&) = delete;
    OtherClient& operator=(const OtherClient&) = delete;

    // Looks up the key's first keycode and grabs it on the root window with exactly these
    // modifiers. The checked request waits for the server's verdict, so the grab is in force on
    // return. It is never released explicitly and lasts until the connection closes.
    void Grab(int virtualKey, int modifiers)
    {
        ASSERT_EQ(xcb_connection_has_error(m_connection), 0) << "no second connection";
        ASSERT_NE(m_symbols, nullptr);
        xcb_keycode_t* codes =
            xcb_key_symbols_get_keycode(m_symbols, KeysymForVirtualKey(virtualKey));
        ASSERT_NE(codes, nullptr);
        xcb_generic_error_t* error = xcb_request_check(
            m_connection,
            xcb_grab_key_checked(m_connection, 0, m_root, XModifiersForHotKey(modifiers), codes[0],
                                 XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        std::free(codes);
        ASSERT_EQ(error, nullptr);
    }

private:
    xcb_connection_t* m_connection;
    xcb_window_t m_root = 0;
    xcb_key_symbols_t* m_symbols = nullptr;
};

class HotKeyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        keys = CreateX11HotKeys();
        ASSERT_NE(keys, nullptr);
        // Called as the event loop handles a press, hence the waits in the tests instead of direct
        // checks.
        keys->SetHandler([this](int id) { pressed.push_back(id); });
    }

    std::unique_ptr<HotKeys> keys;
    std::vector<int> pressed;
};

TEST_F(HotKeyTest, PressesReachTheHandlerWithTheirIdAndModifiersMustMatch)
{
    ASSERT_TRUE(keys->Register(196, kPrint, 0));
    ASSERT_TRUE(keys->Register(197, kPrint, 0x4));
    // 0x3 is Ctrl and Alt together, 0x2 | 0x1.
    ASSERT_TRUE(keys->Register(201, kPrint, 0x3));

    XdoTool({"key", "Print"});
    // Waiting for each press before sending the next keeps the order of ids certain.
    QTRY_COMPARE(pressed.size(), 1u);
    XdoTool({"key", "shift+Print"});
    QTRY_COMPARE(pressed.size(), 2u);
    XdoTool({"key", "ctrl+alt+Print"});
    QTRY_COMPARE(pressed.size(), 3u);
    EXPECT_EQ(pressed, (std::vector<int>{196, 197, 201}));

    XdoTool({"key", "ctrl+Print"}); // not registered
    // Absence can only be checked by giving a wrong delivery time to arrive. Ctrl+Print must not
    // fall back to the registration without modifiers.
    QTest::qWait(100);
    EXPECT_EQ(pressed.size(), 3u);
}

TEST_F(HotKeyTest, LockModifiersDoNotHideTheKey)
{
    ASSERT_TRUE(keys->Register(199, kF9, 0x1));
    // X counts Num Lock and Caps Lock among the modifiers and matches grabs exactly, so a grab for
    // Alt alone would miss this press. Both locks are toggled again afterwards to leave the
    // keyboard as it was.
    XdoTool({"key", "Num_Lock"});
    XdoTool({"key", "Caps_Lock"});
    XdoTool({"key", "alt+F9"});
    XdoTool({"key", "Num_Lock"});
    XdoTool({"key", "Caps_Lock"});
    QTRY_COMPARE(pressed, std::vector<int>{199});
}

TEST_F(HotKeyTest, KeyHeldByAnotherClientOrByAnotherIdFails)
{
    OtherClient other;
    other.Grab(kF10, 0x2);
    // The server refuses a key and modifier pair that another client has grabbed. The failed
    // attempt must not use up the id, which registers with other modifiers on the next line.
    EXPECT_FALSE(keys->Register(198, kF10, 0x2));
    EXPECT_TRUE(keys->Register(198, kF10, 0x4)) << "other modifiers are free";
    // X lets the same client grab a key again without error, so this refusal has to come from the
    // HotKeys object's own record.
    EXPECT_FALSE(keys->Register(200, kF10, 0x4)) << "one key, one id";
    EXPECT_FALSE(keys->Register(196, 0x07, 0)) << "no such key";
}

TEST_F(HotKeyTest, UnregisterGivesTheKeyBack)
{
    ASSERT_TRUE(keys->Register(196, kF9, 0x8));
    // The release must have reached the server on return, because the next grab comes over another
    // connection, with no order guaranteed between the two.
    keys->Unregister(196);
    OtherClient other;
    other.Grab(kF9, 0x8); // would fail with BadAccess while we held it

    ASSERT_TRUE(keys->Register(197, kF9, 0x0));
    keys.reset(); // destruction ungrabs too
    OtherClient third;
    // The second client still holds F9 with 0x8; without modifiers it is a separate grab, so only
    // one left by keys could make this fail.
    third.Grab(kF9, 0x0);
}

} // namespace
