#include "platform/wayland/WaylandWindowSystem.h"

#include "platform/HotKeys.h"
#include "platform/wayland/ScreenCopy.h"
#include "platform/wayland/SwayIpc.h"

#include <unistd.h>

#include <QFile>
#include <QPainter>

namespace {

const QString kNoCapture = QStringLiteral(
    "This Wayland session does not let Vellumo read the screen: the compositor offers no "
    "screen copy.");

const QString kNoWindows = QStringLiteral(
    "This Wayland session does not tell Vellumo which window is active. Capture the full "
    "screen or a region instead.");

// Input goes to the overlay while it has the keyboard focus; a Wayland client cannot take
// the pointer and keyboard away from the others.
class FocusGrab final : public InputGrab
{
public:
    bool Renew() override { return true; }
};

class WaylandWindowSystem final : public WindowSystem
{
public:
    WaylandWindowSystem(std::unique_ptr<ScreenCopy> copy, std::optional<SwayIpc> sway,
                        std::function<void(const QString&)> report)
        : m_copy(std::move(copy)), m_sway(std::move(sway)), m_report(std::move(report))
    {
    }

    // Windows are known only where the compositor lists them (sway); elsewhere there are
    // none, and the window modes say so.
    WindowId activeWindow() override
    {
        refresh();
        for (const SwayWindow& w : m_layout.windows)
            if (w.focused)
                return w.id;
        return NoWindow;
    }
    void explainNoActiveWindow() override
    {
        if (!m_sway)
            tell(kNoWindows);
    }
    // The windows as they were when the screen was last copied: over a frozen screen the
    // overlay covers them all, and sway then calls them hidden. Our own windows are left out.
    std::vector<WindowId> topLevelWindows() override
    {
        std::vector<WindowId> ids;
        for (const SwayWindow& w : m_layout.windows)
            if (w.pid != ownProcessId())
                ids.push_back(w.id);
        return ids;
    }
    std::vector<WindowId> children(WindowId) override { return {}; }
    WindowId parent(WindowId) override { return NoWindow; }
    std::optional<Rect> windowRect(WindowId window) override
    {
        const SwayWindow* w = find(window);
        return w ? std::optional(w->rect) : std::nullopt;
    }
    std::optional<Rect> clientRect(WindowId window) override
    {
        const SwayWindow* w = find(window);
        return w ? std::optional(w->client) : std::nullopt;
    }
    std::optional<Margins> clientFrameExtents(WindowId) override { return std::nullopt; }
    // Other clients' shapes are not told to a Wayland client: windows are rectangles.
    std::optional<QRegion> shapeRegion(WindowId) override { return std::nullopt; }
    std::optional<WindowStyle> style(WindowId window) override
    {
        const SwayWindow* w = find(window);
        if (!w)
            return std::nullopt;
        WindowStyle style;
        style.visible = true;
        style.framed = w->rect != w->client;
        style.resizable = true;
        return style;
    }
    WindowType windowType(WindowId) override { return WindowType::Normal; }
    WindowId owner(WindowId) override { return NoWindow; }
    std::optional<std::uint32_t> processId(WindowId window) override
    {
        const SwayWindow* w = find(window);
        return w ? w->pid : std::nullopt;
    }
    std::uint32_t ownProcessId() override { return std::uint32_t(::getpid()); }
    QString windowClass(WindowId window) override
    {
        const SwayWindow* w = find(window);
        return w ? w->appId : QString();
    }
    QString title(WindowId window) override
    {
        const SwayWindow* w = find(window);
        return w ? w->title : QString();
    }
    QString programName(WindowId window) override
    {
        const SwayWindow* w = find(window);
        if (!w || !w->pid)
            return {};
        QFile comm(QStringLiteral("/proc/%1/comm").arg(*w->pid));
        if (!comm.open(QIODevice::ReadOnly))
            return {};
        return QString::fromLocal8Bit(comm.read(256)).trimmed();
    }

    std::vector<Monitor> monitors() override
    {
        std::vector<Monitor> list;
        for (const WaylandOutput& out : m_copy->outputs())
            list.push_back({out.logical, list.empty()});
        return list;
    }
    Rect virtualScreen() override
    {
        Rect all;
        for (const WaylandOutput& out : m_copy->outputs())
            all = all.united(out.logical);
        return all;
    }
    std::optional<Rect> workArea() override { return virtualScreen(); }
    bool compositorRunning() override { return true; }

    // A Wayland client learns where the pointer is only over its own surfaces. sway tells
    // which output has the focus, which follows the pointer: its centre stands for it.
    PointerState pointer() override
    {
        PointerState state;
        state.known = false;
        const std::optional<SwayLayout> now = m_sway ? m_sway->layout() : std::nullopt;
        for (const SwayOutput& out : now ? now->outputs : std::vector<SwayOutput>{})
            if (out.focused) {
                state.position = out.rect.toQRect().center();
                state.known = true;
            }
        return state;
    }
    bool movePointer(QPoint) override { return false; }
    std::unique_ptr<InputGrab> grabInput(WindowId, QString*) override
    {
        return std::make_unique<FocusGrab>();
    }
    CursorState cursor() override { return {}; }

    bool grabScreen(const Rect& rect, Bitmap32& target) override
    {
        QImage image;
        if (!grabScreenImage(rect, image) || !target.FromBitmapHandle(image)) {
            target.Release();
            return false;
        }
        return true;
    }

    bool grabScreenImage(const Rect& rect, QImage& target) override
    {
        target = QImage();
        if (rect.isEmpty())
            return false;
        refresh();
        if (!m_copy->available()) {
            tell(kNoCapture);
            return false;
        }
        QImage picture(rect.width(), rect.height(), QImage::Format_RGB32);
        if (picture.isNull())
            return false;
        picture.fill(Qt::black);
        QPainter painter(&picture);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        for (const WaylandOutput& out : m_copy->outputs()) {
            if (out.logical.intersected(rect).isEmpty())
                continue;
            QString error;
            const QImage pixels = m_copy->copyOutput(out.id, &error);
            if (pixels.isNull()) {
                tell(QStringLiteral("The screen %1 could not be read: %2").arg(out.name, error));
                return false;
            }
            // Outputs of another scale are drawn at their size in the layout.
            const QRect place = out.logical.translated(-rect.left, -rect.top).toQRect();
            if (pixels.size() == place.size())
                painter.drawImage(place.topLeft(), pixels);
            else
                painter.drawImage(place, pixels);
        }
        painter.end();
        target = std::move(picture);
        return true;
    }

    std::optional<Margins> compositorShadowReach() override { return std::nullopt; }
    bool backdropAvailable() override { return false; }
    bool grabOverBackdrop(BackdropColor, WindowId, const Rect&, const std::optional<QRegion>&,
                          const Rect&, Bitmap32& target) override
    {
        target.Release();
        return false;
    }
    std::optional<WindowPixels> windowPixels(WindowId, bool) override { return std::nullopt; }
    bool responds(WindowId, int) override { return true; }
    bool activate(WindowId window) override
    {
        return m_sway && find(window) && m_sway->focus(window);
    }

private:
    void refresh()
    {
        if (!m_sway)
            return;
        std::optional<SwayLayout> layout = m_sway->layout();
        m_layout = layout ? std::move(*layout) : SwayLayout{};
    }
    const SwayWindow* find(WindowId id)
    {
        for (int pass = 0; pass < 2; ++pass) {
            for (const SwayWindow& w : m_layout.windows)
                if (w.id == id)
                    return &w;
            if (pass == 0)
                refresh();
        }
        return nullptr;
    }

    void tell(const QString& text)
    {
        if (m_report)
            m_report(text);
    }

    std::unique_ptr<ScreenCopy> m_copy;
    std::optional<SwayIpc> m_sway;
    SwayLayout m_layout; // as sway last told it
    std::function<void(const QString&)> m_report;
};

} // namespace

bool IsWaylandSession(const QString& qtPlatform, const QProcessEnvironment& environment)
{
    if (qtPlatform.startsWith(QLatin1String("wayland")))
        return true;
    if (qtPlatform != QLatin1String("xcb"))
        return false;
    return !environment.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty() ||
           environment.value(QStringLiteral("XDG_SESSION_TYPE")) == QLatin1String("wayland");
}

std::unique_ptr<WindowSystem> createWaylandWindowSystem(std::function<void(const QString&)> report)
{
    std::unique_ptr<ScreenCopy> copy = ScreenCopy::Connect();
    if (!copy)
        return nullptr;
    std::optional<SwayIpc> sway;
    const QString socket = qEnvironmentVariable("SWAYSOCK");
    if (!socket.isEmpty())
        sway.emplace(socket);
    return std::make_unique<WaylandWindowSystem>(std::move(copy), std::move(sway),
                                                 std::move(report));
}

namespace {

class DesktopBoundHotKeys final : public HotKeys
{
public:
    bool Register(int, int, int) override { return false; }
    void Unregister(int) override {}
    void SetHandler(std::function<void(int)>) override {}
    bool Available() const override { return false; }
};

} // namespace

std::unique_ptr<HotKeys> CreateDesktopBoundHotKeys()
{
    return std::make_unique<DesktopBoundHotKeys>();
}
