#pragma once

#include <functional>
#include <memory>

// System-wide hot keys, keyed by the caller's ids. Keys and modifiers come in the stored
// format: a virtual-key code and the bits 0x1 Alt, 0x2 Ctrl, 0x4 Shift, 0x8 Win.
//
// UI thread only; the handler runs on the UI thread from the event loop.
class HotKeys
{
public:
    virtual ~HotKeys() = default;

    // Takes the key for id (replacing what id held). False when it cannot be had: another
    // program holds it, another id of ours already has it, or the keyboard lacks the key.
    virtual bool Register(int id, int virtualKey, int modifiers) = 0;
    // Gives the key of id back; unknown ids are ignored.
    virtual void Unregister(int id) = 0;
    virtual void SetHandler(std::function<void(int id)> handler) = 0;
    // False where the desktop keeps system-wide keys to itself (a Wayland session): no key
    // is then taken, and none counts as held by another program.
    virtual bool Available() const { return true; }
};

// Key grabs on the root window of Qt's own X connection. Null when the application does
// not run on X11. The object must not outlive the QGuiApplication.
std::unique_ptr<HotKeys> CreateX11HotKeys();

// Stands in for hot keys in a Wayland session, where the desktop's own keyboard settings
// bind keys to commands ("vellumo /region").
std::unique_ptr<HotKeys> CreateDesktopBoundHotKeys();
