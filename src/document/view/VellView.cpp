/*
 * Draws the document's picture and objects in a widget and turns mouse, keys, menus and drops into
 * edits. RebuildScaledCopy works out the scale and origin that coordinate conversion, sprites and
 * painting share; the costly scaled picture is fetched later, when a paint needs it and the size
 * has settled. Mouse presses go to the current tool and commands change the selected objects, with
 * history steps opened and closed around them. Changes come back from the document through
 * OnUpdate, which drops sprites and asks for repaints. m_selection and m_editedText are plain
 * pointers, so a removed object has to leave both.
 */
#include "document/view/VellView.h"

#include "command/CommandIds.h"
#include "document/DrawObj.h"
#include "document/VellDoc.h"
#include "output/ClipboardOutput.h"
#include "output/ObjectClipboard.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPainter>
#include <QResizeEvent>

namespace {

// Each resize restarts the timer, so the stretch waits for 50 ms without a further resize.
constexpr int kRebuildDelayMs = 50;
// Free space kept around the picture on each side, at least.
constexpr int kMargin = 10;

QColor FromColorref(COLORREF c)
{
    return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

QRect ToQRect(const Rect& r)
{
    return r.toQRect();
}

} // namespace

CVellView::CVellView(CVellDoc& doc, QWidget* parent)
    : QWidget(parent), m_doc(doc), m_canPaste(*QGuiApplication::clipboard(), &CanPasteObjects),
      m_history(doc)
{
    setAttribute(Qt::WA_OpaquePaintEvent); // every paint covers what it is asked to
    setAcceptDrops(true);
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    m_rebuildTimer.setSingleShot(true);
    m_rebuildTimer.setInterval(kRebuildDelayMs);
    // The timer is single-shot and no longer active when the repaint arrives, so paintEvent may
    // then call UpdateStretch.
    connect(&m_rebuildTimer, &QTimer::timeout, this, [this] {
        RebuildScaledCopy();
        update();
    });
    // SelectByKind tests this function before calling it, so an empty one simply shows no message.
    m_message = [this](const QString& text) {
        QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Vellumo"), text, QMessageBox::Ok,
                        this);
        box.exec();
    };
    RegisterCommands();
    // Comes last, so the document can reach OnUpdate only when the timer and the commands are set
    // up.
    m_doc.AddView(this);
}

CVellView::~CVellView()
{
    // The document holds a pointer to this view and must not notify it once it is gone.
    m_doc.RemoveView(this);
}

// ---- commands ---------------------------------------------------------------------------

void CVellView::RegisterCommands()
{
    const auto haveSelection = [this](int) { return CommandState{!m_selection.isEmpty(), false}; };
    // Wraps an edit so that running the command opens a history step, makes the change and closes
    // the step.
    const auto recorded = [this](std::function<void(int)> edit) {
        return [this, edit](int id) { Recorded([&] { edit(id); }); };
    };

    m_commands.On(
        {cmd::Undo, "&Undo", "Ctrl+Z;Alt+Backspace"},
        [this](int) {
            // Closes the open typing step first, so that Undo finds the typed text as a finished
            // step to take back.
            StopTextEditing();
            m_history.Undo();
            emit CommandStatesChanged();
        },
        [this](int) {
            // Typing counts as something to undo even when the history has no finished step yet,
            // because the handler ends the typing first.
            return CommandState{m_history.CanUndo() || m_editedText, false};
        });
    m_commands.On(
        {cmd::Redo, "&Redo", "Ctrl+Y;Ctrl+Shift+Z"},
        [this](int) {
            StopTextEditing();
            m_history.Redo();
            emit CommandStatesChanged();
        },
        [this](int) {
            return CommandState{m_history.CanRedo(), false};
        });
    m_commands.On({cmd::Cut, "Cu&t", "Ctrl+X;Shift+Del"}, {}, [](int) {
        return CommandState{false, false};
    });
    m_commands.On(
        {cmd::Copy, "&Copy", "Ctrl+C;Ctrl+Ins"}, [this](int) { Copy(); },
        [this](int) {
            return CommandState{m_doc.HasPicture(), false};
        });
    m_commands.On(
        {cmd::Paste, "&Paste", "Ctrl+V;Shift+Ins"}, [this](int) { Paste(); },
        [this](int) {
            return CommandState{m_canPaste(), false};
        });

    // Plain Del is not among the keys here: keyPressEvent handles it, after a text being typed has
    // had its chance at the key.
    m_commands.On({cmd::DeleteObjects, "&Delete", "Ctrl+Del"},
                  recorded([this](int) { DeleteSelection(); }), haveSelection);
    m_commands.OnEach({{cmd::BringToFront, "Bring to &Front"},
                       {cmd::SendToBack, "Send to &Back"},
                       {cmd::BringForward, "Bring F&orward"},
                       {cmd::SendBackward, "Send Back&ward"}},
                      recorded([this](int id) { Arrange(id); }), haveSelection);
    m_commands.On(
        {cmd::ObjectProperties, "P&roperties..."},
        [this](int) {
            // Every kind, texts too: their font, alignment and colours live in the window;
            // a double-click on a text types into it instead.
            if (!m_selection.isEmpty())
                emit PropertiesRequested(m_selection.last());
        },
        haveSelection);
    m_commands.On(
        {cmd::SelectAll, "Select &All", "Ctrl+A"},
        [this](int) {
            for (const auto& object : m_doc.m_objects)
                SelectDrawObject(object.get(), true);
        },
        [this](int) {
            return CommandState{!m_doc.m_objects.empty(), false};
        });
    m_commands.On({cmd::SelectShapes, "Select &Shapes"}, [this](int) {
        SelectByKind({"CDrawRect", "CDrawLine"}, "No shape objects to select.");
    });
    m_commands.On({cmd::SelectTexts, "Select &Texts"},
                  [this](int) { SelectByKind({"CDrawText"}, "No text objects to select."); });
    m_commands.On({cmd::SelectPictures, "Select &Pictures"},
                  [this](int) { SelectByKind({"CDrawImage"}, "No image objects to select."); });
    // One command for each id, without keys. The id itself carries direction and modifiers, which
    // NudgeSelection takes apart and keyPressEvent puts together.
    for (int id = cmd::NudgeFirst; id <= cmd::NudgeLast; ++id)
        m_commands.On({id, "Nudge"}, recorded([this](int id) { NudgeSelection(id); }));

    // The tools: the Edit menu's and the pane's tool bar's copies, with their keys.
    static const char* const kToolTexts[ToolText + 1] = {
        "&Select",  "&Crop", "&Rectangle", "R&ounded Rectangle",
        "&Ellipse", "&Line", "&Arrow",     "&Text"};
    // Indexed by tool number like kToolTexts, so both arrays must keep the same order. The arrow's
    // entry is empty, and the text tool takes Shift+7.
    static const char* const kToolKeys[ToolText + 1] = {"Shift+1", "Shift+2", "Shift+3", "Shift+4",
                                                        "Shift+5", "Shift+6", "",        "Shift+7"};
    // Gives the checked state for a block of tool commands: the id's distance from the first id of
    // its block is the tool number.
    const auto toolRule = [this](int first) {
        return [this, first](int id) { return CommandState{true, CurrentToolId() == id - first}; };
    };
    static const char* const kExtraTexts[] = {"&Pixelate", "&Blackout", "Step &Marker"};
    static const char* const kExtraKeys[] = {"Shift+8", "Shift+9", "Shift+0"};
    // The command range sets the number of rounds, so both arrays need an entry for each id in it.
    // The tools must be numbered in the same order from ToolPixelate on: the second command
    // selects ToolPixelate + 1.
    for (int i = 0; i <= cmd::ExtraToolLast - cmd::ExtraToolFirst; ++i)
        m_commands.On(
            {cmd::ExtraToolFirst + i, kExtraTexts[i], kExtraKeys[i], true},
            [this](int id) { SetCurrentTool(ToolPixelate + id - cmd::ExtraToolFirst); },
            [this](int id) {
                return CommandState{true,
                                    CurrentToolId() == ToolPixelate + id - cmd::ExtraToolFirst};
            });
    // Each tool gets two commands, one per block of ids. Only the pane's copy carries a key, so no
    // key is registered for two commands.
    for (int tool = 0; tool <= ToolText; ++tool) {
        m_commands.On(
            {cmd::DrawToolFirst + tool, kToolTexts[tool], "", true},
            [this](int id) { SetCurrentTool(id - cmd::DrawToolFirst); },
            toolRule(cmd::DrawToolFirst));
        m_commands.On(
            {cmd::PaneToolFirst + tool, kToolTexts[tool], kToolKeys[tool], true},
            [this](int id) { SetCurrentTool(id - cmd::PaneToolFirst); },
            toolRule(cmd::PaneToolFirst));
    }
    // The size steps, from the size menu and the pane's size control.
    static const char* const kSizeTexts[5] = {"Size &1", "Size &2", "Size &3", "Size &4",
                                              "Size &5"};
    // The check mark follows the defaults for new objects rather than the selection; selecting an
    // object updates those defaults through StoreAsDefaults.
    for (int step = 0; step < 5; ++step)
        m_commands.On(
            {cmd::ObjSizeFirst + step, kSizeTexts[step], "", true},
            [this](int id) { ApplySize(id - cmd::ObjSizeFirst); },
            [](int id) {
                return CommandState{true, TheObjectDefaults().sizeIndex == id - cmd::ObjSizeFirst};
            });
    RegisterRecordedDocumentCommands();
}

void CVellView::RegisterRecordedDocumentCommands()
{
    // The effect switches are the document's; the view puts each switch into the history.
    for (int id : {cmd::EffectShadow, cmd::EffectReflection, cmd::EffectOutline,
                   cmd::EffectWatermark, cmd::EffectColorize}) {
        // Text and keys are taken over from the document's own command. One the document does not
        // know is left out here as well.
        const CommandSpec* spec = m_doc.Commands().Spec(id);
        if (!spec)
            continue;
        m_commands.On(
            *spec,
            [this](int id) {
                // Ends typing first, so the text's step is closed before the effect opens its own.
                StopTextEditing();
                Recorded([&] { m_doc.Commands().Run(id); });
            },
            [this](int id) { return m_doc.Commands().State(id); });
    }
}

void CVellView::Recorded(const std::function<void()>& edit, bool withPicture)
{
    // Begin has to come before the edit and End after it. withPicture is for edits that change the
    // picture itself, such as a crop.
    m_history.Begin(withPicture);
    edit();
    m_history.End();
    emit CommandStatesChanged();
}

void CVellView::ApplyColor(COLORREF color)
{
    // The defaults change even with nothing selected, so that the next new object gets the colour.
    TheObjectDefaults().color = color;
    m_doc.settings().objectDefaults.ObjColor = color;
    Recorded([&] {
        // Walks a copy, so the loop holds even if a change to an object alters m_selection.
        for (CDrawObj* object : QList<CDrawObj*>(m_selection))
            object->SetColor(color);
    });
}

void CVellView::ApplySize(int sizeIndex)
{
    // A step of 7 becomes 4 and a step of -1 becomes 0.
    sizeIndex = std::clamp(sizeIndex, 0, 4);
    TheObjectDefaults().sizeIndex = sizeIndex;
    m_doc.settings().objectDefaults.ObjSize = DWORD(sizeIndex);
    Recorded([&] {
        for (CDrawObj* object : QList<CDrawObj*>(m_selection))
            object->SetSize(sizeIndex);
    });
}

void CVellView::BeginObjectEdit(CDrawObj*)
{
    // Needs a matching EndObjectEdit. What changes between the two calls belongs to one step,
    // however many single changes it takes.
    m_history.Begin();
}

void CVellView::EndObjectEdit(CDrawObj*)
{
    m_history.End();
    emit CommandStatesChanged();
}

void CVellView::Arrange(int commandId)
{
    // The list runs from back to front: PaintBackBuffer draws in this order, so the last object
    // lies on top.
    auto& list = m_doc.m_objects;
    const auto find = [&list](CDrawObj* object) {
        return std::find_if(list.begin(), list.end(),
                            [object](const auto& o) { return o.get() == object; });
    };
    // Objects move one after another in the order they were selected. With A B C in the list and
    // A, then B selected, bringing to front gives B C A, then C A B.
    for (CDrawObj* object : std::as_const(m_selection)) {
        auto it = find(object);
        // A selected object that is not in the document's list has no place to move from.
        if (it == list.end())
            continue;
        switch (commandId) {
        case cmd::BringToFront:
            // Moves one object to the end and keeps the order of the others: B in A B C D gives A
            // C D B.
            std::rotate(it, it + 1, list.end());
            break;
        case cmd::SendToBack:
            // The mirror case: C in A B C D gives C A B D.
            std::rotate(list.begin(), it, it + 1);
            break;
        case cmd::BringForward:
            if (it + 1 != list.end())
                std::iter_swap(it, it + 1);
            break;
        case cmd::SendBackward:
            if (it != list.begin())
                std::iter_swap(it, it - 1);
            break;
        }
    }
    // Sent without a list, so OnUpdate repaints this view's own selection, which holds the objects
    // that moved.
    m_doc.NotifyViews(nullptr, HintList);
}

void CVellView::SelectByKind(std::initializer_list<const char*> classes, const char* message)
{
    StopTextEditing();
    // Starts from an empty selection, so the check at the end tells whether this search found
    // anything.
    SelectDrawObject(nullptr, false);
    // Goes class by class, so objects of the first name come first in m_selection, whatever their
    // stacking order. The class name must match exactly.
    for (const char* name : classes)
        for (const auto& object : m_doc.m_objects)
            if (qstrcmp(object->ClassName(), name) == 0)
                SelectDrawObject(object.get(), true);
    if (m_selection.isEmpty() && m_message)
        m_message(QString::fromLatin1(message));
}

void CVellView::Copy()
{
    QClipboard& clipboard = *QGuiApplication::clipboard();
    // Without a selection the whole picture is copied, otherwise only the selected objects, in the
    // order they were selected.
    if (m_selection.isEmpty()) {
        CopyImage(m_doc, m_doc.settings(), clipboard);
        return;
    }
    std::vector<const CDrawObj*> objects(m_selection.begin(), m_selection.end());
    CopyObjects(objects, clipboard);
}

void CVellView::Paste()
{
    StopTextEditing();
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    // With no picture yet, the clipboard's image becomes the picture itself, outside any history
    // step of this view. Otherwise the content is added as objects, which are then selected.
    if (!m_doc.HasPicture()) {
        m_doc.ReplacePicture(PasteImage(data));
        return;
    }
    Recorded([&] {
        const QList<CDrawObj*> pasted = PasteFromClipboard(m_doc, data);
        for (CDrawObj* object : pasted)
            SelectDrawObject(object, true);
    });
}

// ---- coordinates --------------------------------------------------------------------------

QPoint CVellView::ViewToDoc(QPoint point) const
{
    // Undoes the mapping of DocRectToView. With origin 30 and scale 0.5, view x 130 gives (130 -
    // 30) / 0.5 = 200. Fractions are cut towards zero.
    return {int(std::trunc((float(point.x()) - m_originX) / m_scale)),
            int(std::trunc((float(point.y()) - m_originY) / m_scale))};
}

Rect CVellView::ViewRectToDoc(const Rect& r) const
{
    // Widened by up to half a unit on each side, so a band touching an object reaches it.
    const float ex = r.right < r.left ? -0.5f : 0.5f;
    // The sign follows the direction of the band, so one dragged upwards or to the left is widened
    // as well, not narrowed.
    const float ey = r.bottom < r.top ? -0.5f : 0.5f;
    // With origin 0 and scale 0.5, a band from 10 to 20 becomes 19.5 to 40.5 and is cut to 19 and
    // 40.
    return {int(std::trunc((float(r.left) - m_originX) / m_scale - ex)),
            int(std::trunc((float(r.top) - m_originY) / m_scale - ey)),
            int(std::trunc(ex + (float(r.right) - m_originX) / m_scale)),
            int(std::trunc(ey + (float(r.bottom) - m_originY) / m_scale))};
}

Rect CVellView::DocRectToView(const Rect& r) const
{
    // Scale first, then origin: with scale 0.5 and origin 30, document x 200 lands on view x 130.
    // The origin already contains the canvas offset.
    return {int(std::trunc(float(r.left) * m_scale + m_originX)),
            int(std::trunc(float(r.top) * m_scale + m_originY)),
            int(std::trunc(float(r.right) * m_scale + m_originX)),
            int(std::trunc(float(r.bottom) * m_scale + m_originY))};
}

QRect CVellView::PictureRect() const
{
    // Empty while there is no layout, which makes PaintBackBuffer treat the whole clip as
    // background.
    return QRect(m_imageLeft, m_imageTop, m_scaledWidth, m_scaledHeight);
}

void CVellView::RebuildScaledCopy()
{
    // Sprites are drawn at the old scale and position, so none of them survives a new layout. This
    // method only lays out and marks the copy stale; UpdateStretch makes the pixels.
    m_sprites.clear();
    // The back buffer stays while its size does: fresh pages cost more than the picture.
    if (!m_pScaled.isNull())
        m_spareScaled = std::move(m_pScaled);
    // A null copy makes paintEvent show its notice instead of a picture in the wrong size.
    m_pScaled = QImage();
    // A stretch still running works for the former size or canvas, and its result must not be
    // taken for the new one.
    m_stretch.Cancel();
    m_scaledStale = true;
    m_imageLeft = m_imageTop = 0;
    m_scaledWidth = m_scaledHeight = 0;
    const Bitmap32* canvas = m_doc.m_pCanvas.get();
    const int cw = width();
    const int ch = height();
    // Leaves the scaled size at zero, which keeps StartStretch and UpdateStretch idle. Scale and
    // origin keep their former values.
    if (!canvas || canvas->IsEmpty() || cw <= 2 * kMargin || ch <= 2 * kMargin)
        return;
    // The tighter side decides. A 1600 x 900 canvas in an 820 x 620 view gives min(800 / 1600, 600
    // / 900) = 0.5, so the picture is 800 x 450, placed at 10, 85.
    float s = std::min(float(cw - 2 * kMargin) / float(canvas->width()),
                       float(ch - 2 * kMargin) / float(canvas->height()));
    // A small picture is shown at its own size and never enlarged.
    if (s > 1)
        s = 1;
    // Keeps a very thin picture visible: 3 pixels at scale 0.16 would be cut to 0 and become 1.
    m_scaledWidth = std::max(1, int(float(canvas->width()) * s));
    m_scaledHeight = std::max(1, int(float(canvas->height()) * s));
    m_imageLeft = (cw - m_scaledWidth) / 2;
    m_imageTop = (ch - m_scaledHeight) / 2;
    // The view position of document x 0, which need not be the canvas edge. With m_canvasX 40,
    // scale 0.5 and the image at 10, it is 30.
    m_originX = s * m_doc.m_canvasX + float(m_imageLeft);
    m_originY = s * m_doc.m_canvasY + float(m_imageTop);
    m_scale = s;
}

void CVellView::StartStretch()
{
    if (m_scaledWidth <= 0 || !m_doc.m_pCanvas)
        return;
    // Hands over the old copy's memory for reuse; the member is then set to a plain null image, so
    // it is not offered twice.
    m_stretch.Start(m_doc.m_pCanvas, QSize(m_scaledWidth, m_scaledHeight),
                    std::move(m_spareScaled));
    m_spareScaled = QImage();
}

void CVellView::UpdateStretch()
{
    if (!m_scaledStale || m_scaledWidth <= 0 || !m_doc.m_pCanvas)
        return;
    // Collects a stretch that showEvent has already started, and starts one only if none is
    // running.
    if (!m_stretch.Running())
        StartStretch();
    m_pScaled = m_stretch.Take();
    // Later paints reuse m_pScaled until RebuildScaledCopy marks it stale again.
    m_scaledStale = false;
    ++m_renderCount;
}

// ---- painting --------------------------------------------------------------------------------

void CVellView::paintEvent(QPaintEvent* event)
{
    const QRect clip = event->rect();
    const COLORREF bg = m_doc.settings().BgColor;
    const bool haveCanvas = m_doc.m_pCanvas && !m_doc.m_pCanvas->IsEmpty();
    // While the timer runs the size is still changing, so no stretch is made and the notice below
    // is drawn.
    if (haveCanvas && !m_rebuildTimer.isActive())
        UpdateStretch();
    if (!haveCanvas || m_pScaled.isNull()) {
        QPainter painter(this);
        painter.fillRect(rect(), FromColorref(bg));
        painter.setPen(QColor(0x50, 0x50, 0x50));
        painter.drawText(rect(), Qt::AlignCenter,
                         haveCanvas ? QStringLiteral("generating...")
                                    : QStringLiteral("<< empty >>"));
        return;
    }
    PaintBackBuffer(clip);
    QPainter painter(this);
    // Only the asked area is copied: the rest of the widget still shows what earlier paints put
    // there.
    painter.drawImage(clip.topLeft(), m_pBackBuffer, clip);
}

void CVellView::PaintBackBuffer(const QRect& clip)
{
    // A new buffer starts with undefined pixels. It is filled by the full update that resizeEvent
    // asks for.
    if (m_pBackBuffer.size() != size())
        m_pBackBuffer = QImage(size(), QImage::Format_RGB32);
    QPainter painter(&m_pBackBuffer);
    painter.setClipRect(clip);
    const QRect picture = PictureRect();
    const QColor bg = FromColorref(m_doc.settings().BgColor);
    // Fills only what lies outside the picture, so pixels the picture covers are not painted
    // twice.
    for (const QRect& r : QRegion(clip).subtracted(picture))
        painter.fillRect(r, bg);
    const QRect shown = clip.intersected(picture);
    // The source area is counted from the picture's corner: a clip starting at 30, 100 over a
    // picture at 10, 85 reads from 20, 15.
    if (!shown.isEmpty())
        painter.drawImage(shown.topLeft(), m_pScaled, shown.translated(-picture.topLeft()));

    // Only the objects that reach into the clip: a drag repaints two small areas among
    // many objects, each from its sprite unless it changed.
    const Rect docClip = ViewRectToDoc(Rect::fromQRect(clip.adjusted(-2, -2, 2, 2)));
    std::vector<const CDrawObj*> shownObjects;
    for (const auto& object : m_doc.m_objects) {
        // Asks for the bounds with the same flags as RepaintObject, so an area invalidated there
        // also finds its object here.
        const Rect bounds = object->GetBounds(m_bActive && IsSelected(object.get()), true);
        // Edges that only touch count as overlapping, so an object on the border of the clip is
        // drawn rather than missed.
        if (bounds.left <= docClip.right && docClip.left <= bounds.right &&
            bounds.top <= docClip.bottom && docClip.top <= bounds.bottom)
            shownObjects.push_back(object.get());
    }
    for (const CDrawObj* object : shownObjects) {
        const Sprite& sprite = SpriteOf(object);
        painter.drawImage(sprite.at, sprite.image);
    }
    if (m_bActive) {
        painter.save();
        SetDocumentTransform(painter);
        // A second pass after all objects, so that no object covers the handles of a selected one
        // below it.
        for (const CDrawObj* object : shownObjects)
            if (IsSelected(object))
                object->DrawHandles(painter, 1);
        // Back to view coordinates, which the frames and the text caret below are given in.
        painter.restore();
    }

    // What a tool draws over the picture, in view coordinates: inverted, so it shows on
    // any picture.
    if (m_netRect || m_cropFrame) {
        // A band being dragged takes precedence: the crop frame is not drawn while m_netRect is
        // set.
        const Rect r = m_netRect ? *m_netRect : *m_cropFrame;
        painter.setPen(QPen(Qt::white, 1, m_netRect ? Qt::DotLine : Qt::SolidLine));
        painter.setBrush(Qt::NoBrush);
        painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
        // An outline one pixel wide covers one pixel more than the size given, so the size is
        // reduced by 1 to stay inside the rectangle.
        painter.drawRect(QRect(r.left, r.top, r.width() - 1, r.height() - 1));
        painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    }
    if (m_editedText)
        PaintTextEditing(painter, *m_editedText);
}

void CVellView::SetDocumentTransform(QPainter& painter) const
{
    // Translate has to come before scale, or the origin would be scaled too. The result is the
    // mapping of DocRectToView without its rounding.
    painter.translate(qreal(m_originX), qreal(m_originY));
    painter.scale(qreal(m_scale), qreal(m_scale));
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
}

const CVellView::Sprite& CVellView::SpriteOf(const CDrawObj* object)
{
    // Cached by address, so an entry must go when its object changes or is removed. RepaintObject
    // and Deselect erase single entries and RebuildScaledCopy clears them all.
    auto it = m_sprites.find(object);
    if (it != m_sprites.end())
        return it->second;
    // Two pixels round the bounds for antialiased edges.
    const Rect v = DocRectToView(object->GetBounds(false, true));
    const QRect area = QRect(v.left, v.top, v.width(), v.height()).adjusted(-2, -2, 2, 2);
    Sprite sprite;
    sprite.at = area.topLeft();
    // At least 1 x 1, because a QPainter cannot paint on an image without pixels.
    sprite.image = QImage(area.size().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    sprite.image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is moved into the map.
        QPainter painter(&sprite.image);
        // Moves the sprite's corner to 0, 0 in view pixels. It comes before the document
        // transform, so the shift is not scaled.
        painter.translate(-area.topLeft());
        SetDocumentTransform(painter);
        object->Draw(painter);
    }
    return m_sprites.emplace(object, std::move(sprite)).first->second;
}

void CVellView::PaintTextEditing(QPainter& painter, const CDrawText& text) const
{
    // A frame that shows on dark and light pictures alike: white under a dashed black.
    const Rect r = DocRectToView(text.GetBounds(false, false));
    // For a text from x 100 up to 200 this gives x 97 and width 105, so the outline covers pixels
    // 97 to 202: three beyond the text on either side.
    const QRect frame(r.left - 3, r.top - 3, r.width() + 5, r.height() + 5);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::white, 1));
    painter.drawRect(frame);
    painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
    painter.drawRect(frame);

    // The caret after the last character.
    if (!text.m_textStyle.font)
        return;
    const QFontMetricsF metrics(*text.m_textStyle.font);
    // Splitting an empty text still yields one empty line, so last() is valid and the caret stands
    // on the first line.
    const QStringList lines = text.m_text.split(QLatin1Char('\n'));
    const qreal lineWidth = metrics.horizontalAdvance(lines.last());
    const qreal boxWidth = qreal(text.NormalizedRect().width());
    qreal x = 0;
    switch (text.m_textStyle.alignment) {
    case 1: // centred, with the trailing space the box was measured with
        x = (boxWidth + lineWidth - metrics.horizontalAdvance(QLatin1Char(' '))) / 2;
        break;
    case 2:
        x = boxWidth - metrics.horizontalAdvance(QLatin1Char(' '));
        break;
    default:
        x = lineWidth;
    }
    const Rect box = text.NormalizedRect();
    // The caret belongs to the last line, so it goes down one line spacing for each line before
    // it.
    const qreal top = qreal(box.top) + metrics.lineSpacing() * qreal(lines.size() - 1);
    const QPointF a(qreal(box.left) + x + 1, top + 2);
    const QPointF b(a.x(), top + metrics.height());
    const auto toView = [this](QPointF p) {
        // Works with fractions instead of DocRectToView's whole pixels, so the caret follows the
        // scaled text closely.
        return QPointF(p.x() * qreal(m_scale) + qreal(m_originX),
                       p.y() * qreal(m_scale) + qreal(m_originY));
    };
    painter.setPen(QPen(Qt::black, 2));
    painter.drawLine(toView(a), toView(b));
}

void CVellView::InvalidateViewRect(const Rect& rect)
{
    // A band dragged upwards or to the left has its edges swapped; normalizing gives update() a
    // proper area.
    update(ToQRect(rect).normalized());
}

void CVellView::RepaintObject(CDrawObj* object)
{
    if (!object)
        return;
    // Whatever asks for a repaint of an object has changed it, or is about to.
    m_sprites.erase(object);
    // Covers only where the object is now. One that moves needs a call before the move and another
    // after it, or its old image stays on screen.
    Rect r = DocRectToView(object->GetBounds(m_bActive && IsSelected(object), true));
    // The in-place editing frame lies 3 pixels outside the text.
    const int grow = object == m_editedText ? 5 : 2;
    InvalidateViewRect({r.left - grow, r.top - grow, r.right + grow, r.bottom + grow});
}

void CVellView::showEvent(QShowEvent* event)
{
    // Shown after a capture: the stretch runs while the window manager maps the window.
    if (m_scaledStale && !m_stretch.Running() && !m_rebuildTimer.isActive())
        StartStretch();
    QWidget::showEvent(event);
}

void CVellView::resizeEvent(QResizeEvent*)
{
    // The stretch is dear: it waits until the size has settled; the layout follows at once
    // so the mouse maps to the right place meanwhile.
    RebuildScaledCopy();
    // Starting a running timer sets it back to the full delay, so a steady drag of the window edge
    // brings no stretch.
    m_rebuildTimer.start();
    update();
}

// ---- document updates ----------------------------------------------------------------------

void CVellView::OnUpdate(DocumentView*, int hint, CDrawObj* object, const QList<CDrawObj*>* objects)
{
    // A rebuild lays everything out anew, the object hints repaint single areas, and an unknown
    // hint repaints the whole view without dropping sprites.
    switch (hint) {
    case HintRebuild:
        RebuildScaledCopy();
        update();
        break;
    case HintObject:
        RepaintObject(object);
        break;
    case HintList:
        // Without a list, the view's own selection is meant.
        for (CDrawObj* o : objects ? *objects : m_selection)
            RepaintObject(o);
        break;
    case HintListRemoved:
        if (object)
            Deselect(object);
        // DeleteSelection passes m_selection itself. Deselect would take entries out of the very
        // list being walked, so that case is left to its caller.
        if (objects && objects != &m_selection)
            for (CDrawObj* o : *objects) {
                // Repaint while the object still counts as selected, so the area is measured with
                // its selected bounds; Deselect then forgets it.
                RepaintObject(o);
                Deselect(o);
            }
        break;
    default:
        update();
    }
}

void CVellView::InvalidateObject(CDrawObj* object)
{
    RepaintObject(object);
}

void CVellView::OnContentsCleared()
{
    // Not StopTextEditing: that would still use the text and close a step, while the history is
    // being emptied anyway.
    m_editedText = nullptr;
    m_history.Clear();
    emit CommandStatesChanged();
}

// ---- selection ------------------------------------------------------------------------------

bool CVellView::IsSelected(const CDrawObj* object) const
{
    // The cast is for the lookup only, since the list stores non-const pointers; the object is not
    // changed.
    return m_selection.contains(const_cast<CDrawObj*>(object));
}

void CVellView::Deselect(CDrawObj* object)
{
    // Uses the pointer only for comparison and lookup and does not repaint; callers that want a
    // repaint do it before this call.
    m_sprites.erase(object);
    if (object == m_editedText) {
        m_editedText = nullptr;
        // The text being typed has been taken away, so its open step is dropped instead of closed
        // by StopTextEditing.
        m_history.Cancel();
    }
    if (m_selection.removeAll(object))
        EmitSelectionChanged();
}

void CVellView::ClearSelection()
{
    // Must come before the check for an empty selection, as ending the typing can remove an empty
    // text.
    StopTextEditing();
    if (m_selection.isEmpty())
        return;
    // Repaint before clearing: afterwards IsSelected is false and the area would be measured
    // without the selected state.
    for (CDrawObj* object : std::as_const(m_selection))
        RepaintObject(object);
    m_selection.clear();
    EmitSelectionChanged();
}

void CVellView::DropFromSelection(CDrawObj* object)
{
    RepaintObject(object);
    Deselect(object);
}

void CVellView::EmitSelectionChanged()
{
    emit SelectionChanged();
    emit CommandStatesChanged();
}

void CVellView::SelectDrawObject(CDrawObj* object, bool add)
{
    // Picking another object, or none, ends the typing; picking the edited text again lets it go
    // on.
    if (m_editedText && object != m_editedText)
        StopTextEditing();
    bool changed = false;
    // A null object with add false is the way to clear the selection. With add true and an object
    // already selected, nothing changes and no signal is sent.
    if (!add && !m_selection.isEmpty()) {
        for (CDrawObj* selected : std::as_const(m_selection))
            RepaintObject(selected);
        m_selection.clear();
        changed = true;
    }
    if (object && !IsSelected(object)) {
        m_selection.append(object);
        RepaintObject(object);
        // New objects take after the one selected last. This happens before the signal, so command
        // states read from the defaults are already right.
        object->StoreAsDefaults();
        changed = true;
    }
    if (changed)
        EmitSelectionChanged();
}

void CVellView::SelectInViewRect(const Rect& rect)
{
    // The conversion widens the band by half a unit, and overlapping is enough to be selected.
    // Objects are added to the selection already there.
    const Rect r = ViewRectToDoc(rect);
    for (const auto& object : m_doc.m_objects)
        if (object->OverlapsRect(r))
            SelectDrawObject(object.get(), true);
}

void CVellView::CropToViewRect(const Rect& rect)
{
    Recorded(
        [&] {
            SelectDrawObject(nullptr, false);
            const Rect r = ViewRectToDoc(rect);
            // Moves the crop's corner to the document origin: a crop starting at x 30 shifts
            // objects by -30. A start at or below 0 shifts nothing.
            const int dx = r.left > 0 ? -r.left : 0;
            const int dy = r.top > 0 ? -r.top : 0;
            // Collected first and removed afterwards, since RemoveObject changes the list that
            // this loop walks.
            std::vector<CDrawObj*> outside;
            for (const auto& object : m_doc.m_objects) {
                if (object->OverlapsRect(r))
                    object->m_rect = object->m_rect.translated(dx, dy);
                else
                    outside.push_back(object.get());
            }
            for (CDrawObj* object : outside)
                m_doc.RemoveObject(object);
            m_doc.CropSnapshot(r);
            m_doc.ApplyCursorObject();
            m_doc.UpdateWatermarkObject(false);
            // The rectangles were set without repainting each object; the rebuild drops all
            // sprites and lays out the cropped picture.
            m_doc.NotifyViews(nullptr, HintRebuild);
        },
        true);
}

void CVellView::DeleteSelection()
{
    StopTextEditing();
    if (m_selection.isEmpty())
        return;
    // Tells the views while the objects still exist, so their areas can still be measured.
    m_doc.NotifyViews(nullptr, HintListRemoved, nullptr, &m_selection);
    bool watermarkDeleted = false;
    // Walks a copy, because removing an object can take it out of m_selection through OnUpdate.
    for (CDrawObj* object : QList<CDrawObj*>(m_selection)) {
        // Compared before the removal, while the document's watermark pointer can still be matched
        // with the object.
        watermarkDeleted = watermarkDeleted || object == m_doc.m_pWatermarkObj;
        m_doc.RemoveObject(object);
    }
    ClearSelection();
    m_doc.UpdateComposition(nullptr);
    m_doc.NotifyViews(nullptr, HintRebuild);
    // Deleting the watermark switches the watermark effect off.
    if (watermarkDeleted && (m_doc.settings().Effects & EffectWatermark))
        m_doc.Commands().Run(cmd::EffectWatermark);
}

void CVellView::NudgeSelection(int commandId)
{
    // Taken apart as group times 4 plus direction. Index 7 is direction 3 and group 1: right with
    // Ctrl, 10 units.
    const int index = commandId - cmd::NudgeFirst;
    if (index < 0 || index > cmd::NudgeLast - cmd::NudgeFirst || m_selection.isEmpty())
        return;
    const int direction = index % 4; // up, down, left, right
    const int group = index / 4;     // plain, Ctrl, Shift, Ctrl+Shift
    const int step = (group == 1 || group == 3) ? 10 : 1;
    // Up and left are the even directions and count down, down and right count up.
    const int delta = (direction % 2 == 0) ? -step : step;
    // With Shift only the top or left edge moves. Index 8 lowers top by 1 and leaves bottom, so
    // the object grows by one unit.
    const bool startOnly = group >= 2;
    for (CDrawObj* object : QList<CDrawObj*>(m_selection)) {
        Rect r = object->m_rect;
        if (direction < 2) {
            r.top += delta;
            if (!startOnly)
                r.bottom += delta;
        } else {
            r.left += delta;
            if (!startOnly)
                r.right += delta;
        }
        object->SetPosition(r, nullptr);
    }
}

void CVellView::ShowProperties(CDrawObj* object)
{
    // Texts are typed into in place; other objects ask for the property window through the signal.
    if (auto* text = dynamic_cast<CDrawText*>(object)) {
        StartTextEditing(text);
        return;
    }
    emit PropertiesRequested(object);
}

// ---- tools ------------------------------------------------------------------------------------

int CVellView::CurrentToolId() const
{
    return int(m_doc.settings().objectDefaults.DrawTool);
}

void CVellView::SetCurrentTool(int toolId)
{
    // An unknown tool leaves the current one in place.
    if (!m_tools.Find(toolId))
        return;
    const bool changed = CurrentToolId() != toolId;
    m_doc.settings().objectDefaults.DrawTool = DWORD(toolId);
    // Choosing the current tool again keeps the selection, and so does going back to the select
    // tool.
    if (changed && toolId != ToolSelect)
        SelectDrawObject(nullptr, false);
    if (CDrawTool* tool = FindCurrentTool())
        setCursor(tool->Cursor());
    emit CommandStatesChanged();
}

void CVellView::SetToolCursor(const QCursor& cursor)
{
    // Tools can call this on each mouse move; comparing the shapes avoids setting the same cursor
    // again and again.
    if (cursor.shape() != this->cursor().shape())
        setCursor(cursor);
}

void CVellView::SetNetRect(std::optional<Rect> rect)
{
    // Both the old and the new area need a repaint: the first to remove the old band, the second
    // to show the new one. An empty value only removes it.
    if (m_netRect)
        InvalidateViewRect(*m_netRect);
    m_netRect = rect;
    if (m_netRect)
        InvalidateViewRect(*m_netRect);
}

void CVellView::SetCropFrame(std::optional<Rect> rect)
{
    if (m_cropFrame)
        InvalidateViewRect(*m_cropFrame);
    m_cropFrame = rect;
    if (m_cropFrame)
        InvalidateViewRect(*m_cropFrame);
}

void CVellView::StartTextEditing(CDrawText* text)
{
    // Starting again on the same text must not open a second history step. A null text just ends
    // the current typing.
    if (m_editedText == text)
        return;
    StopTextEditing();
    if (!text)
        return;
    m_editedText = text;
    // Creating the text and typing into it is one step.
    m_history.Begin();
    setFocus(Qt::OtherFocusReason);
    RepaintObject(text);
    emit CommandStatesChanged();
}

void CVellView::StopTextEditing()
{
    CDrawText* text = m_editedText;
    if (!text)
        return;
    // Cleared before RemoveObject. Otherwise Deselect would take the text for one still being
    // typed and cancel the step that End closes below.
    m_editedText = nullptr;
    RepaintObject(text);
    // A text left empty is nothing anyone could see or pick: it goes.
    if (text->m_text.isEmpty())
        m_doc.RemoveObject(text);
    m_history.End();
    emit CommandStatesChanged();
}

bool CVellView::TypeIntoText(QKeyEvent* event)
{
    CDrawText* text = m_editedText;
    if (!text)
        return false;
    QString value = text->m_text;
    switch (event->key()) {
    case Qt::Key_Escape:
        // The first Esc only ends the typing; the text stays selected, and a second Esc clears the
        // selection in keyPressEvent.
        StopTextEditing();
        return true;
    case Qt::Key_Backspace:
        // A character outside the basic plane takes two units in a QString. Both must go together,
        // or half a character would remain.
        if (!value.isEmpty())
            value.chop(value.size() >= 2 && value.at(value.size() - 1).isLowSurrogate() ? 2 : 1);
        break;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        value += QLatin1Char('\n');
        break;
    case Qt::Key_Delete:
    case Qt::Key_Left:
    case Qt::Key_Right:
    case Qt::Key_Up:
    case Qt::Key_Down:
        // Typing appends at the end: these would delete or move the whole text instead.
        return true;
    default:
        // Modifier keys alone and control characters are not text; returning false lets
        // keyPressEvent handle them as usual.
        if (event->text().isEmpty() || !event->text().at(0).isPrint())
            return false;
        value += event->text();
    }
    // Backspace in an empty text changes nothing, so the document is not marked as modified.
    if (value != text->m_text) {
        text->SetText(value);
        m_doc.SetModified(true);
        m_doc.ShowImageSize();
    }
    return true;
}

// ---- input -------------------------------------------------------------------------------

bool CVellView::event(QEvent* event)
{
    if (event->type() == QEvent::ShortcutOverride && m_editedText) {
        // While a text is typed, plain keys are letters, not the tools' Shift+digit keys.
        auto* key = static_cast<QKeyEvent*>(event);
        // Ctrl and Alt combinations stay shortcuts, so Undo or Paste still work while typing.
        const bool command = key->modifiers() & (Qt::ControlModifier | Qt::AltModifier);
        if (!command && (!key->text().isEmpty() || key->key() == Qt::Key_Backspace ||
                         key->key() == Qt::Key_Escape)) {
            // Accepting the override makes Qt deliver the key as an ordinary key press, which then
            // reaches TypeIntoText: Shift+1 types its character instead of choosing a tool.
            event->accept();
            return true;
        }
    }
    return QWidget::event(event);
}

void CVellView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bActive || !m_doc.HasPicture())
        return;
    setFocus(Qt::MouseFocusReason);
    CDrawTool* tool = FindCurrentTool();
    if (!tool)
        return;
    const QPoint point = event->position().toPoint();
    // A click inside the text being typed lets the typing go on; a click elsewhere ends it before
    // the tool acts.
    if (m_editedText && m_editedText != m_doc.ObjectAt(ViewToDoc(point)))
        StopTextEditing();
    m_history.Begin();
    tool->OnToolButtonDown(*this, event->modifiers(), point);
    // If the tool started a drag, the step stays open until mouseReleaseEvent, so the whole drag
    // is one step. Otherwise it is closed at once.
    if (!m_drag.captured)
        m_history.End();
}

void CVellView::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_bActive || !m_doc.HasPicture())
        return;
    if (CDrawTool* tool = FindCurrentTool())
        tool->OnToolDoubleClick(*this, event->modifiers(), event->position().toPoint());
}

void CVellView::mouseMoveEvent(QMouseEvent* event)
{
    // Mouse tracking is on, so the tool gets moves without a pressed button too and can adapt its
    // cursor.
    if (CDrawTool* tool = FindCurrentTool())
        tool->OnToolMouseMove(*this, event->modifiers(), event->position().toPoint());
}

void CVellView::mouseReleaseEvent(QMouseEvent* event)
{
    // Without a captured drag the press has already closed its step, and a second End would have
    // no Begin.
    if (event->button() != Qt::LeftButton || !m_drag.captured)
        return;
    if (CDrawTool* tool = FindCurrentTool())
        tool->OnToolButtonUp(*this, event->modifiers(), event->position().toPoint());
    // Reset only after the tool has handled the release, so it can still see that the drag was
    // captured.
    m_drag.captured = false;
    m_history.End();
    emit CommandStatesChanged();
}

void CVellView::keyPressEvent(QKeyEvent* event)
{
    // Typing comes first; only keys the text does not take go on to selection and nudging.
    if (m_editedText && TypeIntoText(event))
        return;
    const Qt::KeyboardModifiers mods = event->modifiers();
    int direction = -1;
    switch (event->key()) {
    case Qt::Key_Escape:
        SelectDrawObject(nullptr, false);
        return;
    case Qt::Key_Delete:
        Recorded([this] { DeleteSelection(); });
        return;
    case Qt::Key_Up:
        direction = 0;
        break;
    case Qt::Key_Down:
        direction = 1;
        break;
    case Qt::Key_Left:
        direction = 2;
        break;
    case Qt::Key_Right:
        direction = 3;
        break;
    default:
        QWidget::keyPressEvent(event);
        return;
    }
    // The reverse of NudgeSelection: Ctrl+Shift+Right gives group 3 and direction 3, so the id is
    // NudgeFirst + 15.
    const int group = ((mods & Qt::ShiftModifier) ? 2 : 0) + ((mods & Qt::ControlModifier) ? 1 : 0);
    const int id = cmd::NudgeFirst + group * 4 + direction;
    Recorded([this, id] { NudgeSelection(id); });
}

void CVellView::contextMenuEvent(QContextMenuEvent* event)
{
    if (!m_doc.HasPicture())
        return;
    CDrawObj* hit = m_doc.ObjectAt(ViewToDoc(event->pos()));
    // A click on an unselected object selects it alone and one on empty space clears the
    // selection. On a selected object the selection stays, so the menu acts on all of it.
    if ((hit && !IsSelected(hit)) || (!hit && !m_selection.isEmpty()))
        SelectDrawObject(hit, false);
    QMenu menu(this);
    const auto add = [&](int id) {
        if (id == 0) {
            menu.addSeparator();
            return;
        }
        // The result is used unchecked, so an id put into the lists below must be registered in
        // RegisterCommands.
        const CommandSpec* spec = m_commands.Spec(id);
        QAction* action = menu.addAction(QString::fromUtf8(spec->text));
        action->setEnabled(m_commands.State(id).enabled);
        // Runs through m_commands, so the menu takes the same recorded path as the keys.
        connect(action, &QAction::triggered, this, [this, id] { m_commands.Run(id); });
    };
    const std::initializer_list<int> withObject = {cmd::BringToFront,
                                                   cmd::SendToBack,
                                                   cmd::BringForward,
                                                   cmd::SendBackward,
                                                   0,
                                                   cmd::DeleteObjects,
                                                   0,
                                                   cmd::ObjectProperties};
    const std::initializer_list<int> withoutObject = {cmd::SelectAll, 0, cmd::SelectShapes,
                                                      cmd::SelectTexts, cmd::SelectPictures};
    for (int id : hit ? withObject : withoutObject)
        add(id);
    menu.exec(event->globalPos());
}

void CVellView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CVellView::dropEvent(QDropEvent* event)
{
    QStringList files;
    // Links to remote places are left out. If nothing local remains, DropFiles gets an empty list
    // and does nothing.
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    window()->activateWindow();
    DropFiles(files, event->position().toPoint(), event->modifiers() & Qt::ControlModifier);
}

void CVellView::DropFiles(const QStringList& files, QPoint at, bool ctrl)
{
    if (files.isEmpty())
        return;
    // Only the first file is opened here, as the new picture; the others are ignored.
    if (!m_doc.HasPicture() || ctrl) {
        m_doc.OpenImageFile(files.first());
        return;
    }
    Recorded([&] {
        QPoint point = ViewToDoc(at);
        bool first = true;
        for (const QString& file : files) {
            // Three pictures dropped at 100, 100 land at 100, 120 and 140 on both axes. A file
            // that is no picture takes up no step of the cascade.
            CDrawObj* object = m_doc.AddImageObject(file, point);
            if (!object)
                continue; // not a picture: ignored
            // The first new object replaces the selection and the later ones join it, so just the
            // dropped pictures end up selected.
            SelectDrawObject(object, !first);
            first = false;
            point += QPoint(20, 20);
        }
        // first is still true when no file could be added, and then there is nothing to rebuild.
        if (!first)
            m_doc.NotifyViews(nullptr, HintRebuild);
    });
}
