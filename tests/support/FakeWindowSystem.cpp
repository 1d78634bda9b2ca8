/*
 * Keeps a scripted desktop in memory and answers window, pointer and screen-copy requests from it.
 * Questions about one window go through query, which notes misuse, counts down a scripted vanish
 * and yields null for a window that is gone; the callers turn that null into their empty answer.
 * The window map and the stacking list must hold the same ids, since stackOf looks up each stacked
 * id with at. Pixels are drawn afresh by render on each request, and a backdrop appears only while
 * grabOverBackdrop holds it set around its grab.
 */
#include "support/FakeWindowSystem.h"

#include <algorithm>
#include <cstring>

#include <QPainter>

FakeWindowSystem::FakeWindowSystem()
{
    // The monitor takes a copy of the default screen rectangle, so a later setVirtualScreen leaves
    // the monitor list as it was.
    m_monitors = {Monitor{m_virtualScreen, true}};
}

FakeWindow& FakeWindowSystem::add(FakeWindow window)
{
    const WindowId id = window.id;
    if (id == NoWindow || m_windows.count(id))
        m_misuses << QStringLiteral("add of window %1 twice or as 0").arg(id);
    // Filled in once, here: changing rect later through the returned reference does not move
    // client along with it.
    if (!window.client)
        window.client = window.rect;
    m_windows[id] = std::move(window);
    m_everAdded.push_back(id);
    m_stacking.push_back(id);
    // References into a std::map survive adding and removing other windows, so this one holds
    // until its own window is removed.
    return m_windows[id];
}

// Bypasses query, so scripting a window uses up none of its vanish count. An id not on the desktop
// throws std::out_of_range.
FakeWindow& FakeWindowSystem::window(WindowId id)
{
    return m_windows.at(id);
}

void FakeWindowSystem::remove(WindowId id)
{
    // m_everAdded keeps the id, which lets query tell a closed window (plain null) from one that
    // never existed (misuse).
    m_windows.erase(id);
    m_vanishIn.erase(id);
    std::erase(m_stacking, id);
    if (m_active == id)
        m_active = NoWindow;
    // Children go with their parent, as on a real desktop.
    std::vector<WindowId> orphans;
    // The children are collected first because the recursive remove erases from m_windows, which
    // could invalidate the iterator of this loop.
    for (const auto& [childId, w] : m_windows)
        if (w.parent == id)
            orphans.push_back(childId);
    for (WindowId child : orphans)
        remove(child);
}

void FakeWindowSystem::vanishAfter(WindowId id, int queries)
{
    m_vanishIn[id] = queries;
}

void FakeWindowSystem::raise(WindowId id)
{
    if (!m_windows.count(id))
        return;
    // Moves the id to the top end of the list. Only the order among siblings changes, as stackOf
    // filters by parent.
    std::erase(m_stacking, id);
    m_stacking.push_back(id);
}

const FakeWindow* FakeWindowSystem::query(WindowId id)
{
    if (id == NoWindow) {
        m_misuses << QStringLiteral("query of window 0");
        return nullptr;
    }
    if (std::find(m_everAdded.begin(), m_everAdded.end(), id) == m_everAdded.end()) {
        m_misuses << QStringLiteral("query of unknown window %1").arg(id);
        return nullptr;
    }
    auto vanish = m_vanishIn.find(id);
    // The count is tested before it drops: after vanishAfter(id, 2) two queries see 2 and 1 and
    // succeed, and the third sees 0 and removes the window with its children.
    if (vanish != m_vanishIn.end() && vanish->second-- <= 0)
        remove(id);
    // Looked up only after the possible removal, so the query that triggers the vanish already
    // gets null.
    auto it = m_windows.find(id);
    return it == m_windows.end() ? nullptr : &it->second;
}

// Gives the siblings topmost first by walking the list backwards. With 1, 2, 3 stacked and 2 a
// child of 1, the top level comes out as 3, 1.
std::vector<WindowId> FakeWindowSystem::stackOf(WindowId parent) const
{
    std::vector<WindowId> ids;
    for (auto it = m_stacking.rbegin(); it != m_stacking.rend(); ++it)
        if (m_windows.at(*it).parent == parent)
            ids.push_back(*it);
    return ids;
}

WindowId FakeWindowSystem::activeWindow()
{
    // setActive accepts any id, so one that is not on the desktop is reported as no active window.
    return m_windows.count(m_active) ? m_active : NoWindow;
}

std::vector<WindowId> FakeWindowSystem::topLevelWindows()
{
    return stackOf(NoWindow);
}

std::vector<WindowId> FakeWindowSystem::children(WindowId window)
{
    // The query comes first: if it makes the window vanish, its children go too and the list is
    // empty.
    return query(window) ? stackOf(window) : std::vector<WindowId>{};
}

WindowId FakeWindowSystem::parent(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? w->parent : NoWindow;
}

std::optional<Rect> FakeWindowSystem::windowRect(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? std::optional<Rect>(w->rect) : std::nullopt;
}

std::optional<Rect> FakeWindowSystem::clientRect(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? w->client : std::nullopt;
}

std::optional<Margins> FakeWindowSystem::clientFrameExtents(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? w->clientFrameExtents : std::nullopt;
}

std::optional<QRegion> FakeWindowSystem::shapeRegion(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? w->shape : std::nullopt;
}

std::optional<WindowStyle> FakeWindowSystem::style(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? std::optional<WindowStyle>(w->style) : std::nullopt;
}

WindowType FakeWindowSystem::windowType(WindowId window)
{
    const FakeWindow* w = query(window);
    // A vanished window cannot be told from a normal one by this answer alone.
    return w ? w->type : WindowType::Normal;
}

WindowId FakeWindowSystem::owner(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? w->owner : NoWindow;
}

std::optional<std::uint32_t> FakeWindowSystem::processId(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? w->pid : std::nullopt;
}

QString FakeWindowSystem::windowClass(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? w->windowClass : QString();
}

QString FakeWindowSystem::title(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? w->title : QString();
}

// Draws siblings bottom to top, each followed by its own children, so a child covers its parent
// but lies below the parent's next higher sibling. Reads m_windows directly, so drawing does not
// advance a vanish count.
void FakeWindowSystem::paint(QPainter& painter, WindowId parent) const
{
    const std::vector<WindowId> ids = stackOf(parent);
    for (auto it = ids.rbegin(); it != ids.rend(); ++it) {
        const FakeWindow& w = m_windows.at(*it);
        // Skipping a window also skips its children, its shadow and a backdrop placed below it.
        if (!w.style.visible || w.style.minimized)
            continue;
        // Desktop to canvas coordinates: with the virtual screen starting at x = -1920, a window
        // at x = 100 is drawn at 2020. Child rectangles are desktop coordinates too, not relative
        // to the parent.
        const QRect r = w.rect.toQRect().translated(-m_virtualScreen.left, -m_virtualScreen.top);
        const QPoint origin(-m_virtualScreen.left, -m_virtualScreen.top);
        // Drawn just before its window, the backdrop hides all lower windows while this window and
        // those above still cover it. Its region counts from the backdrop's own top-left corner.
        if (parent == NoWindow && m_backdrop && m_backdrop->below == *it) {
            const QRect b = m_backdrop->rect.toQRect().translated(origin);
            const QRegion shown =
                m_backdrop->region ? m_backdrop->region->translated(b.topLeft()) : QRegion(b);
            painter.setClipRegion(shown.intersected(b));
            painter.fillRect(b, m_backdrop->color == BackdropColor::White ? Qt::white : Qt::black);
            painter.setClipping(false);
        }
        // Comes after the backdrop so that a translucent shadow blends with it. The band leaves
        // out the window's rectangle and follows that rectangle, not the shape.
        if (parent == NoWindow && m_compositor && m_shadowDrawn && !w.style.maximized) {
            const Margins& m = *m_shadowDrawn;
            const QRegion band =
                QRegion(r.adjusted(-m.left, -m.top, m.right, m.bottom)).subtracted(QRegion(r));
            for (const QRect& part : band)
                painter.fillRect(part, m_shadowColor);
        }
        QRegion area(r);
        if (w.shape)
            area = w.shape->translated(r.topLeft()).intersected(r);
        painter.setClipRegion(area);
        painter.fillRect(r, w.color);
        painter.setClipping(false);
        paint(painter, *it);
    }
}

QImage FakeWindowSystem::render() const
{
    QImage canvas(m_virtualScreen.width(), m_virtualScreen.height(), QImage::Format_RGB32);
    canvas.fill(m_background);
    QPainter painter(&canvas);
    paint(painter, NoWindow);
    // Painting has to end before the canvas is handed over, as the painter still refers to it
    // until then.
    painter.end();
    return canvas;
}

bool FakeWindowSystem::grabScreen(const Rect& rect, Bitmap32& target)
{
    // Counted before the checks, so failed grabs count as well.
    ++m_screenGrabs;
    if (rect.isEmpty()) {
        m_misuses << QStringLiteral("grab of an empty rectangle");
        target.Release();
        return false;
    }
    if (m_grabFails) {
        target.Release();
        return false;
    }
    // A bitmap that already fits is reused; otherwise it is created anew in the size asked for.
    if (target.width() != rect.width() || target.height() != rect.height() ||
        target.format() != Bitmap32::Format24 || target.IsEmpty()) {
        if (!target.Create(rect.width(), rect.height(), Bitmap32::Format24))
            return false;
    }
    // Parts of rect beyond the virtual screen are not covered by the drawing below and stay black.
    target.handle().fill(Qt::black);
    const QImage screen = render();
    QPainter painter(&target.handle());
    // The shift puts rect's corner at 0, 0: with the screen at left 0 and rect at left 100, the
    // desktop is drawn at x = -100.
    painter.drawImage(m_virtualScreen.left - rect.left, m_virtualScreen.top - rect.top, screen);
    return true;
}

std::optional<QRgb> FakeWindowSystem::screenPixel(QPoint position)
{
    ++m_pixelReads;
    // Unlike grabScreen, which gives black there, a position off the virtual screen has no pixel.
    if (m_grabFails || !m_virtualScreen.contains(position.x(), position.y()))
        return std::nullopt;
    return render().pixel(position.x() - m_virtualScreen.left, position.y() - m_virtualScreen.top) |
           0xFF000000u;
}

std::optional<Margins> FakeWindowSystem::compositorShadowReach()
{
    // Reports the reach as announced, which setShadow lets differ from the band that paint draws.
    return m_compositor ? m_shadowReach : std::nullopt;
}

bool FakeWindowSystem::grabOverBackdrop(BackdropColor color, WindowId below,
                                        const Rect& backdropRect,
                                        const std::optional<QRegion>& region,
                                        const Rect& captureRect, Bitmap32& target)
{
    if (!m_backdropAvailable)
        m_misuses << QStringLiteral("backdrop shown though none is available");
    // Uses up one query of the window; if it is gone, nothing is recorded as shown and the
    // afterBackdrops count stays put.
    if (!query(below)) {
        target.Release();
        return false;
    }
    // render reads m_backdrop, so it must be set before the grab and cleared after it, or later
    // grabs would show it too.
    m_backdrop = BackdropShown{color, below, backdropRect, region, captureRect};
    m_backdropsShown.push_back(*m_backdrop);
    const bool ok = grabScreen(captureRect, target);
    m_backdrop.reset();
    // With afterBackdrops(2, action) the first copy lowers the count to 1 and the second to 0,
    // which runs the action once. It runs after the grab, so this copy still shows the desktop
    // before the change.
    if (m_backdropActionIn > 0 && --m_backdropActionIn == 0 && m_backdropAction)
        m_backdropAction();
    return ok;
}

std::optional<WindowPixels> FakeWindowSystem::windowPixels(WindowId window, bool onlyOwnAlpha)
{
    const FakeWindow* w = query(window);
    // With onlyOwnAlpha an opaque window yields nothing, while one of alpha 128 yields its image
    // with ownAlpha set.
    if (!w || !m_windowPixelsAvailable || (onlyOwnAlpha && w->color.alpha() == 255))
        return std::nullopt;
    WindowPixels pixels;
    pixels.image = QImage(w->rect.width(), w->rect.height(), QImage::Format_ARGB32);
    pixels.image.fill(w->color);
    pixels.ownAlpha = w->color.alpha() < 255;
    return pixels;
}

bool FakeWindowSystem::grabScreenImage(const Rect& rect, QImage& target)
{
    // Goes through grabScreen, so screenGrabs, misuses and setGrabFails apply here as well.
    Bitmap32 picture;
    if (!grabScreen(rect, picture)) {
        target = QImage();
        return false;
    }
    target = picture.handle().convertToFormat(QImage::Format_RGB32);
    return !target.isNull();
}

// The timeout is ignored: a hung or vanished window gives false at once.
bool FakeWindowSystem::responds(WindowId window, int)
{
    const FakeWindow* w = query(window);
    return w && !w->hung;
}

bool FakeWindowSystem::activate(WindowId window)
{
    ++m_activateCalls;
    const FakeWindow* w = query(window);
    if (!w)
        return false;
    // A hung window accepts the request but is neither made active nor raised, so success here
    // does not prove that activeWindow changed.
    if (w->hung)
        return true;
    m_active = window;
    raise(window);
    return true;
}

QString FakeWindowSystem::programName(WindowId window)
{
    const FakeWindow* w = query(window);
    return w ? w->program : QString();
}

bool FakeWindowSystem::movePointer(QPoint position)
{
    m_pointer.position = position;
    return true;
}

namespace {

// Counts itself in on construction and out on destruction. Sharing the counter keeps it alive for
// a grab that outlives the window system; a copy would be counted out without having been counted
// in, hence no copying.
class FakeInputGrab final : public InputGrab
{
public:
    explicit FakeInputGrab(std::shared_ptr<int> count) : m_count(std::move(count)) { ++*m_count; }
    ~FakeInputGrab() override { --*m_count; }
    FakeInputGrab(const FakeInputGrab&) = delete;
    FakeInputGrab& operator=(const FakeInputGrab&) = delete;
    bool Renew() override { return true; }

private:
    std::shared_ptr<int> m_count;
};

} // namespace

// Does not query the window, so no vanish count moves. Several grabs may be held at once, each
// adding one to activeInputGrabs; only setInputGrabHeld makes this fail, and error is written only
// then.
std::unique_ptr<InputGrab> FakeWindowSystem::grabInput(WindowId window, QString* error)
{
    if (window == NoWindow)
        m_misuses << QStringLiteral("grabInput of no window");
    if (m_inputGrabHeld) {
        if (error)
            *error = QStringLiteral("held by another client");
        return nullptr;
    }
    return std::make_unique<FakeInputGrab>(m_activeInputGrabs);
}
