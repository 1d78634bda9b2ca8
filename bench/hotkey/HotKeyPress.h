#pragma once

// What the hot-key benchmarks share: Shift+Print Screen pressed through XTest as the user
// presses it, and the median of the runs.
#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcb_keysyms.h>
#include <xcb/xtest.h>

class ShiftPrint
{
public:
    explicit ShiftPrint(xcb_connection_t* c) : m_c(c)
    {
        std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
            xcb_key_symbols_alloc(c), &xcb_key_symbols_free);
        m_shift = KeyCode(symbols.get(), 0xFFE1); // Shift_L
        m_print = KeyCode(symbols.get(), 0xFF61); // Print
    }

    // Presses and releases both keys, sent at once.
    void Press() const
    {
        Key(XCB_KEY_PRESS, m_shift);
        Key(XCB_KEY_PRESS, m_print);
        Key(XCB_KEY_RELEASE, m_print);
        Key(XCB_KEY_RELEASE, m_shift);
        xcb_flush(m_c);
    }

private:
    static xcb_keycode_t KeyCode(xcb_key_symbols_t* symbols, xcb_keysym_t keysym)
    {
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(symbols, keysym), &std::free);
        return codes ? codes.get()[0] : 0;
    }
    void Key(std::uint8_t type, xcb_keycode_t code) const
    {
        xcb_test_fake_input(m_c, type, code, XCB_CURRENT_TIME, XCB_NONE, 0, 0, 0);
    }

    xcb_connection_t* m_c;
    xcb_keycode_t m_shift = 0;
    xcb_keycode_t m_print = 0;
};

inline double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    const std::size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}
