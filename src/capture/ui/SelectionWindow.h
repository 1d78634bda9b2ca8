#pragma once

#include "capture/RegionSelection.h"

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include <QImage>
#include <QPointer>
#include <QWidget>

class CHelperDlgBase;
class InputGrab;
class QEventLoop;
class QScreen;
class WindowCanvas;

// The window of a running selection: placed exactly over the virtual screen, it shows the
// frozen picture with the overlay inverted into it, turns pointer and key events into the
// selection's steps, and keeps the helper panel away from the pointer.
//
// It bypasses the window manager (override-redirect): the window manager would otherwise
// place, decorate or animate it, keep it off docks, or fit it to one monitor, while it must
// cover the whole virtual screen at once, above everything, the moment it is mapped.
//
// All coordinates handed to the selection are physical pixels of the X screen; the widget's
// own (logical) coordinates are converted with the device pixel ratio.
//
// Where the window system draws for us (X), the window has no buffer of its own: without a
// compositor the new window simply keeps showing the screen as it was, the inverted parts
// go straight to the window, the frozen picture only where the server lost the window's
// pixels, and the helper panel is a window of its own above it. A screen-sized buffer
// would be faulted in page by page for the first selection after the program let its
// memory go, and copied to the server each time, which costs far more than a selection
// may take to show.
class SelectionWindow final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SelectionWindow)

public:
    // One window serves selection after selection.
    explicit SelectionWindow(WindowSystem& ws);
    ~SelectionWindow() override;

    // Fills a Format_RGB32 picture of the virtual screen from the copy of the screen the
    // window took as it was shown; false when it cannot.
    using ScreenCopy = std::function<bool(QImage& target)>;
    // Reads the frozen screen into a Format_RGB32 picture of the virtual screen, null when it
    // cannot be read: from the screen itself when copy is empty (nothing of ours shows on
    // it), else with copy, then on a thread of its own while the selection goes on. Either
    // way it has returned when Run returns.
    using ScreenReader = std::function<QImage(const ScreenCopy& copy)>;

    // Readies the window for a new selection; the next Run reads the frozen screen and
    // shows it. The picture is shared (not copied) unless the cursor is drawn on it.
    // cursor: drawn on the frozen picture when not null.
    void Prepare(RegionSelection& selection, ScreenReader read, const CursorState* cursor);
    // The same with the frozen picture at hand.
    void Prepare(RegionSelection& selection, const QImage& frozen, const CursorState* cursor);
    // Lets go of the selection and the frozen picture once Run has returned.
    void Clear();

    // Shows the window, grabs pointer and keyboard and runs until the user finishes or
    // cancels. Cancelled with error set when the grab fails. The grab is released on every
    // way out.
    SelectionOutcome Run(QString* error);

    // The picture the window shows now, overlay included, in physical pixels.
    QImage Rendered() const;
    CHelperDlgBase* helper() const { return m_helper; }
    // Ends a running selection as the user would have; for a caller that gives up.
    void Finish(SelectionOutcome outcome);
    // Shows the object under the pointer again: something learnt about it after the
    // pointer got there.
    void Rehover();

    QPaintEngine* paintEngine() const override;

protected:
    bool event(QEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;
    void paintEvent(QPaintEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mousePressEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void closeEvent(QCloseEvent* e) override;

private:
    // Takes the frozen picture from the reader; false when there is none.
    bool ReadFrozen(const ScreenCopy& copy);
    bool TakeFrozen(QImage frozen);
    // Reads the copy of the screen on a thread of its own while the selection goes on; the
    // picture arrives through OnFrozenRead.
    void StartReading();
    void OnFrozenRead(QImage frozen);
    // A full-screen window on one more Wayland output.
    struct OutputView
    {
        std::unique_ptr<QWidget> window;
        QPointer<QScreen> screen;
    };

    void Apply(SelectionOutcome outcome);
    void Refresh();
    void RefreshHelper();
    void ShowContextMenu(QWidget* source);
    // area: in the selection's coordinates, drawn with the painter set up for them.
    void PaintInto(QPainter& painter, const QRegion& area) const;
    // The same straight into a 32-bit picture whose top-left is origin, row by row.
    void BlitInto(QImage& target, const QRegion& area, QPoint origin) const;
    void PaintWindow(QWidget& window, const QRegion& exposed);
    // Where the window's top-left is in the selection's coordinates, and how many of their
    // units make one of its own.
    QPoint OriginOf(const QWidget& window) const;
    qreal UnitsOf(const QWidget& window) const;
    QPoint ToSelection(const QWidget& window, const QPointF& local) const;
    void UpdatePhysical(const QRegion& region);
    void OnMouseMove(const QWidget& window, QMouseEvent* e);
    void OnMousePress(const QWidget& window, QMouseEvent* e);
    void OnMouseRelease(QWidget& window, QMouseEvent* e);
    void OnKeyPress(QKeyEvent* e);
    void OnDeactivate();
    bool OwnWindowActive() const;
    // Wayland: full screen on the focused output, views on the others.
    void ShowOnOutputs();
    void ShowViews(const QScreen* home);
    void HideViews();
    QWidget* HelperHost();
    // Sets up drawing through the window system for the native window, when it offers it.
    void UseCanvas();
    void DrawOnCanvas(const QRegion& physical);
    QRect HelperRect() const;
    void MoveHelper(const QPoint& topLeft);

    WindowSystem& m_ws;
    RegionSelection* m_selection = nullptr;
    ScreenReader m_read;
    std::optional<CursorState> m_cursor;
    QImage m_display; // the frozen picture as shown; null until read
    std::thread m_reader;
    int m_readings = 0; // counts readings, so that a late answer finds its own
    QRegion m_lost;     // lost by the window before the frozen picture was read
    Rect m_screen;
    SelectionOverlay m_overlay;
    std::unique_ptr<InputGrab> m_grab;
    std::unique_ptr<WindowCanvas> m_canvas;
    WId m_canvasWindow = 0;
    QRect m_cursorArea; // where the cursor is drawn on the frozen picture
    std::vector<OutputView> m_views;
    bool m_layoutUnits = false; // Wayland: a selection unit is a unit of each window
    QEventLoop* m_loop = nullptr;
    SelectionOutcome m_outcome = SelectionOutcome::Cancelled;
    CHelperDlgBase* m_helper = nullptr; // child widget
    bool m_activated = false;
    bool m_menuOpen = false;
    bool m_finished = false;
};
