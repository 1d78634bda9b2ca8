#include "capture/ui/SelectionWindow.h"

#include "capture/ui/SelectionHelpers.h"
#include "platform/WindowSystem.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPaintEngine>
#include <QPainter>
#include <QPixmap>
#include <QScreen>
#include <QWindow>

namespace {

// A thin crosshair, 32 x 32 with the hot spot at (13, 13), dark with a light edge so that
// it shows on any picture.
QCursor CrosshairCursor()
{
    QPixmap picture(32, 32);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.fillRect(QRect(12, 0, 3, 27), Qt::white);
    painter.fillRect(QRect(0, 12, 27, 3), Qt::white);
    painter.fillRect(QRect(13, 0, 1, 27), Qt::black);
    painter.fillRect(QRect(0, 13, 27, 1), Qt::black);
    painter.end();
    return QCursor(picture, 13, 13);
}

int ArrowCommand(int key, bool ctrl, bool alt)
{
    using namespace selcmd;
    struct Row
    {
        int key;
        int plain, withCtrl, withAlt, withCtrlAlt;
    };
    static constexpr Row kRows[] = {
        {Qt::Key_Left, Left, CtrlLeft, AltLeft, CtrlAltLeft},
        {Qt::Key_Right, Right, CtrlRight, AltRight, CtrlAltRight},
        {Qt::Key_Up, Up, CtrlUp, AltUp, CtrlAltUp},
        {Qt::Key_Down, Down, CtrlDown, AltDown, CtrlAltDown},
    };
    for (const Row& row : kRows)
        if (row.key == key)
            return alt ? (ctrl ? row.withCtrlAlt : row.withAlt) : (ctrl ? row.withCtrl : row.plain);
    return 0;
}

int KeyCommand(int key, Qt::KeyboardModifiers modifiers)
{
    using namespace selcmd;
    const bool ctrl = modifiers & Qt::ControlModifier;
    const bool alt = modifiers & Qt::AltModifier;
    if (const int arrow = ArrowCommand(key, ctrl, alt))
        return arrow;
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
        return Enter;
    case Qt::Key_Space:
        return Space;
    case Qt::Key_Escape:
        return Escape;
    case Qt::Key_Backspace:
        return Backspace;
    case Qt::Key_Delete:
        return Delete;
    case Qt::Key_F1:
        return F1;
    case Qt::Key_Tab:
    case Qt::Key_Backtab:
        // Our keyboard grab keeps Alt+Tab from the window manager: it means the user wants
        // another window, which cancels the selection as losing the focus does.
        return alt ? Cancel : Tab;
    default:
        return 0;
    }
}

QRect ScaledOut(const QRect& r, qreal factor)
{
    const int left = int(std::floor(r.left() * factor));
    const int top = int(std::floor(r.top() * factor));
    const int right = int(std::ceil((r.right() + 1) * factor));
    const int bottom = int(std::ceil((r.bottom() + 1) * factor));
    return QRect(left, top, right - left, bottom - top);
}

bool OnWayland()
{
    return QGuiApplication::platformName().startsWith(QLatin1String("wayland"));
}

} // namespace

SelectionWindow::SelectionWindow(WindowSystem& ws)
    : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint | Qt::X11BypassWindowManagerHint |
                           Qt::WindowStaysOnTopHint),
      m_ws(ws)
{
    setWindowTitle(QStringLiteral("Vellumo"));
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_NoSystemBackground);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
}

void SelectionWindow::Prepare(RegionSelection& selection, ScreenReader read,
                              const CursorState* cursor)
{
    Clear();
    m_selection = &selection;
    m_read = std::move(read);
    if (cursor)
        m_cursor = *cursor;
    m_screen = m_ws.virtualScreen();
    m_outcome = SelectionOutcome::Cancelled;
    m_activated = false;
    m_menuOpen = false;
    m_finished = false;
    setCursor(selection.objectMode() ? QCursor(Qt::PointingHandCursor) : CrosshairCursor());
}

void SelectionWindow::Prepare(RegionSelection& selection, const QImage& frozen,
                              const CursorState* cursor)
{
    Prepare(
        selection, [frozen](const ScreenCopy&) { return frozen; }, cursor);
    ReadFrozen(nullptr);
}

bool SelectionWindow::ReadFrozen(const ScreenCopy& copy)
{
    return TakeFrozen(m_read ? m_read(copy) : QImage());
}

bool SelectionWindow::TakeFrozen(QImage frozen)
{
    m_display = std::move(frozen);
    m_read = nullptr;
    if (m_display.isNull())
        return false;
    m_display.setDevicePixelRatio(1);
    m_cursorArea = QRect();
    if (m_cursor && !m_cursor->image.isNull()) {
        const QPoint at =
            m_cursor->position - m_cursor->hotSpot - QPoint(m_screen.left, m_screen.top);
        m_cursorArea = QRect(at, m_cursor->image.size()) & m_display.rect();
        QPainter painter(&m_display);
        painter.drawImage(at, m_cursor->image);
    }
    return true;
}

void SelectionWindow::Clear()
{
    // The helper reads the frozen picture: it goes first.
    delete m_helper;
    m_helper = nullptr;
    m_read = nullptr;
    m_cursor.reset();
    m_display = QImage();
    m_overlay = SelectionOverlay();
    m_selection = nullptr;
    // Input still queued for the hidden window has no selection to go to.
    m_finished = true;
}

SelectionWindow::~SelectionWindow()
{
    if (m_reader.joinable())
        m_reader.join();
    delete m_helper;
    m_helper = nullptr;
    // Before this object's members go: a view going sends events to its filter.
    for (OutputView& view : m_views)
        view.window->removeEventFilter(this);
    m_views.clear();
}

QPaintEngine* SelectionWindow::paintEngine() const
{
    // Qt paints nothing itself, nor keeps a buffer, while the canvas draws.
    return m_canvas ? nullptr : QWidget::paintEngine();
}

void SelectionWindow::UseCanvas()
{
    if (!QGuiApplication::platformName().startsWith(QLatin1String("xcb")))
        return;
    const WId id = winId();
    if (m_canvas && id == m_canvasWindow)
        return;
    m_canvas = m_ws.windowCanvas(WindowId(id));
    m_canvasWindow = id;
    setAttribute(Qt::WA_PaintOnScreen, m_canvas != nullptr);
    if (m_canvas)
        m_canvas->SetDamageHandler([this](const QRegion& lost) {
            if (isVisible() && !m_display.isNull())
                DrawOnCanvas(lost);
            else if (isVisible())
                m_lost += lost;
        });
}

void SelectionWindow::DrawOnCanvas(const QRegion& physical)
{
    // Before the frozen picture is read, the window still shows the screen it is read from.
    if (!m_display.isNull())
        m_canvas->Put(m_display, physical);
    // Each part is inverted in turn: where two overlap they invert each other back.
    for (const QRegion* part : m_overlay.parts())
        m_canvas->Invert(*part & physical);
    m_canvas->Flush();
}

QRect SelectionWindow::HelperRect() const
{
    const QRect r = m_helper->geometry();
    if (m_helper->isWindow())
        return ScaledOut(QRect(mapFromGlobal(r.topLeft()), r.size()), UnitsOf(*this))
            .translated(OriginOf(*this));
    const QWidget& host = *m_helper->parentWidget();
    return ScaledOut(r, UnitsOf(host)).translated(OriginOf(host));
}

void SelectionWindow::MoveHelper(const QPoint& topLeft)
{
    const QWidget& host = m_helper->isWindow() ? *this : *m_helper->parentWidget();
    const QPoint local =
        ScaledOut(QRect(topLeft - OriginOf(host), QSize(1, 1)), 1.0 / UnitsOf(host)).topLeft();
    m_helper->move(m_helper->isWindow() ? mapToGlobal(local) : local);
}

QPoint SelectionWindow::OriginOf(const QWidget& window) const
{
    if (!m_layoutUnits || !window.screen())
        return {};
    // The output the compositor put the window on, wherever that is.
    return window.screen()->geometry().topLeft() - QPoint(m_screen.left, m_screen.top);
}

qreal SelectionWindow::UnitsOf(const QWidget& window) const
{
    return m_layoutUnits ? 1.0 : window.devicePixelRatioF();
}

QPoint SelectionWindow::ToSelection(const QWidget& window, const QPointF& local) const
{
    const qreal units = UnitsOf(window);
    return OriginOf(window) +
           QPoint(int(std::lround(local.x() * units)), int(std::lround(local.y() * units)));
}

void SelectionWindow::ShowOnOutputs()
{
    QScreen* home = QGuiApplication::screenAt(m_ws.pointer().position);
    if (!home)
        home = QGuiApplication::primaryScreen();
    if (home) {
        // A Wayland compositor places its clients itself: full screen on an output is how to
        // cover it, and the output is the one the window was put on.
        winId();
        windowHandle()->setScreen(home);
        setGeometry(home->geometry());
    }
    showFullScreen();
    ShowViews(home);
}

void SelectionWindow::ShowViews(const QScreen* home)
{
    const QList<QScreen*> screens = QGuiApplication::screens();
    std::erase_if(m_views, [&](const OutputView& view) {
        return !view.screen || view.screen == home || !screens.contains(view.screen);
    });
    for (QScreen* screen : screens) {
        if (screen == home || std::any_of(m_views.begin(), m_views.end(),
                                          [&](const OutputView& v) { return v.screen == screen; }))
            continue;
        auto window = std::make_unique<QWidget>(nullptr, Qt::Window | Qt::FramelessWindowHint);
        window->setWindowTitle(windowTitle());
        window->setAttribute(Qt::WA_OpaquePaintEvent);
        window->setAttribute(Qt::WA_NoSystemBackground);
        window->setMouseTracking(true);
        window->setFocusPolicy(Qt::StrongFocus);
        window->installEventFilter(this);
        window->winId();
        window->windowHandle()->setScreen(screen);
        m_views.push_back({std::move(window), screen});
    }
    // Shown after this window, which thereby keeps the focus: a compositor gives a new
    // window on another output's workspace none.
    for (OutputView& view : m_views) {
        view.window->setGeometry(view.screen->geometry());
        view.window->setCursor(cursor());
        view.window->showFullScreen();
        view.window->update();
    }
}

void SelectionWindow::HideViews()
{
    if (m_helper && !m_helper->isWindow() && m_helper->parentWidget() != this) {
        m_helper->hide();
        m_helper->setParent(this);
    }
    for (OutputView& view : m_views)
        view.window->hide();
}

SelectionOutcome SelectionWindow::Run(QString* error)
{
    m_layoutUnits = OnWayland();
    if (!m_layoutUnits) {
        // Physical pixels of the screen: with a scale factor, the logical geometry is smaller.
        const QScreen* screen = QGuiApplication::primaryScreen();
        const qreal dpr = screen ? screen->devicePixelRatio() : 1.0;
        setGeometry(ScaledOut(m_screen.toQRect(), 1.0 / dpr));
        UseCanvas();
    }
    // Without a compositor the new window goes on showing the screen as it was: the screen
    // is copied on the server right before the window is mapped, in the same stream, and
    // the copy read once the overlay shows (reading a whole screen takes longer than
    // anything else on the way to the first picture).
    const bool readWhenShown = m_read && m_canvas && !m_ws.compositorRunning();
    if (readWhenShown)
        m_canvas->CopyScreen(m_screen.toQRect());
    else if (m_display.isNull() && !ReadFrozen(nullptr))
        return SelectionOutcome::Cancelled;
    if (m_layoutUnits)
        ShowOnOutputs();
    else
        show();
    if (m_canvas) {
        // Right behind the map request: a compositor keeps nothing of the screen.
        if (!readWhenShown)
            DrawOnCanvas(QRegion(0, 0, m_display.width(), m_display.height()));
        m_canvas->MarkDrawn();
    } else {
        // The backing store still holds the last selection's picture: none of it may show.
        update();
    }
    raise();
    activateWindow();
    m_grab = m_ws.grabInput(WindowId(winId()), error);
    if (!m_grab) {
        HideViews();
        hide();
        return SelectionOutcome::Cancelled;
    }
    m_selection->SetExcluded(WindowId(winId()));
    // The first pointer event over the new window: the crosshair (or the fixed frame).
    const QPoint pointer = m_ws.pointer().position - QPoint(m_screen.left, m_screen.top);
    Apply(m_selection->Move(pointer));
    if (readWhenShown)
        StartReading();
    if (m_loop == nullptr && m_grab) {
        QEventLoop loop;
        m_loop = &loop;
        loop.exec();
        m_loop = nullptr;
    }
    m_grab.reset();
    HideViews();
    hide();
    // The caller's picture is whole once the reader is done; an answer still queued is
    // for this selection only.
    if (m_reader.joinable())
        m_reader.join();
    ++m_readings;
    return m_outcome;
}

void SelectionWindow::StartReading()
{
    m_lost = QRegion();
    const int reading = ++m_readings;
    WindowCanvas* canvas = m_canvas.get();
    m_reader = std::thread([this, reading, canvas, read = std::move(m_read)] {
        QImage frozen = read([canvas](QImage& target) { return canvas->ReadScreenCopy(target); });
        QMetaObject::invokeMethod(
            this,
            [this, reading, frozen = std::move(frozen)]() mutable {
                if (reading != m_readings)
                    return;
                m_reader.join();
                OnFrozenRead(std::move(frozen));
            },
            Qt::QueuedConnection);
    });
}

void SelectionWindow::OnFrozenRead(QImage frozen)
{
    if (!TakeFrozen(std::move(frozen))) {
        Finish(SelectionOutcome::Cancelled);
        return;
    }
    // What the server lost meanwhile, and the cursor on the picture.
    if (isVisible())
        DrawOnCanvas(m_lost + m_cursorArea);
    m_lost = QRegion();
    if (!m_finished)
        RefreshHelper();
}

void SelectionWindow::Finish(SelectionOutcome outcome)
{
    if (m_finished)
        return;
    m_finished = true;
    m_outcome = outcome;
    m_grab.reset();
    if (m_loop)
        m_loop->exit();
}

void SelectionWindow::Rehover()
{
    if (!m_finished && m_selection && m_selection->objectMode())
        Apply(m_selection->Move(m_selection->lastPoint()));
}

void SelectionWindow::Apply(SelectionOutcome outcome)
{
    if (m_finished)
        return;
    if (const std::optional<QPoint> to = m_selection->TakePointerRequest())
        m_ws.movePointer(*to + QPoint(m_screen.left, m_screen.top));
    if (outcome != SelectionOutcome::Continue) {
        Finish(outcome);
        return;
    }
    Refresh();
}

void SelectionWindow::Refresh()
{
    SelectionOverlay now = m_selection->Overlay();
    if (m_canvas && m_display.isNull()) {
        // The window still shows the screen itself: only the inverted parts change.
        m_canvas->Invert(now.inverted().xored(m_overlay.inverted()));
        m_canvas->Flush();
        m_overlay = std::move(now);
        return;
    }
    const QRegion changed = now.changedFrom(m_overlay);
    m_overlay = std::move(now);
    UpdatePhysical(changed);
    RefreshHelper();
}

void SelectionWindow::RefreshHelper()
{
    // The magnifier shows the frozen picture, and the panel would cover the screen being read.
    if (m_display.isNull())
        return;
    const bool monitorChanged = m_selection->TakeMonitorChange();
    if (m_selection->helperHidden()) {
        if (m_helper)
            m_helper->hide();
        return;
    }
    bool placeFresh = monitorChanged;
    if (!m_helper) {
        if (m_selection->objectMode())
            m_helper = new CObjectHelper(m_ws, this);
        else
            m_helper = new CRegionHelper(m_display, this);
        if (m_canvas) {
            // Nothing is painted into this window by Qt: the panel floats above it, never
            // taking the focus or the pointer.
            m_helper->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint |
                                     Qt::X11BypassWindowManagerHint | Qt::WindowStaysOnTopHint |
                                     Qt::WindowDoesNotAcceptFocus | Qt::WindowTransparentForInput);
            m_helper->setAttribute(Qt::WA_ShowWithoutActivating);
        }
        placeFresh = true;
    }
    // On Wayland the panel is drawn into the window of the output it belongs on.
    if (QWidget* host = HelperHost(); !m_helper->isWindow() && m_helper->parentWidget() != host) {
        m_helper->setParent(host);
        placeFresh = true;
    }
    m_helper->Update(*m_selection);
    const QRect physical = HelperRect();
    const QRect placed =
        PlaceHelper(physical, m_selection->lastPoint(), m_selection->monitor(), placeFresh);
    if (placed.topLeft() != physical.topLeft() || placeFresh)
        MoveHelper(placed.topLeft());
    m_helper->show();
}

QWidget* SelectionWindow::HelperHost()
{
    const QPoint centre = m_selection->monitor().center();
    for (OutputView& view : m_views)
        if (view.window->isVisible() &&
            QRect(OriginOf(*view.window), view.window->size()).contains(centre))
            return view.window.get();
    return this;
}

void SelectionWindow::UpdatePhysical(const QRegion& region)
{
    if (m_canvas && isVisible()) {
        // At once, in order with the events: no paint event is waited for.
        DrawOnCanvas(region);
        return;
    }
    const QRegion local = region.translated(-OriginOf(*this));
    const qreal units = UnitsOf(*this);
    if (units == 1.0) {
        update(local);
    } else {
        QRegion logical;
        for (const QRect& r : local)
            logical += ScaledOut(r, 1.0 / units);
        update(logical);
    }
    // The other outputs' windows are drawn whole: with a part redrawn, sway 1.7 at times
    // showed the rest of such a window black.
    for (OutputView& view : m_views)
        if (view.window->isVisible() &&
            region.intersects(QRect(OriginOf(*view.window), view.window->size())))
            view.window->update();
}

void SelectionWindow::PaintInto(QPainter& painter, const QRegion& area) const
{
    for (const QRect& r : area)
        painter.drawImage(r.topLeft(), m_display, r);
    // Each part is inverted in turn: where two overlap they invert each other back.
    painter.setCompositionMode(QPainter::RasterOp_NotDestination);
    for (const QRegion* part : m_overlay.parts()) {
        const QRegion clipped = *part & area;
        for (const QRect& r : clipped)
            painter.fillRect(r, Qt::black);
    }
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

void SelectionWindow::BlitInto(QImage& target, const QRegion& area, QPoint origin) const
{
    const QRegion inside = area & (m_display.rect() & target.rect().translated(origin));
    const int dx = origin.x();
    const int dy = origin.y();
    for (const QRect& r : inside) {
        const std::size_t bytes = std::size_t(r.width()) * 4;
        for (int y = r.top(); y <= r.bottom(); ++y)
            std::memcpy(target.scanLine(y - dy) + std::size_t(r.left() - dx) * 4,
                        m_display.constScanLine(y) + std::size_t(r.left()) * 4, bytes);
    }
    // Each part is inverted in turn: where two overlap they invert each other back.
    for (const QRegion* part : m_overlay.parts()) {
        for (const QRect& r : *part& inside) {
            for (int y = r.top(); y <= r.bottom(); ++y) {
                auto* line = reinterpret_cast<QRgb*>(target.scanLine(y - dy)) - dx;
                for (int x = r.left(); x <= r.right(); ++x)
                    line[x] ^= 0x00FFFFFFu;
            }
        }
    }
}

void SelectionWindow::paintEvent(QPaintEvent* e)
{
    // The canvas draws on its own, as the server reports what it lost.
    if (m_canvas)
        return;
    PaintWindow(*this, e->region());
}

void SelectionWindow::PaintWindow(QWidget& window, const QRegion& exposed)
{
    const qreal dpr = window.devicePixelRatioF();
    const qreal units = UnitsOf(window);
    const QPoint origin = OriginOf(window);
    QPainter painter(&window);
    // Straight into the backing store when it is a plain 32-bit picture: the painter would
    // split tall thin strips (the crosshair) over its thread pool, which costs more than
    // the copy itself.
    QPaintDevice* device = painter.paintEngine() ? painter.paintEngine()->paintDevice() : nullptr;
    if (dpr == 1.0 && device && device->devType() == QInternal::Image && !window.parentWidget()) {
        auto* store = static_cast<QImage*>(device);
        const QImage::Format format = store->format();
        if ((format == QImage::Format_RGB32 || format == QImage::Format_ARGB32_Premultiplied) &&
            m_display.format() == QImage::Format_RGB32) {
            painter.end();
            BlitInto(*store, exposed.translated(origin), origin);
            return;
        }
    }
    QRegion area;
    if (units == 1.0) {
        area = exposed;
    } else {
        // Drawn in physical pixels: the frozen picture is never scaled.
        painter.scale(1.0 / units, 1.0 / units);
        for (const QRect& r : exposed)
            area += ScaledOut(r, units);
    }
    painter.translate(-origin);
    PaintInto(painter, area.translated(origin));
}

QImage SelectionWindow::Rendered() const
{
    QImage out(m_display.size(), QImage::Format_RGB32);
    BlitInto(out, QRegion(out.rect()), QPoint());
    return out;
}

bool SelectionWindow::event(QEvent* e)
{
    switch (e->type()) {
    case QEvent::WindowActivate:
        m_activated = true;
        break;
    case QEvent::WindowDeactivate:
        OnDeactivate();
        break;
    default:
        break;
    }
    return QWidget::event(e);
}

bool SelectionWindow::eventFilter(QObject* watched, QEvent* e)
{
    const auto view = std::find_if(m_views.begin(), m_views.end(),
                                   [&](const OutputView& v) { return v.window.get() == watched; });
    if (view == m_views.end())
        return QWidget::eventFilter(watched, e);
    QWidget& window = *view->window;
    switch (e->type()) {
    case QEvent::Paint:
        PaintWindow(window, static_cast<QPaintEvent*>(e)->region());
        return true;
    case QEvent::MouseMove:
        OnMouseMove(window, static_cast<QMouseEvent*>(e));
        return true;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
        OnMousePress(window, static_cast<QMouseEvent*>(e));
        return true;
    case QEvent::MouseButtonRelease:
        OnMouseRelease(window, static_cast<QMouseEvent*>(e));
        return true;
    case QEvent::KeyPress:
        OnKeyPress(static_cast<QKeyEvent*>(e));
        return true;
    case QEvent::Close:
        e->ignore();
        return true;
    case QEvent::WindowActivate:
        m_activated = true;
        return false;
    case QEvent::WindowDeactivate:
        OnDeactivate();
        return false;
    default:
        return false;
    }
}

void SelectionWindow::OnDeactivate()
{
    // Another program took the keyboard focus: the selection is cancelled. The focus going
    // to our window on another output is not that.
    if (m_activated && !m_menuOpen && m_loop && !OwnWindowActive())
        Finish(SelectionOutcome::Cancelled);
}

bool SelectionWindow::OwnWindowActive() const
{
    const QWidget* active = QApplication::activeWindow();
    return active && (active == this ||
                      std::any_of(m_views.begin(), m_views.end(), [&](const OutputView& view) {
                          return view.window.get() == active;
                      }));
}

void SelectionWindow::mouseMoveEvent(QMouseEvent* e)
{
    OnMouseMove(*this, e);
}

void SelectionWindow::mousePressEvent(QMouseEvent* e)
{
    OnMousePress(*this, e);
}

void SelectionWindow::mouseReleaseEvent(QMouseEvent* e)
{
    OnMouseRelease(*this, e);
}

void SelectionWindow::keyPressEvent(QKeyEvent* e)
{
    OnKeyPress(e);
}

void SelectionWindow::OnMouseMove(const QWidget& window, QMouseEvent* e)
{
    // Input queued behind the event that ended the selection changes nothing.
    if (m_finished)
        return;
    Apply(m_selection->Move(ToSelection(window, e->position()), e->modifiers() & Qt::AltModifier));
}

void SelectionWindow::OnMousePress(const QWidget& window, QMouseEvent* e)
{
    if (m_finished)
        return;
    const QPoint p = ToSelection(window, e->position());
    const bool adding = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (e->button() == Qt::LeftButton)
        Apply(m_selection->Press(p, adding));
    else if (e->button() == Qt::MiddleButton)
        Apply(m_selection->MiddlePress(p));
}

void SelectionWindow::OnMouseRelease(QWidget& window, QMouseEvent* e)
{
    if (m_finished)
        return;
    const QPoint p = ToSelection(window, e->position());
    const bool adding = e->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier);
    if (e->button() == Qt::LeftButton)
        Apply(m_selection->Release(p, adding));
    else if (e->button() == Qt::RightButton)
        ShowContextMenu(&window);
}

void SelectionWindow::OnKeyPress(QKeyEvent* e)
{
    if (m_finished)
        return;
    const int command = KeyCommand(e->key(), e->modifiers());
    if (command != 0)
        Apply(m_selection->Command(command));
}

void SelectionWindow::closeEvent(QCloseEvent* e)
{
    // Only the user's keys and clicks end the selection.
    e->ignore();
}

void SelectionWindow::ShowContextMenu(QWidget* source)
{
    using namespace selcmd;
    const DWORD flags = m_selection->settings().RcFlags;
    // A Wayland menu opens relative to its parent window: the one clicked.
    QMenu menu(source);
    const auto item = [&](int id, const QString& text, int checked = -1) {
        QAction* action = menu.addAction(text);
        action->setData(id);
        if (checked >= 0) {
            action->setCheckable(true);
            action->setChecked(checked != 0);
        }
        return action;
    };
    if (m_selection->objectMode()) {
        item(ObjectCapture, tr("&Capture"));
        item(ObjectSelect, tr("&Select (add to the capture)"));
        menu.addSeparator();
        auto* group = new QActionGroup(&menu);
        group->addAction(item(ButtonsAndControls, tr("&Buttons and controls"),
                              (flags & RcPickControls) ? 1 : 0));
        group->addAction(
            item(ApplicationWindows, tr("&Application windows"), (flags & RcPickControls) ? 0 : 1));
        menu.addSeparator();
        item(ToggleHelper, tr("Show &information"), (flags & RcHelperHidden) ? 0 : 1);
        menu.addSeparator();
        item(ObjectAbort, tr("&Abort selection"));
        item(ObjectCancel, tr("Ca&ncel"));
        item(ObjectCloseMenu, tr("Close this &menu"));
    } else {
        item(RegionCapture, tr("&Capture"));
        item(RegionSelect, tr("&Select (add to the capture)"));
        menu.addSeparator();
        auto* group = new QActionGroup(&menu);
        const DWORD shape = flags & RcShapeMask;
        group->addAction(item(ShapeRect, tr("&Rectangle"), shape != 1 && shape != 2));
        group->addAction(item(ShapeRounded, tr("R&ounded rectangle"), shape == 1));
        group->addAction(item(ShapeEllipseItem, tr("&Ellipse"), shape == 2));
        menu.addSeparator();
        item(ShowMagnifier, tr("Show &magnifier"), (flags & RcHelperHidden) ? 0 : 1);
        item(FixedSize, tr("&Fixed size"), (flags & RcFixedSize) ? 1 : 0);
        item(RestorePosition, tr("Restore &position"), (flags & RcRestorePosition) ? 1 : 0);
        menu.addSeparator();
        item(AbortSelection, tr("&Abort selection"));
        item(Cancel, tr("Ca&ncel"));
        item(CloseMenu, tr("Close this &menu"));
    }
    m_menuOpen = true;
    QAction* chosen = menu.exec(QCursor::pos());
    m_menuOpen = false;
    if (!m_loop)
        return;
    // The menu took the grabs over and let them go when it closed.
    if (m_grab && !m_grab->Renew()) {
        Finish(SelectionOutcome::Cancelled);
        return;
    }
    activateWindow();
    m_ws.movePointer(m_selection->lastPoint() + QPoint(m_screen.left, m_screen.top));
    if (chosen)
        Apply(m_selection->Command(chosen->data().toInt()));
}
