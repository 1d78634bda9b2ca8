// A pointer for tests in a Wayland session that has no input devices: it moves to positions
// of the output layout and presses and releases the left button, as its arguments say, and
// goes away with the program.
//   virtual_pointer WIDTHxHEIGHT (move X Y | press | release | wait MS | hold)...
// hold: waits for a line (or the end) on the standard input, the button still held.
// WIDTHxHEIGHT: the layout's extent, over which the compositor maps absolute positions.
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <linux/input-event-codes.h>
#include <string>
#include <thread>
#include <wayland-client.h>

namespace {

struct Globals
{
    wl_seat* seat = nullptr;
    zwlr_virtual_pointer_manager_v1* manager = nullptr;
};

void OnGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t)
{
    auto* globals = static_cast<Globals*>(data);
    if (std::strcmp(interface, wl_seat_interface.name) == 0 && !globals->seat)
        globals->seat =
            static_cast<wl_seat*>(wl_registry_bind(registry, name, &wl_seat_interface, 1));
    else if (std::strcmp(interface, zwlr_virtual_pointer_manager_v1_interface.name) == 0)
        globals->manager = static_cast<zwlr_virtual_pointer_manager_v1*>(
            wl_registry_bind(registry, name, &zwlr_virtual_pointer_manager_v1_interface, 1));
}

void OnGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistry = {OnGlobal, OnGlobalRemove};

std::uint32_t Now()
{
    using namespace std::chrono;
    return std::uint32_t(
        duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

int Usage()
{
    std::fprintf(stderr, "usage: virtual_pointer WIDTHxHEIGHT (move X Y | press | release | "
                         "wait MS | hold)...\n");
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    unsigned width = 0;
    unsigned height = 0;
    if (argc < 2 || std::sscanf(argv[1], "%ux%u", &width, &height) != 2 || !width || !height)
        return Usage();
    wl_display* display = wl_display_connect(nullptr);
    if (!display) {
        std::fprintf(stderr, "virtual_pointer: no Wayland display\n");
        return 1;
    }
    Globals globals;
    wl_registry* registry = wl_display_get_registry(display);
    wl_registry_add_listener(registry, &kRegistry, &globals);
    wl_display_roundtrip(display);
    if (!globals.manager) {
        std::fprintf(stderr, "virtual_pointer: the compositor offers no virtual pointer\n");
        return 1;
    }
    zwlr_virtual_pointer_v1* pointer =
        zwlr_virtual_pointer_manager_v1_create_virtual_pointer(globals.manager, globals.seat);
    // The compositor tells its clients that the seat has a pointer now; each then asks for
    // one, and an event before that reaches nobody. Nothing tells this program when they have.
    wl_display_roundtrip(display);
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    for (int i = 2; i < argc; ++i) {
        const std::string command = argv[i];
        if (command == "move" && i + 2 < argc) {
            const unsigned x = unsigned(std::strtoul(argv[i + 1], nullptr, 10));
            const unsigned y = unsigned(std::strtoul(argv[i + 2], nullptr, 10));
            i += 2;
            zwlr_virtual_pointer_v1_motion_absolute(pointer, Now(), x, y, width, height);
        } else if (command == "press" || command == "release") {
            zwlr_virtual_pointer_v1_button(pointer, Now(), BTN_LEFT, command == "press" ? 1 : 0);
        } else if (command == "hold") {
            char line[16];
            if (!std::fgets(line, sizeof line, stdin))
                std::clearerr(stdin);
            continue;
        } else if (command == "wait" && i + 1 < argc) {
            wl_display_flush(display);
            std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(argv[++i])));
            continue;
        } else {
            return Usage();
        }
        zwlr_virtual_pointer_v1_frame(pointer);
        wl_display_roundtrip(display);
    }
    wl_display_roundtrip(display);
    wl_display_disconnect(display);
    return 0;
}
