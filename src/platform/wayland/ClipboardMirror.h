#pragma once

#include <memory>

class QClipboard;

// A Wayland compositor takes a program's clipboard offer only while one of its windows has
// the keyboard focus, so a snapshot copied from a hot key would never reach the clipboard.
// Where the compositor offers the wlroots clipboard control interface, whatever this program
// puts on the clipboard is offered through it as well, focus or not, and served from the
// same data while no other program has taken the clipboard since.
class ClipboardMirror
{
public:
    // Null where the compositor offers no clipboard control (or no seat).
    static std::unique_ptr<ClipboardMirror> Create(QClipboard& clipboard);
    ~ClipboardMirror();
    ClipboardMirror(const ClipboardMirror&) = delete;
    ClipboardMirror& operator=(const ClipboardMirror&) = delete;

    // The connection, what it bound and the offer now standing; defined beside its listeners.
    struct State;

private:
    explicit ClipboardMirror(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};
