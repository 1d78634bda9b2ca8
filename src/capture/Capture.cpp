/*
 * Takes a snapshot of a screen, of windows or of a selected area, or loads one from a picture, and
 * keeps the parts in step when it is cropped. Prepare can take the snapshot aside; the next
 * Capture then moves it in through TakeResult instead of capturing again. shape and shapeBox count
 * from the picture's top-left corner, while cursorX and cursorY count from the corner of shapeBox.
 * After a window capture with native shadow, alphaImage matches image pixel for pixel, so a change
 * to one has to reach the other.
 */
#include "capture/Capture.h"

#include "capture/AppWindowList.h"
#include "capture/Backdrop.h"
#include "capture/WindowGeometry.h"
#include "imaging/PictureFile.h"
#include "platform/WindowSystem.h"

#include <QImageReader>
#include <QPainter>

namespace {

constexpr int kMaxTitleLength = 127;

// A point may lie on no monitor, for example beside a smaller one. The primary monitor is then
// taken, else the first, else an area at 0, 0 with the size of the virtual screen.
Rect MonitorAt(WindowSystem& ws, QPoint point)
{
    const std::vector<Monitor> monitors = ws.monitors();
    for (const Monitor& m : monitors)
        if (m.rect.contains(point.x(), point.y()))
            return m.rect;
    for (const Monitor& m : monitors)
        if (m.primary)
            return m.rect;
    if (!monitors.empty())
        return monitors.front().rect;
    const Rect screen = ws.virtualScreen();
    return {0, 0, screen.width(), screen.height()};
}

} // namespace

CCapture::CCapture(WindowSystem& windowSystem, const AppSettings& settings)
    : time(QDateTime::currentDateTime()), m_windowSystem(windowSystem), m_settings(settings)
{
}

CCapture::~CCapture() = default;

void CCapture::SetSelector(std::unique_ptr<RegionSelector> selector)
{
    m_selector = std::move(selector);
}

// Empties the picture and all that is measured against it. title, time, the selector and a
// prepared snapshot stay.
void CCapture::Reset()
{
    image.Release();
    effectCache.Release();
    alphaImage = QImage();
    shape.reset();
    cursor = QImage();
    cursorX = 0;
    cursorY = 0;
    shapeBox = Rect();
    nativeShadow = false;
    effectCacheKey = 0;
}

// False means that no picture came about and the capture should not go on. True does not promise a
// waiting snapshot: without a selector, Object and Region return true with nothing prepared.
bool CCapture::Prepare(CaptureMode mode)
{
    // Dropped first, so that a failure below cannot leave an older result for Capture to pick up.
    m_prepared.reset();
    const bool interactive = mode == CaptureMode::Object || mode == CaptureMode::Region;
    if (interactive && !m_selector)
        return true;
    // Captured aside first: a capture that brings no picture (cancelled, failed, a window
    // that vanished) leaves the current snapshot as it is.
    auto prepared = std::make_unique<CCapture>(m_windowSystem, m_settings);
    if (interactive) {
        if (!m_selector->Select(mode, *prepared))
            return false;
    } else {
        prepared->Capture(mode);
        if (!prepared->IsValid())
            return false;
    }
    m_prepared = std::move(prepared);
    return true;
}

void CCapture::Capture(CaptureMode mode)
{
    // A waiting snapshot is used whatever mode is passed, and only once.
    if (m_prepared) {
        TakeResult(*m_prepared);
        m_prepared.reset();
        return;
    }
    switch (mode) {
    case CaptureMode::Application:
        CaptureWindows(true);
        break;
    case CaptureMode::Window:
        CaptureWindows(false);
        break;
    case CaptureMode::Object:
    case CaptureMode::Region:
        // Here the selector works on this object itself, so a cancelled choice leaves it empty;
        // only the way through Prepare keeps the current snapshot.
        if (!m_selector || !m_selector->Select(mode, *this)) {
            Reset();
        }
        break;
    default:
        // Holding Ctrl takes all monitors instead of the one under the pointer.
        CaptureScreen(!m_windowSystem.pointer().ctrlHeld);
        break;
    }
}

bool CCapture::CaptureScreen(bool monitorOnly)
{
    Reset();
    // Read before the copy, so that it shows the cursor as it was when the capture began.
    const CursorState cursorState = m_windowSystem.cursor();
    // Without a known pointer there is no monitor "under" it: all of them are taken.
    const PointerState pointer = m_windowSystem.pointer();
    const Rect area = monitorOnly && pointer.known ? MonitorAt(m_windowSystem, pointer.position)
                                                   : m_windowSystem.virtualScreen();
    if (area.isEmpty() || !m_windowSystem.grabScreen(area, image)) {
        Reset();
        return false;
    }
    shapeBox = image.rect();
    nativeShadow = false;
    shape.reset();
    SetCursorFrom(cursorState, area.left, area.top);
    SetTitle(QStringLiteral("Full Screen"));
    return true;
}

// Copies the listed windows in one piece, with a second copy over black when the shadow is to be
// kept, then adds the windows' own pixels, shape, cursor and title. From the first copy on,
// capture is the screen rectangle that image shows; each crop of image must move it too, because
// the later steps turn screen positions into picture positions with it.
bool CCapture::CaptureWindows(bool application)
{
    Reset();
    const WindowId foreground = m_windowSystem.activeWindow();
    if (foreground == NoWindow) {
        m_windowSystem.explainNoActiveWindow();
        return false;
    }
    const Rect virtualScreen = m_windowSystem.virtualScreen();
    const CursorState cursorState = m_windowSystem.cursor();

    const std::vector<WindowId> list = BuildAppWindowList(m_windowSystem, foreground, application);
    Rect united;
    Rect shadows;
    for (WindowId window : list) {
        Rect rect;
        Rect shadow;
        if (GetWindowCaptureRect(m_windowSystem, m_settings, window, rect, &shadow)) {
            united = united.united(rect);
            shadows = shadows.united(shadow);
        }
    }

    BackdropPlan plan =
        PlanBackdrop(m_windowSystem, m_settings, list, united, shadows, virtualScreen);
    // Cut only after planning: PlanBackdrop has to see the full shadow to tell whether it fits on
    // the screen. MakeBackdropRegion below in turn needs the cut corner, from which its region is
    // measured.
    plan.capture = plan.capture.intersected(virtualScreen);
    plan.backdrop = plan.backdrop.intersected(virtualScreen);
    // Windows wholly off the screen, or without any capture rectangle, leave nothing to copy.
    if (plan.capture.isEmpty())
        return false;
    const std::optional<QRegion> backdropRegion =
        MakeBackdropRegion(m_windowSystem, m_settings, plan, list);

    const bool ok = plan.useBackdrop ? CopyOverBackdrop(m_windowSystem, BackdropColor::White, list,
                                                        plan, backdropRegion, image)
                                     : m_windowSystem.grabScreen(plan.capture, image);
    if (!ok) {
        Reset();
        return false;
    }
    Rect capture = plan.capture;
    if (plan.nativeShadow) {
        // The windows themselves within the copy, kept whatever the shadow does.
        const Rect keep = united.intersected(virtualScreen).translated(-capture.left, -capture.top);
        Bitmap32 onBlack;
        // A window gone between the two copies, or a compositor that stopped, leaves a pair
        // that says nothing about transparency: keep the copy over white alone.
        if (CopyOverBackdrop(m_windowSystem, BackdropColor::Black, list, plan, backdropRegion,
                             onBlack) &&
            m_windowSystem.compositorRunning()) {
            // The shadow's reach is an upper bound; keep only where it really shows.
            const Rect extent = VisibleExtent(image, onBlack, keep);
            alphaImage = AlphaFromBackdrops(image, onBlack, extent);
            // The alpha covers extent only, so image must be cropped to the same rectangle or the
            // alpha dropped. extent counts from the copy: with the copy at 80 and extent from 12,
            // capture then starts at 92.
            if (!alphaImage.isNull() && image.Crop(extent))
                capture = extent.translated(capture.left, capture.top);
            else
                alphaImage = QImage();
        }
        nativeShadow = !alphaImage.isNull();
        // Without the alpha the room for the shadow would only be a plain margin.
        if (!nativeShadow && image.Crop(keep))
            capture = keep.translated(capture.left, capture.top);
    }
    // Has to follow the last crop, because the pixels are placed relative to capture.
    TakeOwnPixels(list, capture);

    QRegion area;
    Rect box;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const std::optional<QRegion> part =
            GetWindowShapeInRect(m_windowSystem, m_settings, *it, capture);
        // A window that gives no shape in this rectangle adds nothing to the box or the area.
        if (part) {
            box = box.united(Rect::fromQRect(part->boundingRect()));
            area += *part;
        }
    }
    // Windows that all vanished before their shapes were read leave no shape: keep the
    // whole picture rather than an empty one.
    shapeBox = box.isEmpty() ? Rect(0, 0, capture.width(), capture.height()) : box;
    if (!area.isEmpty())
        shape = area;

    SetCursorFrom(cursorState, capture.left + shapeBox.left, capture.top + shapeBox.top);
    // The list holds at least the foreground window, so front is valid.
    QString text = m_windowSystem.title(list.front()).left(kMaxTitleLength);
    if (text.isEmpty())
        text = application ? QStringLiteral("Application") : QStringLiteral("Window");
    SetTitle(text);
    return true;
}

// Paints the windows' own pixels over the copy from the bottom window up, so that upper windows
// cover lower ones as on the screen. Runs when covered windows are to be shown whole, or when
// there is an alpha picture to refine.
void CCapture::TakeOwnPixels(const std::vector<WindowId>& list, const Rect& capture)
{
    const bool covered = m_settings.Flags2 & Flag2CaptureCovered;
    if (!covered && !nativeShadow)
        return;
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        const std::optional<Rect> rect = m_windowSystem.windowRect(*it);
        // Without a cover to see through, only a window with an alpha channel of its own
        // gains from its exact pixels over what the backdrops show.
        std::optional<WindowPixels> pixels =
            rect ? m_windowSystem.windowPixels(*it, !covered) : std::nullopt;
        // pixels can only be set when rect is, so rect may be read here. A window resized between
        // the two queries has another size and keeps what the copy shows.
        if (!pixels || pixels->image.size() != rect->toQRect().size())
            continue;
        // The clip is the window's own shape, if it has one, within its rectangle. It goes from
        // window to screen to picture positions: a window at 350 in a capture from 300 is drawn at
        // 50.
        QRegion clip(rect->toQRect());
        if (const std::optional<QRegion> own = m_windowSystem.shapeRegion(*it))
            clip = own->translated(rect->left, rect->top).intersected(clip);
        clip.translate(-capture.left, -capture.top);
        const QPoint at(rect->left - capture.left, rect->top - capture.top);

        QPainter onImage(&image.handle());
        onImage.setClipRegion(clip);
        // The copy was made over white when a backdrop was used; a covered window's
        // translucent parts show the same white.
        if (pixels->ownAlpha && (nativeShadow || (m_settings.Flags & FlagClearBehindTranslucent)))
            onImage.fillRect(clip.boundingRect(), Qt::white);
        onImage.drawImage(at, pixels->image);
        onImage.end();
        if (nativeShadow) {
            QPainter onAlpha(&alphaImage);
            onAlpha.setClipRegion(clip);
            // Source mode replaces the stored alpha; the default mode would blend the window over
            // what the backdrops gave and make translucent parts too opaque.
            onAlpha.setCompositionMode(QPainter::CompositionMode_Source);
            onAlpha.drawImage(at, pixels->image);
        }
    }
}

// Moves a prepared snapshot in with its own time, so the snapshot keeps the moment it was taken.
// The effect cache is not taken over and starts empty.
void CCapture::TakeResult(CCapture& other)
{
    Reset();
    nativeShadow = other.nativeShadow;
    cursor = std::move(other.cursor);
    cursorX = other.cursorX;
    cursorY = other.cursorY;
    image = std::move(other.image);
    alphaImage = std::move(other.alphaImage);
    shape = std::move(other.shape);
    shapeBox = other.shapeBox;
    time = other.time;
    title = std::move(other.title);
    // A moved-from optional still holds a value, so other is emptied explicitly.
    other.Reset();
}

void CCapture::SetTitle(const QString& text)
{
    time = QDateTime::currentDateTime();
    title = text;
}

void CCapture::SetCursorFrom(const CursorState& state, int originX, int originY)
{
    // A hidden cursor leaves the empty one that Reset set.
    if (!state.showing || state.image.isNull())
        return;
    // The hot spot is the pixel that points, so the image starts before it: a pointer at 500 with
    // the origin at 310 and a hot spot of 4 gives 186.
    cursorX = state.position.x() - originX - state.hotSpot.x();
    cursorY = state.position.y() - originY - state.hotSpot.y();
    cursor = state.image.copy();
}

// Takes the picture as it is, with shapeBox over all of it and no shape, cursor or alpha. title
// and time are not touched.
bool CCapture::LoadFromBitmap(const QImage& bitmap)
{
    Reset();
    if (!image.FromBitmapHandle(bitmap))
        return false;
    shapeBox = image.rect();
    return IsValid();
}

bool CCapture::LoadFromImage(const QImage& picture)
{
    Reset();
    if (picture.isNull())
        return false;
    // Transparent parts are laid over white first, because the target format has no alpha.
    QImage flat(picture.size(), QImage::Format_RGB32);
    // The allocation can fail for a very large picture, which leaves a null image.
    if (flat.isNull())
        return false;
    flat.fill(Qt::white);
    QImage source = picture; // shallow copy: drawn in pixels whatever its pixel ratio
    source.setDevicePixelRatio(1);
    QPainter painter(&flat);
    painter.drawImage(0, 0, source);
    painter.end();
    return LoadFromBitmap(flat);
}

bool CCapture::LoadFromFile(const QString& path)
{
    Reset();
    const QImage picture = ReadPictureFile(path);
    // A file that cannot be read leaves the snapshot empty, since Reset has already run.
    return !picture.isNull() && LoadFromImage(picture);
}

bool CCapture::Crop(const Rect& rect)
{
    // rect counts from the corner of shapeBox. With shapeBox from 10 to 110 across, a rect from 0
    // to 50 gives r2 from 10 to 60; its left side does not cut, so k runs from 0 to 60 and the
    // left margin stays.
    const Rect r2 = rect.translated(shapeBox.left, shapeBox.top).intersected(shapeBox);
    if (r2.isEmpty() || !IsValid())
        return false;
    // Sides that do not cut into shapeBox keep the margins beyond it (a shadow, say).
    Rect k = r2;
    if (k.left == shapeBox.left)
        k.left = 0;
    if (k.top == shapeBox.top)
        k.top = 0;
    if (k.right == shapeBox.right)
        k.right = image.width();
    if (k.bottom == shapeBox.bottom)
        k.bottom = image.height();

    // The only step that can fail comes first, so a failure leaves the other parts still matching
    // the picture.
    if (!image.Crop(k))
        return false;
    if (!effectCache.IsEmpty())
        effectCache.Crop(k);
    if (!alphaImage.isNull())
        alphaImage = alphaImage.copy(k.toQRect());
    // Limited to r2 and not to k, so that no shape is left in the margins that were kept.
    if (shape)
        shape = shape->translated(-k.left, -k.top)
                    .intersected(r2.translated(-k.left, -k.top).toQRect());
    // The cursor counts from shapeBox, so it moves by the change of that corner and not by k: a
    // box side going from 10 to 30 changes cursorX by -20. shapeBox must still hold its old value
    // here.
    cursorX += shapeBox.left - r2.left;
    cursorY += shapeBox.top - r2.top;
    shapeBox = r2.translated(-k.left, -k.top);
    return true;
}
