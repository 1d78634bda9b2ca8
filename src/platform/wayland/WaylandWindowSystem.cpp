/*
 * Implements the window system for a Wayland session from three sources: ScreenCopy for outputs
 * and their pixels, sway's IPC for windows and focus, and the portal's screenshot where screen
 * copy is missing or overridden. Window queries answer from m_layout, a snapshot that is renewed
 * by activeWindow, by grabScreenImage and by a lookup that finds nothing. Screen grabs pass
 * through copyScreen, which fills rows that the caller owns. What none of the sources can tell is
 * answered with a fixed value or none. The hot keys at the end refuse each registration.
 */
#include "platform/wayland/WaylandWindowSystem.h"

#include "platform/HotKeys.h"
#include "platform/wayland/ClipboardMirror.h"
#include "platform/wayland/PortalScreenshot.h"
#include "platform/wayland/ScreenCopy.h"
#include "platform/wayland/SwayIpc.h"

#include <algorithm>
#include <cstring>
#include <unistd.h>

#include <QFile>
#include <QGuiApplication>
#include <QRegion>

namespace {

// %1 takes the error text of the portal, which stands between two full sentences.
const QString kNoCapture = QStringLiteral(
    "This Wayland session did not let Vellumo read the screen: %1 The desktop may ask once "
    "whether Vellumo may take screenshots; allow it and capture again.");

const QString kNoWindows = QStringLiteral(
    "This Wayland session does not tell Vellumo which window is active. Capture the full "
    "screen or a region instead.");

// Copies width x height pixels from origin in view (Format_RGB32 or Format_RGBX8888) to
// rows of 3 bytes (B, G, R) or 4 (B, G, R, X).
void CopyPixels(const QImage& view, QPoint origin, int width, int height, uchar* to,
                std::size_t stride, int pixelBytes)
{
    // On a little-endian machine Format_RGB32 lies in memory as B, G, R, X, the order wanted here,
    // while Format_RGBX8888 starts with red and needs its first and third bytes exchanged.
    const bool swap = view.format() == QImage::Format_RGBX8888;
    for (int y = 0; y < height; ++y) {
        // Goes through the scan line because rows of view may be padded; both formats take 4 bytes
        // a pixel.
        const uchar* from = view.constScanLine(origin.y() + y) + std::size_t(origin.x()) * 4;
        uchar* row = to + stride * std::size_t(y);
        // Same layout on both sides, so whole pixels are copied. The source's spare byte is
        // undefined and is forced to 0xFF to make the result opaque.
        if (!swap && pixelBytes == 4) {
            const auto* pixel = reinterpret_cast<const std::uint32_t*>(from);
            auto* out = reinterpret_cast<std::uint32_t*>(row);
            for (int x = 0; x < width; ++x)
                out[x] = pixel[x] | 0xFF000000u;
            continue;
        }
        // The check on width matters: for 0 the offset of the last pixel would wrap around to a
        // huge value.
        if (!swap && width > 0) {
            // Whole words, each overwriting the previous one's spare byte: several times
            // faster than byte by byte on a full screen.
            for (int x = 0; x < width - 1; ++x)
                std::memcpy(row + std::size_t(x) * 3, from + std::size_t(x) * 4, 4);
            // The last pixel gets just 3 bytes, as a fourth would land behind the row's pixels,
            // possibly past the end of the buffer. For width 2 the loop writes bytes 0 to 3, and
            // this writes bytes 3 to 5.
            std::memcpy(row + std::size_t(width - 1) * 3, from + std::size_t(width - 1) * 4, 3);
            continue;
        }
        for (int x = 0; x < width; ++x, from += 4, row += pixelBytes) {
            row[0] = from[swap ? 2 : 0];
            row[1] = from[1];
            row[2] = from[swap ? 0 : 2];
            if (pixelBytes == 4)
                row[3] = 0xFF;
        }
    }
}

// Only the size of rect is used; bits already points at its top left pixel. Black with 4 bytes a
// pixel needs an alpha of 0xFF, so those rows cannot simply be zeroed.
void FillBlack(const Rect& rect, uchar* bits, std::size_t stride, int pixelBytes)
{
    for (int y = 0; y < rect.height(); ++y) {
        uchar* row = bits + stride * std::size_t(y);
        if (pixelBytes == 3)
            std::memset(row, 0, std::size_t(rect.width()) * 3);
        else
            std::fill_n(reinterpret_cast<std::uint32_t*>(row), rect.width(), 0xFF000000u);
    }
}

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
                        bool usePortal, std::function<void(const QString&)> report)
        : m_copy(std::move(copy)), m_sway(std::move(sway)), m_usePortal(usePortal),
          m_report(std::move(report))
    {
        if (QGuiApplication::clipboard())
            m_clipboard = ClipboardMirror::Create(*QGuiApplication::clipboard());
    }

    // Windows are known only where the compositor lists them (sway); elsewhere there are
    // none, and the window modes say so.
    WindowId activeWindow() override
    {
        // Asks anew on each call, because the focus moves between calls. The snapshot this leaves
        // also serves the queries that follow.
        refresh();
        for (const SwayWindow& w : m_layout.windows)
            if (w.focused)
                return w.id;
        return NoWindow;
    }
    void explainNoActiveWindow() override
    {
        // With sway's socket at hand, having no active window does not mean that the session hides
        // its windows, so the message would be wrong.
        if (!m_sway)
            tell(kNoWindows);
    }
    // The windows as they were when the screen was last copied: over a frozen screen the
    // overlay covers them all, and sway then calls them hidden. Our own windows are left out.
    std::vector<WindowId> topLevelWindows() override
    {
        std::vector<WindowId> ids;
        // A window whose pid is unknown compares unequal to ours and therefore stays in the list.
        for (const SwayWindow& w : m_layout.windows)
            if (w.pid != ownProcessId())
                ids.push_back(w.id);
        return ids;
    }
    // Only the leaves of sway's tree are kept as windows, so none of them has a child or a parent.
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
        // sway's border and title bar show as a difference between the two rectangles. When
        // window_rect was missing, both are equal and the window counts as unframed.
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
        // The kernel ends the name with a newline, which trimmed takes off.
        return QString::fromLocal8Bit(comm.read(256)).trimmed();
    }

    std::vector<Monitor> monitors() override
    {
        std::vector<Monitor> list;
        // list is still empty while its first entry is being built, so the flag is true for the
        // first output and false for the others.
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
    // Nothing is taken off for panels: the whole desktop counts as usable.
    std::optional<Rect> workArea() override { return virtualScreen(); }
    bool compositorRunning() override { return true; }

    // A Wayland client learns where the pointer is only over its own surfaces. sway tells
    // which output has the focus, which follows the pointer: its centre stands for it.
    PointerState pointer() override
    {
        PointerState state;
        state.known = false;
        // Asks sway directly instead of calling refresh, so that following the pointer does not
        // replace the snapshot belonging to a frozen screen.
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
        // Create runs only when the size or format differs, so repeated grabs of the same size
        // reuse the bitmap's memory.
        if (rect.isEmpty() ||
            (!(target.width() == rect.width() && target.height() == rect.height() &&
               target.format() == Bitmap32::Format24) &&
             !target.Create(rect.width(), rect.height(), Bitmap32::Format24))) {
            target.Release();
            return false;
        }
        if (!copyScreen(rect, target.bits(), std::size_t(target.stride()), 3)) {
            // copyScreen may have filled some of the rows before it failed; releasing the bitmap
            // keeps a partial picture from being used.
            target.Release();
            return false;
        }
        return true;
    }

    bool grabScreenImage(const Rect& rect, QImage& target) override
    {
        if (rect.isEmpty()) {
            target = QImage();
            return false;
        }
        // The frozen screen for Object mode: its windows are the ones sway lists now.
        refresh();
        // An image that already fits keeps its buffer. If it shares its pixels with another
        // QImage, bits() detaches it first, so the other one does not change.
        if (target.size() != rect.toQRect().size() || target.format() != QImage::Format_RGB32)
            target = QImage(rect.width(), rect.height(), QImage::Format_RGB32);
        if (target.isNull() ||
            !copyScreen(rect, target.bits(), std::size_t(target.bytesPerLine()), 4)) {
            target = QImage();
            return false;
        }
        return true;
    }

    // A copy of the outputs for one pixel: slow beside X, but exact. The portal would ask
    // the desktop for a whole screenshot on every call, so it gives none.
    std::optional<QRgb> screenPixel(QPoint position) override
    {
        // virtualScreen spans all outputs, gaps between them included; a position in such a gap
        // passes this check and reads as black.
        if (m_usePortal || !m_copy->available() ||
            !virtualScreen().contains(position.x(), position.y()))
            return std::nullopt;
        uchar pixel[4] = {};
        if (!copyScreen(Rect(position.x(), position.y(), position.x() + 1, position.y() + 1), pixel,
                        sizeof pixel, 4))
            return std::nullopt;
        // copyScreen delivers B, G, R, so the indexes run backwards.
        return qRgb(pixel[2], pixel[1], pixel[0]);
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
        // find asks sway again for an unknown id, so a window opened since the last snapshot can
        // be activated, while one that is gone is not asked for.
        return m_sway && find(window) && m_sway->focus(window);
    }
    void releaseIdleResources() override { m_copy->releaseBuffers(); }

private:
    // Copies the outputs' pixels of rect into rows of 3 (B, G, R) or 4 (B, G, R, opaque)
    // bytes a pixel; parts of rect on no output come out black.
    bool copyScreen(const Rect& rect, uchar* bits, std::size_t stride, int pixelBytes)
    {
        // The portal serves both as the user's choice and as the fallback for a compositor without
        // screen copy.
        if (m_usePortal || !m_copy->available())
            return copyFromPortal(rect, bits, stride, pixelBytes);
        const std::vector<WaylandOutput> outputs = m_copy->outputs();
        QRegion covered;
        for (const WaylandOutput& out : outputs)
            covered += out.logical.intersected(rect).toQRect();
        // Clearing a full screen costs time, so it is done only where the outputs leave part of
        // rect bare. With 1920 x 1080 beside 1280 x 1024, tops aligned, a grab of both leaves a
        // strip of 1280 x 56 that would otherwise keep old memory.
        if (covered != QRegion(rect.toQRect()))
            FillBlack(rect, bits, stride, pixelBytes);
        for (const WaylandOutput& out : outputs) {
            const Rect part = out.logical.intersected(rect);
            if (part.isEmpty())
                continue;
            QString error;
            // Runs inside copyOutput, while view is still valid, and writes straight into the
            // caller's rows; nothing keeps the view afterwards.
            const auto place = [&](const QImage& view) {
                // Outputs of another scale are drawn at their size in the layout.
                const QSize size(out.logical.width(), out.logical.height());
                // The offsets below are in layout units, so the picture must have the logical size
                // first. An output of 3840 x 2160 pixels shown as 1920 x 1080 is halved here; one
                // of matching size is used without a further copy.
                const QImage shown = view.size() == size
                                         ? view
                                         : ToRgb32(view).scaled(size, Qt::IgnoreAspectRatio,
                                                                Qt::SmoothTransformation);
                // The origin is relative to the output, the destination relative to rect. For an
                // output starting at x 1920 and a rect from 1800 to 2100, copying starts at column
                // 0 of the output and 120 pixels into the row, which is 360 bytes at 3 bytes a
                // pixel.
                CopyPixels(shown, QPoint(part.left - out.logical.left, part.top - out.logical.top),
                           part.width(), part.height(),
                           bits + stride * std::size_t(part.top - rect.top) +
                               std::size_t(part.left - rect.left) * std::size_t(pixelBytes),
                           stride, pixelBytes);
            };
            // The first failing output ends the whole copy, even if others are already in the
            // buffer; the callers then discard what was written.
            if (!m_copy->copyOutput(out.id, place, &error)) {
                tell(QStringLiteral("The screen %1 could not be read: %2").arg(out.name, error));
                return false;
            }
        }
        return true;
    }

    // The whole desktop from the portal, in layout coordinates.
    bool copyFromPortal(const Rect& rect, uchar* bits, std::size_t stride, int pixelBytes)
    {
        QString error;
        QImage shot = TakePortalScreenshot(&error);
        if (shot.isNull()) {
            tell(kNoCapture.arg(error));
            return false;
        }
        // The screenshot is taken to span the box around all outputs. Without any outputs, its own
        // size at (0, 0) serves as the desktop, one picture pixel to one layout pixel.
        Rect desktop;
        for (const WaylandOutput& out : m_copy->outputs())
            desktop = desktop.united(out.logical);
        if (desktop.isEmpty())
            desktop = Rect(0, 0, shot.width(), shot.height());
        const QSize size(desktop.width(), desktop.height());
        // CopyPixels understands only two formats, and the portal's picture may have another.
        shot = shot.convertToFormat(QImage::Format_RGB32);
        // The picture may come in buffer pixels: 3840 x 2160 for a desktop of 1920 x 1080 is
        // halved, so that layout coordinates can index it.
        if (shot.size() != size)
            shot = shot.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
        const Rect part = desktop.intersected(rect);
        // Only what lies outside the desktop's box is missing from the picture, so black is needed
        // just when rect reaches beyond it.
        if (part != rect)
            FillBlack(rect, bits, stride, pixelBytes);
        if (!part.isEmpty())
            CopyPixels(shot, QPoint(part.left - desktop.left, part.top - desktop.top), part.width(),
                       part.height(),
                       bits + stride * std::size_t(part.top - rect.top) +
                           std::size_t(part.left - rect.left) * std::size_t(pixelBytes),
                       stride, pixelBytes);
        return true;
    }

    // When sway does not answer, the layout becomes empty instead of keeping windows that may be
    // gone. Replacing it invalidates each pointer that find has returned.
    void refresh()
    {
        if (!m_sway)
            return;
        std::optional<SwayLayout> layout = m_sway->layout();
        m_layout = layout ? std::move(*layout) : SwayLayout{};
    }
    // Looks in the snapshot first, so that rectangles keep matching the frozen screen, and asks
    // sway once more only for an id that is not there. The pointer leads into m_layout and holds
    // only until the next refresh, so callers read it at once and do not store it. Null when the
    // second pass fails too.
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
        // Calling an empty std::function would throw, so a missing report just drops the text.
        if (m_report)
            m_report(text);
    }

    // Never null: createWaylandWindowSystem gives up when Connect returns nothing, and the methods
    // rely on that without checking.
    std::unique_ptr<ScreenCopy> m_copy;
    std::optional<SwayIpc> m_sway;
    bool m_usePortal;    // even where the compositor offers screen copy
    SwayLayout m_layout; // as sway last told it
    std::function<void(const QString&)> m_report;
    std::unique_ptr<ClipboardMirror> m_clipboard; // null without clipboard control
};

} // namespace

// Under xcb the program may still be running in a Wayland session through XWayland; either of the
// two variables is enough to tell. Other Qt platforms are refused whatever the environment holds.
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
    // Without this variable m_sway stays empty and the window queries find nothing. The socket is
    // not tried here, so a stale path shows only when a question goes unanswered.
    const QString socket = qEnvironmentVariable("SWAYSOCK");
    if (!socket.isEmpty())
        sway.emplace(socket);
    const bool usePortal = qEnvironmentVariable("VELLUMO_SCREEN_SOURCE") == QLatin1String("portal");
    return std::make_unique<WaylandWindowSystem>(std::move(copy), std::move(sway), usePortal,
                                                 std::move(report));
}

namespace {

// Takes no keys: Register fails, Available reports false, and SetHandler drops the handler, as no
// registered key could ever call it.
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
