// Times Shift+Print Screen to the main window shown again with the new snapshot's preview
// painted, the window visible before the key (so the key hides it first). The screen
// filler paints a marker block of a colour found nowhere else in the screen's top-left
// corner, away from the window: once the window is mapped again, the marker showing inside
// it means the preview is painted. Then times the composition of the last saved snapshot
// with the same (effect-free) settings, in this process, as the reference.
// Prints each run on stderr and "MEDIAN COMPOSITION" (ms) on stdout.
//   bench_keytowindow WINDOW FOLDER RUNS [WARMUP]
#include "HotKeyPress.h"
#include "imaging/Bitmap32.h"
#include "imaging/Composition.h"
#include "imaging/EffectSettings.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <thread>
#include <vector>

#include <QDir>
#include <QGuiApplication>
#include <QImage>

#include <xcb/xcb.h>

namespace {

constexpr std::uint32_t kMarker = 0xFF00FF; // as the screen filler paints it
constexpr auto kTimeout = std::chrono::seconds(10);
constexpr auto kPause = std::chrono::milliseconds(400);

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

// The window's area in root coordinates; empty when it is gone.
xcb_rectangle_t AreaOf(xcb_connection_t* c, xcb_window_t window, xcb_window_t root)
{
    Reply<xcb_get_geometry_reply_t> g(
        xcb_get_geometry_reply(c, xcb_get_geometry(c, window), nullptr), &std::free);
    if (!g)
        return {};
    Reply<xcb_translate_coordinates_reply_t> t(
        xcb_translate_coordinates_reply(c, xcb_translate_coordinates(c, window, root, 0, 0),
                                        nullptr),
        &std::free);
    if (!t)
        return {};
    return {t->dst_x, t->dst_y, g->width, g->height};
}

// The marker colour is somewhere in the area of the screen.
bool MarkerShows(xcb_connection_t* c, xcb_window_t root, const xcb_rectangle_t& area)
{
    Reply<xcb_get_image_reply_t> image(
        xcb_get_image_reply(c,
                            xcb_get_image(c, XCB_IMAGE_FORMAT_Z_PIXMAP, root, area.x, area.y,
                                          area.width, area.height, ~0u),
                            nullptr),
        &std::free);
    if (!image)
        return false;
    const auto* pixels = reinterpret_cast<const std::uint32_t*>(xcb_get_image_data(image.get()));
    const int count = xcb_get_image_data_length(image.get()) / 4;
    for (int i = 0; i < count; ++i)
        if ((pixels[i] & 0xFFFFFF) == kMarker)
            return true;
    return false;
}

// Waits for an event of the type on the window; false at the deadline.
bool WaitFor(xcb_connection_t* c, std::uint8_t type, std::chrono::steady_clock::time_point deadline)
{
    while (std::chrono::steady_clock::now() < deadline) {
        Reply<xcb_generic_event_t> event(xcb_poll_for_event(c), &std::free);
        if (!event) {
            std::this_thread::sleep_for(std::chrono::microseconds(200));
            continue;
        }
        if ((event->response_type & 0x7F) == type)
            return true;
    }
    return false;
}

// The effect-free composition of the newest picture in the folder; median ms.
double CompositionMs(const QString& folder)
{
    const QFileInfoList files =
        QDir(folder).entryInfoList({QStringLiteral("*.png")}, QDir::Files, QDir::Time);
    if (files.isEmpty())
        return 0;
    Bitmap32 picture;
    if (!picture.FromBitmapHandle(QImage(files.front().absoluteFilePath())))
        return 0;
    EffectSettings settings;
    settings.Effects = 0;
    ComposeSource source;
    source.image = &picture;
    source.shapeBox = picture.rect();
    std::vector<double> times;
    for (int i = 0; i < 11; ++i) {
        const auto t0 = std::chrono::steady_clock::now();
        Bitmap32 canvas = ComposeEffects(source, true, settings, nullptr, nullptr);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0)
                .count());
        if (canvas.IsEmpty())
            return 0;
    }
    return Median(times);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 4) {
        std::fprintf(stderr, "usage: %s WINDOW FOLDER RUNS [WARMUP]\n", argv[0]);
        return 2;
    }
    QGuiApplication app(argc, argv); // image decoding only
    const auto window = xcb_window_t(std::strtoul(argv[1], nullptr, 0));
    const int runs = std::atoi(argv[3]);
    const int warmup = argc > 4 ? std::atoi(argv[4]) : 1;
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    if (xcb_connection_has_error(c) || runs < 1 || warmup < 0) {
        std::fprintf(stderr, "no X display, or RUNS below 1\n");
        return 1;
    }
    const xcb_window_t root = xcb_setup_roots_iterator(xcb_get_setup(c)).data->root;
    const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
    xcb_change_window_attributes(c, window, XCB_CW_EVENT_MASK, &mask);
    const ShiftPrint hotKey(c);

    std::vector<double> times;
    for (int i = 0; i < warmup + runs; ++i) {
        while (Reply<xcb_generic_event_t>(xcb_poll_for_event(c), &std::free)) {
        }
        const auto t0 = std::chrono::steady_clock::now();
        hotKey.Press();
        const auto deadline = t0 + kTimeout;
        bool shown = WaitFor(c, XCB_UNMAP_NOTIFY, deadline) && WaitFor(c, XCB_MAP_NOTIFY, deadline);
        const std::chrono::duration<double, std::milli> mapped =
            std::chrono::steady_clock::now() - t0;
        if (shown) {
            // The preview is centred in the window, so the marker (the picture's top-left
            // corner) shows in the window's top-left quarter; reading only that, with a
            // pause between reads, keeps the server free for the program being measured.
            xcb_rectangle_t area = AreaOf(c, window, root);
            area.width = std::uint16_t(area.width / 2 + 48);
            area.height = std::uint16_t(area.height / 2 + 48);
            while (!(shown = MarkerShows(c, root, area)) &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        if (!shown) {
            std::fprintf(stderr, "run %d: the window did not come back with the preview\n", i);
            return 1;
        }
        const std::chrono::duration<double, std::milli> took =
            std::chrono::steady_clock::now() - t0;
        std::fprintf(stderr, "%s %d: %.1f ms (mapped after %.1f ms)\n",
                     i < warmup ? "warm-up" : "run", i, took.count(), mapped.count());
        if (i >= warmup)
            times.push_back(took.count());
        std::this_thread::sleep_for(kPause);
    }
    xcb_disconnect(c);
    std::printf("%.1f %.1f\n", Median(times), CompositionMs(QString::fromLocal8Bit(argv[2])));
    return 0;
}
