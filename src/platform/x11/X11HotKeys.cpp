/*
 * Provides system-wide hot keys on X by grabbing keys on a root window over Qt's own connection.
 * Register turns a virtual key into keycodes, grabs each of them under every mix of the lock
 * modifiers and keeps the result under the caller's id. Presses come back through Qt's native
 * event filter, where keycode and modifier state are matched to an id for the handler. Grabbing,
 * ungrabbing and matching share the same lock masks, so a keyboard mapping change has to release
 * the grabs before those masks are read again.
 */
#include "platform/HotKeys.h"
#include "platform/KeyMap.h"
#include "platform/x11/XcbReply.h"

#include <cstdlib>
#include <map>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QGuiApplication>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#define XK_MISCELLANY
#include <X11/keysymdef.h>

namespace {

struct KeySymbolsDeleter
{
    void operator()(xcb_key_symbols_t* p) const { xcb_key_symbols_free(p); }
};

// Only these low eight bits of an event's state are modifiers; pointer button bits such as 0x100
// lie above them and must not spoil the comparison in FindGrab.
constexpr std::uint16_t kRealModifiers = 0xFF; // Shift, Lock, Control, Mod1 ... Mod5

// Keycodes hold only for the current keyboard mapping, so the virtual key is kept beside them for
// OnMappingNotify to look them up again.
struct Grab
{
    int virtualKey = 0;
    std::uint16_t modifiers = 0; // X mask
    std::vector<xcb_keycode_t> keycodes;
};

// Error policy: a grab that fails makes Register fail (BadAccess = held by another client;
// anything else the same); ungrabs are unchecked since a failure leaves nothing to undo.
class X11HotKeys final : public HotKeys, public QAbstractNativeEventFilter
{
public:
    X11HotKeys(xcb_connection_t* connection, xcb_window_t root)
        : m_connection(connection), m_root(root), m_symbols(xcb_key_symbols_alloc(connection))
    {
        ReadLockMasks();
        qApp->installNativeEventFilter(this);
    }

    ~X11HotKeys() override
    {
        qApp->removeNativeEventFilter(this);
        for (const auto& [id, grab] : m_grabs)
            Ungrab(grab);
        xcb_flush(m_connection);
    }

    bool Register(int id, int virtualKey, int modifiers) override
    {
        // The id's earlier hot key goes first, so a failure below leaves the id with none. It also
        // clears the way for emplace, which would not replace an existing entry.
        Unregister(id);
        Grab grab;
        grab.virtualKey = virtualKey;
        grab.modifiers = XModifiersForHotKey(modifiers);
        // A second id for the same combination is refused here, because the X server lets a client
        // repeat its own grab without an error and FindGrab could report only one of the two.
        for (const auto& [otherId, other] : m_grabs)
            if (other.virtualKey == virtualKey && other.modifiers == grab.modifiers)
                return false;
        grab.keycodes = KeycodesFor(virtualKey);
        if (grab.keycodes.empty() || !GrabAll(grab))
            return false;
        m_grabs.emplace(id, std::move(grab));
        return true;
    }

    void Unregister(int id) override
    {
        auto it = m_grabs.find(id);
        if (it == m_grabs.end())
            return;
        Ungrab(it->second);
        xcb_flush(m_connection);
        m_grabs.erase(it);
    }

    void SetHandler(std::function<void(int)> handler) override { m_handler = std::move(handler); }

    bool nativeEventFilter(const QByteArray& eventType, void* message, qintptr*) override
    {
        if (eventType != "xcb_generic_event_t")
            return false;
        auto* event = static_cast<xcb_generic_event_t*>(message);
        switch (event->response_type & ~0x80) {
        case XCB_KEY_PRESS:
            return OnKeyPress(*reinterpret_cast<xcb_key_press_event_t*>(event));
        case XCB_KEY_RELEASE: {
            // Releases of our keys belong to nobody else; keep them from Qt.
            const auto& release = *reinterpret_cast<xcb_key_release_event_t*>(event);
            return release.event == m_root && FindGrab(release.detail, release.state) != 0;
        }
        case XCB_MAPPING_NOTIFY:
            OnMappingNotify(reinterpret_cast<xcb_mapping_notify_event_t*>(event));
            return false; // Qt keeps its own keymap up to date from the same event
        default:
            return false;
        }
    }

private:
    std::vector<xcb_keycode_t> KeycodesFor(int virtualKey) const
    {
        std::vector<xcb_keycode_t> result;
        const std::uint32_t keysym = KeysymForVirtualKey(virtualKey);
        if (keysym == 0 || !m_symbols)
            return result;
        // The list ends with XCB_NO_SYMBOL and is null when no key has the symbol; the result then
        // stays empty and Register fails.
        Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(m_symbols.get(), keysym));
        // Prefer the keys that give the symbol unshifted (keypad symbols: with Num Lock):
        // a key that has it only on a shifted level types something else when pressed
        // plainly, and grabbing it would take that key from every other program. Only when
        // no key has the symbol unshifted are the shifted ones used.
        std::vector<xcb_keycode_t> shifted;
        // Column 0 is the unshifted symbol, column 1 the next level. A keypad 7 usually has its
        // Home symbol in column 0 and the digit in column 1, so the digit still counts as plain.
        const bool keypad = xcb_is_keypad_key(keysym);
        for (const xcb_keycode_t* c = codes.get(); c && *c != XCB_NO_SYMBOL; ++c) {
            const bool plain =
                xcb_key_symbols_get_keysym(m_symbols.get(), *c, 0) == keysym ||
                (keypad && xcb_key_symbols_get_keysym(m_symbols.get(), *c, 1) == keysym);
            (plain ? result : shifted).push_back(*c);
        }
        return result.empty() ? shifted : result;
    }

    // Every combination of the lock modifiers, so that Caps Lock or Num Lock being on does
    // not hide the hot key.
    std::vector<std::uint16_t> LockCombinations() const
    {
        // Each lock bit doubles the list. With Lock 0x02, Num Lock 0x10 and no Scroll Lock it
        // grows from {0} to {0, 0x02} and then to {0, 0x02, 0x10, 0x12}.
        std::vector<std::uint16_t> locks = {0};
        for (std::uint16_t bit : {std::uint16_t(XCB_MOD_MASK_LOCK), m_numLock, m_scrollLock}) {
            if (bit == 0)
                continue;
            const std::size_t n = locks.size();
            for (std::size_t i = 0; i < n; ++i)
                locks.push_back(std::uint16_t(locks[i] | bit));
        }
        return locks;
    }

    bool GrabAll(const Grab& grab)
    {
        std::vector<xcb_void_cookie_t> cookies;
        // All requests go out before the first check, so they share the wait for the server. Owner
        // events is 0, which makes the server report the key against the root window, as
        // OnKeyPress expects.
        for (xcb_keycode_t code : grab.keycodes)
            for (std::uint16_t lock : LockCombinations())
                cookies.push_back(xcb_grab_key_checked(m_connection, 0, m_root,
                                                       std::uint16_t(grab.modifiers | lock), code,
                                                       XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
        bool ok = true;
        for (const xcb_void_cookie_t& cookie : cookies) {
            Reply<xcb_generic_error_t> error(xcb_request_check(m_connection, cookie));
            if (error)
                ok = false;
        }
        if (!ok) {
            // All or nothing: the combinations that did succeed are released too, and ungrabbing
            // one that failed has no effect.
            Ungrab(grab);
            xcb_flush(m_connection);
        }
        return ok;
    }

    void Ungrab(const Grab& grab)
    {
        for (xcb_keycode_t code : grab.keycodes)
            for (std::uint16_t lock : LockCombinations())
                xcb_ungrab_key(m_connection, code, m_root, std::uint16_t(grab.modifiers | lock));
    }

    // Returns 0 for no match, so registered ids must not be 0. Control with Num Lock on arrives as
    // 0x14; without the lock bit 0x10 it is 0x04 and matches a grab for Control alone.
    int FindGrab(xcb_keycode_t code, std::uint16_t state) const
    {
        const std::uint16_t locks = XCB_MOD_MASK_LOCK | m_numLock | m_scrollLock;
        const std::uint16_t mods = state & kRealModifiers & ~locks;
        for (const auto& [id, grab] : m_grabs)
            if (grab.modifiers == mods)
                for (xcb_keycode_t c : grab.keycodes)
                    if (c == code)
                        return id;
        return 0;
    }

    bool OnKeyPress(const xcb_key_press_event_t& press)
    {
        if (press.event != m_root)
            return false;
        const int id = FindGrab(press.detail, press.state);
        if (id == 0)
            return false;
        if (m_handler)
            m_handler(id);
        return true;
    }

    void OnMappingNotify(xcb_mapping_notify_event_t* event)
    {
        if (event->request == XCB_MAPPING_POINTER || !m_symbols)
            return;
        // This must come first, while the keycodes and lock masks are still those the grabs were
        // made with; with new ones, some old grabs would stay on the server.
        for (const auto& [id, grab] : m_grabs)
            Ungrab(grab);
        xcb_refresh_keyboard_mapping(m_symbols.get(), event);
        ReadLockMasks();
        // A key that another client took meanwhile stays lost until the next Register.
        for (auto it = m_grabs.begin(); it != m_grabs.end();) {
            it->second.keycodes = KeycodesFor(it->second.virtualKey);
            if (it->second.keycodes.empty() || !GrabAll(it->second))
                it = m_grabs.erase(it);
            else
                ++it;
        }
    }

    void ReadLockMasks()
    {
        m_numLock = ModifierMaskOf(XK_Num_Lock);
        m_scrollLock = ModifierMaskOf(XK_Scroll_Lock);
    }

    // The modifier bit that the keysym's key is mapped to, 0 when it is no modifier.
    std::uint16_t ModifierMaskOf(std::uint32_t keysym) const
    {
        if (!m_symbols)
            return 0;
        Reply<xcb_get_modifier_mapping_reply_t> mapping(xcb_get_modifier_mapping_reply(
            m_connection, xcb_get_modifier_mapping(m_connection), nullptr));
        if (!mapping)
            return 0;
        Reply<xcb_keycode_t> codes(xcb_key_symbols_get_keycode(m_symbols.get(), keysym));
        if (!codes)
            return 0;
        // The table has eight rows, Shift first, of perMod keycodes each, with 0 in unused slots.
        // At four per row, a key found at index 17 is in row 4, so the mask is 1 << 4 = 0x10.
        const xcb_keycode_t* map = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perMod = mapping->keycodes_per_modifier;
        for (int mod = 0; mod < 8; ++mod)
            for (int k = 0; k < perMod; ++k)
                for (const xcb_keycode_t* c = codes.get(); *c != XCB_NO_SYMBOL; ++c)
                    if (map[mod * perMod + k] == *c && *c != 0)
                        return std::uint16_t(1u << mod);
        return 0;
    }

    xcb_connection_t* m_connection;
    xcb_window_t m_root;
    std::unique_ptr<xcb_key_symbols_t, KeySymbolsDeleter> m_symbols;
    std::uint16_t m_numLock = 0;
    std::uint16_t m_scrollLock = 0;
    std::map<int, Grab> m_grabs;
    std::function<void(int)> m_handler;
};

} // namespace

std::unique_ptr<HotKeys> CreateX11HotKeys()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    if (!x11 || !x11->connection())
        return nullptr;
    xcb_connection_t* connection = x11->connection();
    const xcb_setup_t* setup = xcb_get_setup(connection);
    // The iterator starts at the first screen, and keys are grabbed on the root of that screen
    // alone.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(setup);
    if (!screens.rem)
        return nullptr;
    return std::make_unique<X11HotKeys>(connection, screens.data->root);
}
