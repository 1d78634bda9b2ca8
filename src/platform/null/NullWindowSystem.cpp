/*
 * Stands in for a desktop that holds no windows, so the rest of the program can run unchanged
 * where there is nothing to look at. Questions about a window come back as NoWindow, an empty list
 * or nullopt, whatever id is asked for. The screen's geometry comes from one stored rectangle. The
 * flag m_grabs decides whether grabScreen, screenPixel and grabScreenImage give black or report
 * failure; both values are set once by the factory at the end and stay as they are.
 */
#include "platform/null/NullWindowSystem.h"

#include <unistd.h>

namespace {

class NullWindowSystem final : public WindowSystem
{
public:
    NullWindowSystem(const Rect& screen, bool grabs) : m_screen(screen), m_grabs(grabs) {}

    WindowId activeWindow() override { return NoWindow; }
    std::vector<WindowId> topLevelWindows() override { return {}; }
    std::vector<WindowId> children(WindowId) override { return {}; }
    WindowId parent(WindowId) override { return NoWindow; }
    std::optional<Rect> windowRect(WindowId) override { return std::nullopt; }
    std::optional<Rect> clientRect(WindowId) override { return std::nullopt; }
    std::optional<Margins> clientFrameExtents(WindowId) override { return std::nullopt; }
    std::optional<QRegion> shapeRegion(WindowId) override { return std::nullopt; }
    std::optional<WindowStyle> style(WindowId) override { return std::nullopt; }
    WindowType windowType(WindowId) override { return WindowType::Normal; }
    WindowId owner(WindowId) override { return NoWindow; }
    std::optional<std::uint32_t> processId(WindowId) override { return std::nullopt; }
    // The process is real even if the desktop is not, so this one answer comes from the system.
    std::uint32_t ownProcessId() override { return std::uint32_t(::getpid()); }
    QString windowClass(WindowId) override { return {}; }
    QString title(WindowId) override { return {}; }
    QString programName(WindowId) override { return {}; }
    // The one monitor, the virtual screen and the work area share the same rectangle, so nothing
    // is set aside for panels.
    std::vector<Monitor> monitors() override { return {Monitor{m_screen, true}}; }
    Rect virtualScreen() override { return m_screen; }
    std::optional<Rect> workArea() override { return m_screen; }
    bool compositorRunning() override { return false; }
    PointerState pointer() override { return {}; }
    bool movePointer(QPoint) override { return false; }
    // Nothing to select on: the selection never starts.
    std::unique_ptr<InputGrab> grabInput(WindowId, QString* error) override
    {
        // The caller may pass null when it does not want the text.
        if (error)
            *error = QStringLiteral("There is no desktop to select on.");
        return nullptr;
    }
    CursorState cursor() override { return {}; }

    bool grabScreen(const Rect& rect, Bitmap32& target) override
    {
        // A refused grab also empties the target, so that a picture left in it from before is not
        // taken for this one.
        if (!m_grabs || rect.isEmpty()) {
            target.Release();
            return false;
        }
        if (!target.Create(rect.width(), rect.height(), Bitmap32::Format24))
            return false;
        target.handle().fill(Qt::black);
        return true;
    }

    std::optional<QRgb> screenPixel(QPoint position) override
    {
        if (!m_grabs || !m_screen.contains(position.x(), position.y()))
            return std::nullopt;
        return qRgb(0, 0, 0);
    }

    std::optional<Margins> compositorShadowReach() override { return std::nullopt; }
    bool backdropAvailable() override { return false; }
    bool grabOverBackdrop(BackdropColor, WindowId, const Rect&, const std::optional<QRegion>&,
                          const Rect&, Bitmap32& target) override
    {
        // There is no window and no backdrop to combine, so this fails even with grabs on.
        target.Release();
        return false;
    }
    std::optional<WindowPixels> windowPixels(WindowId, bool) override { return std::nullopt; }
    bool grabScreenImage(const Rect& rect, QImage& target) override
    {
        if (!m_grabs || rect.isEmpty()) {
            target = QImage();
            return false;
        }
        // The size is that of the rectangle asked for, not cut to m_screen. If the memory cannot
        // be had, the image is null, filling it does nothing, and the last line reports the
        // failure.
        target = QImage(rect.width(), rect.height(), QImage::Format_RGB32);
        target.fill(Qt::black);
        return !target.isNull();
    }

    bool responds(WindowId, int) override { return false; }
    bool activate(WindowId) override { return false; }

private:
    Rect m_screen;
    bool m_grabs;
};

} // namespace

std::unique_ptr<WindowSystem> createNullWindowSystem(const Rect& screen, bool grabs)
{
    return std::make_unique<NullWindowSystem>(screen, grabs);
}
