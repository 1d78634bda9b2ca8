#pragma once

#include "app/AppSettings.h"
#include "imaging/Rect.h"
#include "platform/WindowSystem.h"

#include <optional>

#include <QPoint>
#include <QRegion>

// Rules that decide which rectangle of the screen a window occupies when captured and which
// of its pixels belong to it, plus small window utilities shared by capture, selection and
// the frame. Stateless: window facts and the advanced capture settings are read at every
// call, so a settings change applies to the next capture. UI thread only.

// FlagsCap bits.
enum CaptureFlagBit : DWORD
{
    CapFixedFrame = 0x01,
    CapFixedShape = 0x02,
    CapRoundCorners = 0x04,
    CapRoundTopOnly = 0x10,
};

// The effective capture rectangle of a window and, when shadowRect is given, the rectangle
// that also holds the shadow drawn around it. False with rect = (0, 0, 0, 0) when the
// window cannot be measured (it may have vanished).
bool GetWindowCaptureRect(WindowSystem& ws, const AppSettings& settings, WindowId window,
                          Rect& rect, Rect* shadowRect = nullptr);

// The window's shape as a region of width x height with the window's top-left corner as
// origin, translated by (dx, dy). None when the window cannot be read.
std::optional<QRegion> CreateWindowShapeRgn(WindowSystem& ws, const AppSettings& settings,
                                            WindowId window, int width, int height, int dx, int dy);

// The window's shape clipped to captureRect, in captureRect's coordinates; without one, the
// window's own capture rectangle. None when the window lies wholly outside captureRect or
// cannot be read.
std::optional<QRegion> GetWindowShapeInRect(WindowSystem& ws, const AppSettings& settings,
                                            WindowId window,
                                            const std::optional<Rect>& captureRect = {});

// The top-most visible window whose capture rectangle holds point; with descend, the
// deepest child window under it. NoWindow when there is none.
WindowId FindWindowAtPoint(WindowSystem& ws, const AppSettings& settings, QPoint point,
                           bool descend, WindowId excluded1 = NoWindow,
                           WindowId excluded2 = NoWindow);

// The last window reached through the owner links (the window itself when unowned).
WindowId RootOwner(WindowSystem& ws, WindowId window);
// The window's style when it is visible, not minimised and has an area; none otherwise.
std::optional<WindowStyle> ShownWindowStyle(WindowSystem& ws, WindowId window);
// A dialog stands for a window with its own keyboard navigation among controls.
bool IsDialogLike(WindowSystem& ws, WindowId window, const WindowStyle& style);
// A shown window counts as its application's own when its root owner (RootOwner of the
// window, passed in since callers have it) is no tool window, or it is dialog-like itself.
bool IsAppWindowOfItsRoot(WindowSystem& ws, WindowId window, const WindowStyle& style,
                          WindowId root);

// Makes the window the foreground window; false when it does not exist, does not answer,
// or the window manager does not activate it in time. Our own windows are neither pinged nor
// waited for: true once the request is made.
bool BringWindowToFront(WindowSystem& ws, WindowId window);
// Whether the window is an application window of another process.
bool IsOtherAppWindow(WindowSystem& ws, WindowId window);
// Brings the top-most application window of another process to the front.
bool ActivateOtherAppWindow(WindowSystem& ws);
