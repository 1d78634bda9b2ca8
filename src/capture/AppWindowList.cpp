/*
 * Finds the windows that belong to a capture of the foreground window. BuildAppWindowList
 * describes the foreground application by root owner, process and whether it is the desktop shell,
 * and Accept tests each top-level window against that. The foreground window is added when it was
 * not accepted, so the list always has an entry.
 */
#include "capture/AppWindowList.h"

#include "capture/WindowGeometry.h"

#include <algorithm>
#include <optional>

namespace {

struct ForegroundApp
{
    WindowId rootOwner = NoWindow;
    std::optional<std::uint32_t> process;
    bool shellForeground = false;
};

// The desktop shell's process: that of the desktop window.
std::optional<std::uint32_t> ShellProcess(WindowSystem& ws)
{
    for (WindowId window : ws.topLevelWindows())
        if (ws.windowType(window) == WindowType::Desktop)
            return ws.processId(window);
    return std::nullopt;
}

bool Accept(WindowSystem& ws, WindowId window, const ForegroundApp& app)
{
    const std::optional<WindowStyle> style = ShownWindowStyle(ws, window);
    if (!style)
        return false;
    const WindowId root = RootOwner(ws, window);
    if (root == app.rootOwner)
        return IsAppWindowOfItsRoot(ws, window, *style, root);
    const std::optional<std::uint32_t> process = ws.processId(root);
    // Two unknown processes must not count as the same one; without a known process only the root
    // owner can match.
    if (!app.process || process != app.process)
        return false;
    // The shell's process also owns the desktop window, so of its other windows only menus and
    // combo windows join.
    if (app.shellForeground) {
        const WindowType type = ws.windowType(window);
        return type == WindowType::Menu || type == WindowType::Combo;
    }
    const QString windowClass = ws.windowClass(window);
    // Under another root of the same process, only the root itself joins, and only if it does not
    // look like a dialog.
    return root == window && !IsDialogLike(ws, window, *style) &&
           windowClass != QLatin1String("SysShadow") && windowClass != QLatin1String("N_FRAME");
}

} // namespace

std::vector<WindowId> BuildAppWindowList(WindowSystem& ws, WindowId foreground, bool application)
{
    std::vector<WindowId> list;
    if (application) {
        ForegroundApp app;
        app.rootOwner = RootOwner(ws, foreground);
        app.process = ws.processId(app.rootOwner);
        // The first test keeps an unknown process from equalling an unknown shell.
        app.shellForeground = app.process && app.process == ShellProcess(ws);
        for (WindowId window : ws.topLevelWindows())
            if (Accept(ws, window, app))
                list.push_back(window);
    }
    if (std::find(list.begin(), list.end(), foreground) == list.end())
        list.insert(list.begin(), foreground);
    return list;
}
