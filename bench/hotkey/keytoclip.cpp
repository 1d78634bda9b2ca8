// Times Shift+Print Screen to the clipboard being owned (auto-copy), then the first
// "image/png" request to its last byte, against our PNG writer encoding the same screen
// in the same run. Sends the keys with XTest and watches the owner with XFixes; reads the
// target as another program would, with the INCR protocol for large data.
// Prints each run on stderr and one line of medians on stdout:
//   OWNED_MS PNG_SERVED_MS ENCODE_MS PNG_BYTES
//   bench_keytoclip RUNS [WARMUP]
#include "HotKeyPress.h"
#include "output/PngWriter.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xfixes.h>

namespace {

using Clock = std::chrono::steady_clock;
// Applied twice in a run: once to taking the clipboard and once, counted afresh, to the whole PNG
// transfer.
constexpr auto kTimeout = std::chrono::seconds(10);
// Time for the program to settle between runs, outside the measurement.
constexpr auto kPause = std::chrono::milliseconds(400);

// xcb allocates replies and events with malloc, so they must go back through free and not delete.
// The deleter is a function pointer, which is why each Reply is built with &std::free, even an
// empty one.
template <class T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// Waits for the server's answer and creates the atom if it doesn't exist yet. A failed request
// gives XCB_ATOM_NONE.
xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, std::uint16_t(std::strlen(name)), name),
                              nullptr),
        &std::free);
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

double Ms(Clock::duration d)
{
    return std::chrono::duration<double, std::milli>(d).count();
}

// Waits for an event of the given response type (0 = an XFixes owner change).
Reply<xcb_generic_event_t> WaitFor(xcb_connection_t* c, std::uint8_t type,
                                   Clock::time_point deadline)
{
    // Polls instead of blocking, because xcb_wait_for_event has no timeout and the deadline must
    // hold. Events of other types are thrown away, so a caller can't wait for them afterwards. A
    // null result means the deadline passed or the connection broke.
    while (Clock::now() < deadline) {
        Reply<xcb_generic_event_t> e(xcb_poll_for_event(c), &std::free);
        if (!e) {
            if (xcb_connection_has_error(c))
                break;
            // This pause bounds how finely the times resolve: an event may be noticed about 0.2 ms
            // late.
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        // The top bit marks an event sent by another client, as the selection owner's answer is.
        // SelectionNotify, type 31, then arrives as 159, and the mask brings it back to 31.
        if ((e->response_type & 0x7F) == type)
            return e;
    }
    return {nullptr, &std::free};
}

class Reader
{
public:
    explicit Reader(xcb_connection_t* c) : m_c(c)
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
        m_root = screen->root;
        m_window = xcb_generate_id(c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        // A window that is never mapped; it serves as the requestor whose property receives the
        // data. The property-change mask is needed for INCR, where each piece is announced only by
        // such an event.
        xcb_create_window(c, XCB_COPY_FROM_PARENT, m_window, m_root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        m_clipboard = Atom(c, "CLIPBOARD");
        m_png = Atom(c, "image/png");
        m_property = Atom(c, "VELLUMO_BENCH_PNG");
        m_incr = Atom(c, "INCR");
        const xcb_query_extension_reply_t* xfixes = xcb_get_extension_data(c, &xcb_xfixes_id);
        // The server assigns extension event numbers at run time, so the type to wait for is an
        // offset from the extension's first event.
        m_ownerEvent = std::uint8_t(xfixes->first_event + XCB_XFIXES_SELECTION_NOTIFY);
        // The version's value isn't used, but XFixes expects a client to negotiate it before
        // making other requests, so this has to precede the selection request below.
        Reply<xcb_xfixes_query_version_reply_t> v(
            xcb_xfixes_query_version_reply(c, xcb_xfixes_query_version(c, 5, 0), nullptr),
            &std::free);
        xcb_xfixes_select_selection_input(c, m_window, m_clipboard,
                                          XCB_XFIXES_SELECTION_EVENT_MASK_SET_SELECTION_OWNER);
        xcb_flush(c);
    }

    std::uint8_t ownerEvent() const { return m_ownerEvent; }

    // The whole "image/png" target, or empty.
    std::string ReadPng(Clock::time_point deadline)
    {
        xcb_convert_selection(m_c, m_window, m_clipboard, m_png, m_property, XCB_CURRENT_TIME);
        xcb_flush(m_c);
        // The owner stores the property before it sends this notification. The PropertyNotify for
        // that first value is thus discarded during the wait and can't pass for an INCR piece
        // later. If the owner refuses, no property is set and the result comes out empty.
        if (!WaitFor(m_c, XCB_SELECTION_NOTIFY, deadline))
            return {};
        std::string data;
        xcb_atom_t type = XCB_ATOM_NONE;
        // For a small picture this is the whole PNG. For an INCR transfer the value is only a size
        // hint, and deleting it tells the owner to start sending.
        if (!Take(data, type))
            return {};
        if (type != m_incr)
            return data;
        // INCR: each deletion asks for the next piece; an empty piece ends the transfer.
        data.clear();
        for (;;) {
            Reply<xcb_generic_event_t> e = WaitFor(m_c, XCB_PROPERTY_NOTIFY, deadline);
            if (!e)
                return {};
            const auto* p = reinterpret_cast<const xcb_property_notify_event_t*>(e.get());
            // Our own deletions raise PropertyNotify as well, with another state; reading on those
            // would find no property and look like the empty last piece.
            if (p->atom != m_property || p->state != XCB_PROPERTY_NEW_VALUE)
                continue;
            const std::size_t before = data.size();
            if (!Take(data, type))
                return {};
            if (data.size() == before)
                return data;
        }
    }

private:
    // Appends the property's value and deletes it.
    bool Take(std::string& data, xcb_atom_t& type)
    {
        // The 1 asks for deletion, which the server does only when nothing is left unread. The
        // length is therefore as good as unlimited: it counts units of four bytes, so 0x1FFFFFFF
        // allows just under 2 GiB.
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(
                m_c, xcb_get_property(m_c, 1, m_window, m_property, XCB_ATOM_ANY, 0, 0x1FFFFFFF),
                nullptr),
            &std::free);
        xcb_flush(m_c);
        if (!r)
            return false;
        type = r->type;
        data.append(static_cast<const char*>(xcb_get_property_value(r.get())),
                    std::size_t(xcb_get_property_value_length(r.get())));
        return true;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_root = 0;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_png = 0;
    xcb_atom_t m_property = 0;
    xcb_atom_t m_incr = 0;
    std::uint8_t m_ownerEvent = 0;
};

// Median time of our writer on the screen as the copy renders it: opaque, four channels.
double EncodeScreenMs(xcb_connection_t* c, int runs)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, screen->root, 0, 0,
                                          screen->width_in_pixels, screen->height_in_pixels, ~0u),
                            nullptr),
        &std::free);
    // A failed grab or an empty encoding gives 0, which main prints as the encode time without
    // failing the run.
    if (!image)
        return 0;
    std::vector<std::uint8_t> pixels(xcb_get_image_data(image.get()),
                                     xcb_get_image_data(image.get()) +
                                         xcb_get_image_data_length(image.get()));
    // The fourth byte of each pixel, at 3, 7, 11 and so on, carries no colour in the grabbed
    // image. It is set to 0xFF so that the writer sees an opaque picture.
    for (std::size_t i = 3; i < pixels.size(); i += 4)
        pixels[i] = 0xFF;
    PngSource source;
    source.bits = pixels.data();
    source.width = screen->width_in_pixels;
    source.height = screen->height_in_pixels;
    // Rows are taken as packed four-byte pixels: a screen 1920 wide has a stride of 7680.
    source.stride = source.width * 4;
    source.channels = 4;
    std::vector<double> times;
    for (int i = 0; i < runs; ++i) {
        const auto t0 = Clock::now();
        const QByteArray png = EncodePng(source);
        // The time is taken before the result is checked, so the check isn't part of it.
        times.push_back(Ms(Clock::now() - t0));
        if (png.isEmpty())
            return 0;
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s RUNS [WARMUP]\n", argv[0]);
        return 2;
    }
    // atoi gives 0 for text that isn't a number, so such a RUNS is refused below, while such a
    // WARMUP means no warm-up.
    const int runs = std::atoi(argv[1]);
    const int warmup = argc > 2 ? std::atoi(argv[2]) : 1;
    if (runs < 1 || warmup < 0) {
        std::fprintf(stderr, "RUNS must be at least 1 and WARMUP at least 0\n");
        return 2;
    }
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c)) {
        std::fprintf(stderr, "no X display\n");
        return 1;
    }
    // Built before the first key press, because owner changes are reported only once its
    // constructor has asked for them.
    Reader reader(c);
    const ShiftPrint hotKey(c);

    std::vector<double> owned;
    std::vector<double> served;
    std::size_t bytes = 0;
    for (int i = 0; i < warmup + runs; ++i) {
        // Empties the queue first. An owner change left over from the previous run would otherwise
        // end the next wait at once and give a time near zero.
        while (Reply<xcb_generic_event_t>(xcb_poll_for_event(c), &std::free)) {
        }
        const auto t0 = Clock::now();
        hotKey.Press();
        // Whoever takes the clipboard ends this wait; the event isn't checked for which program it
        // was.
        if (!WaitFor(c, reader.ownerEvent(), t0 + kTimeout)) {
            std::fprintf(stderr, "run %d: the clipboard was not taken within 10 s\n", i);
            return 1;
        }
        const auto t1 = Clock::now();
        const std::string png = reader.ReadPng(t1 + kTimeout);
        const auto t2 = Clock::now();
        // A timeout or a refusal comes back as an empty string and fails the length test; other
        // data fails the comparison with the PNG signature.
        if (png.size() < 8 || png.compare(0, 8, "\x89PNG\r\n\x1a\n", 8) != 0) {
            std::fprintf(stderr, "run %d: no PNG came\n", i);
            return 1;
        }
        std::fprintf(stderr, "%s %d: owned after %.1f ms, PNG of %zu bytes served in %.1f ms\n",
                     i < warmup ? "warm-up" : "run", i, Ms(t1 - t0), png.size(), Ms(t2 - t1));
        // With WARMUP 1 and RUNS 20, i goes from 0 to 20 and run 0 is only printed, leaving 20
        // samples. RUNS of at least 1 ensures that Median never gets an empty list.
        if (i >= warmup) {
            owned.push_back(Ms(t1 - t0));
            served.push_back(Ms(t2 - t1));
            // Overwritten each time, so the size printed at the end is that of the last run.
            bytes = png.size();
        }
        std::this_thread::sleep_for(kPause);
    }
    // Encoding starts after the last timed run, so its load can't slow the measured program.
    const double encode = EncodeScreenMs(c, runs);
    xcb_disconnect(c);
    std::printf("%.1f %.1f %.1f %zu\n", Median(owned), Median(served), encode, bytes);
    return 0;
}
