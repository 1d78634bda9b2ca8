/*
 * Turns the mouse presses, moves and releases of a view into selecting, moving, resizing, cropping
 * and drawing objects. The view's shared ToolDrag carries a gesture from press to release: the
 * press sets selectMode, the moves act on it and the release ends it. CSelectTool holds the common
 * drag logic, and the shape and text tools hand their moves and releases to it after setting up
 * the drag themselves. Object drags work in document coordinates, while the rubber band and the
 * crop frame stay in view coordinates. DrawTools creates the tools and finds them by number.
 */
#include "document/view/DrawTools.h"

#include "document/VellDoc.h"
#include "document/view/VellView.h"

#include <algorithm>

namespace {

bool AddKeys(Qt::KeyboardModifiers flags)
{
    return flags & (Qt::ShiftModifier | Qt::ControlModifier);
}

// The rectangle from the press to a point, normalised, right and bottom one further.
Rect FrameRect(QPoint a, QPoint b)
{
    // The extra one makes the far pixel part of the frame, whichever way the drag went: a press at
    // (10, 20) and a pointer at (4, 25) give left 4, top 20, right 11, bottom 26. A click without
    // movement is therefore 1 by 1, never empty.
    return {std::min(a.x(), b.x()), std::min(a.y(), b.y()), std::max(a.x(), b.x()) + 1,
            std::max(a.y(), b.y()) + 1};
}

// While a handle or the selection is dragged, the highlight areas leave the selected
// objects out, so a dragged shape carries no hole along.
void ComposeWithoutSelection(CVellView& view)
{
    CVellDoc& doc = view.Document();
    // The views rebuild only when UpdateComposition reports true.
    if (doc.UpdateComposition(&view))
        doc.NotifyViews(nullptr, HintRebuild);
}

// Ends what ComposeWithoutSelection began: with no view passed, the selected objects count again
// at their new place. Called on release after a move or a resize.
void ComposeAll(CVellView& view)
{
    CVellDoc& doc = view.Document();
    if (doc.UpdateComposition(nullptr))
        doc.NotifyViews(nullptr, HintRebuild);
    doc.ShowImageSize();
}

} // namespace

CDrawTool::CDrawTool(int toolId, QCursor cursor) : m_toolId(toolId), m_cursor(std::move(cursor)) {}

// Records the press for the moves and the release that follow. Overrides call it as well, since
// without captured the later moves count as mere hovering.
void CDrawTool::OnToolButtonDown(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    ToolDrag& drag = view.Drag();
    drag.captured = true;
    drag.downPoint = drag.lastPoint = point;
    drag.downFlags = flags;
}

// Nothing by default; the crop tool leaves it so.
void CDrawTool::OnToolDoubleClick(CVellView&, Qt::KeyboardModifiers, QPoint) {}

void CDrawTool::OnToolButtonUp(CVellView& view, Qt::KeyboardModifiers, QPoint)
{
    view.Drag().captured = false;
}

// Hovering default: keeps the pointer position and shows the arrow. CSelectTool calls it when no
// handle or selected object is under the pointer.
void CDrawTool::OnToolMouseMove(CVellView& view, Qt::KeyboardModifiers, QPoint point)
{
    view.Drag().lastPoint = point;
    view.SetToolCursor(QCursor(Qt::ArrowCursor));
}

void CDrawTool::OnToolProperties(CVellView&) {}

void CDrawTool::OnToolCancel(CVellView& view)
{
    view.SetCurrentTool(ToolSelect);
}

CSelectTool::CSelectTool() : CDrawTool(ToolSelect, QCursor(Qt::ArrowCursor)) {}

// Decides what the drag will do, in a fixed order: a handle of the only selected object, then any
// object under the point, then the rubber band. Handles come first because they may lie over
// another object.
void CSelectTool::OnToolButtonDown(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    ToolDrag& drag = view.Drag();
    const QPoint d = view.ViewToDoc(point);
    drag.selectMode = ToolDrag::None;
    drag.dragHandle = 0;
    const QList<CDrawObj*>& selection = view.Selection();
    // Handles can be gripped only while exactly one object is selected; TestHit returns 0 when the
    // point is on none.
    if (selection.size() == 1) {
        drag.dragHandle = selection.first()->TestHit(d.x(), d.y(), &view, true);
        if (drag.dragHandle != 0)
            drag.selectMode = ToolDrag::Size;
    }
    if (drag.selectMode == ToolDrag::None) {
        if (CDrawObj* hit = view.Document().ObjectAt(d)) {
            drag.selectMode = ToolDrag::Move;
            // An object that is already selected keeps the whole selection, so that several
            // objects can be moved together by pressing on one of them.
            if (!view.IsSelected(hit))
                view.SelectDrawObject(hit, AddKeys(flags));
        }
    }
    if (drag.selectMode == ToolDrag::None) {
        // Shift or Ctrl keeps the current selection while the net is drawn; a plain press on empty
        // ground drops it.
        if (!AddKeys(flags))
            view.SelectDrawObject(nullptr, false);
        drag.selectMode = ToolDrag::Net;
        view.SetNetRect(FrameRect(point, point));
    } else {
        ComposeWithoutSelection(view);
    }
    // The first move measures its step from here.
    drag.lastDocPoint = d;
    CDrawTool::OnToolButtonDown(view, flags, point);
}

// Serves the shape and text tools too, so it must not assume that the select tool is the current
// one. With no button captured it only picks the cursor; otherwise it carries on the drag that
// selectMode names.
void CSelectTool::OnToolMouseMove(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    ToolDrag& drag = view.Drag();
    const QList<CDrawObj*>& selection = view.Selection();
    const bool selectCurrent = view.CurrentToolId() == ToolSelect;
    if (!drag.captured) {
        if (!selection.isEmpty()) {
            const QPoint d = view.ViewToDoc(point);
            if (selection.size() == 1) {
                const int handle = selection.first()->TestHit(d.x(), d.y(), &view, true);
                if (handle != 0) {
                    view.SetToolCursor(QCursor(selection.first()->HandleCursor(handle)));
                    return;
                }
            }
            CDrawObj* hit = view.Document().ObjectAt(d);
            if (hit && view.IsSelected(hit)) {
                view.SetToolCursor(QCursor(Qt::SizeAllCursor));
                return;
            }
        }
        // Off the selection, another current tool shows its own cursor instead of the arrow.
        if (selectCurrent) {
            CDrawTool::OnToolMouseMove(view, flags, point);
        } else if (CDrawTool* tool = view.FindCurrentTool()) {
            view.SetToolCursor(tool->Cursor());
        }
        return;
    }

    if (drag.selectMode == ToolDrag::Net) {
        view.SetNetRect(FrameRect(drag.downPoint, point));
        // The release builds the net from lastPoint, so it has to follow every move.
        drag.lastPoint = point;
        view.SetToolCursor(QCursor(Qt::ArrowCursor));
        return;
    }
    const QPoint d = view.ViewToDoc(point);
    // The step since the previous move, not since the press: from (10, 10) to (13, 8) it is (3,
    // -2). SetPosition adds it to the current rectangle, so lastDocPoint must advance below or the
    // same distance would be applied again.
    const QPoint delta = d - drag.lastDocPoint;
    // A copy: moving may repaint, and repainting never changes the selection, but the
    // list must not be iterated while something could.
    const QList<CDrawObj*> objects = selection;
    // Move shifts every selected object by the same step. Size passes the absolute pointer
    // position to the handle instead, and the press handlers choose it only when a single object
    // is selected.
    for (CDrawObj* object : objects) {
        if (drag.selectMode == ToolDrag::Move)
            object->SetPosition(object->m_rect.translated(delta.x(), delta.y()), &view);
        else if (drag.selectMode == ToolDrag::Size && drag.dragHandle != 0)
            object->DragHandle(drag.dragHandle, d.x(), d.y(), &view, flags & Qt::ControlModifier);
        else
            continue;
        // Reached only when an object was moved or resized; the continue above skips it in the
        // other modes.
        view.Document().SetModified(true);
    }
    drag.lastDocPoint = d;
    drag.lastPoint = point;
    if (drag.selectMode == ToolDrag::Size) {
        // The cursor is asked for after the drag step, from the handle as it lies now.
        if (selectCurrent && !objects.isEmpty())
            view.SetToolCursor(QCursor(objects.first()->HandleCursor(drag.dragHandle)));
    } else if (drag.selectMode == ToolDrag::Move) {
        view.SetToolCursor(QCursor(Qt::SizeAllCursor));
    } else if (selectCurrent) {
        CDrawTool::OnToolMouseMove(view, flags, point);
    }
}

// Finishes the drag for the select, shape and text tools. The mode and the handle are reset even
// without a captured press, so nothing leaks into the next gesture.
void CSelectTool::OnToolButtonUp(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    ToolDrag& drag = view.Drag();
    if (drag.captured) {
        if (drag.selectMode == ToolDrag::Net) {
            // The band is taken off the view before the selection changes. The area comes from
            // lastPoint, the last position the moves saw, not from the release point.
            view.SetNetRect(std::nullopt);
            view.SelectInViewRect(FrameRect(drag.downPoint, drag.lastPoint));
        } else if (drag.selectMode == ToolDrag::Move || drag.selectMode == ToolDrag::Size) {
            ComposeAll(view);
        }
    }
    drag.selectMode = ToolDrag::None;
    drag.dragHandle = 0;
    CDrawTool::OnToolButtonUp(view, flags, point);
}

// With Shift, a double click takes the object under the pointer out of the selection and opens
// nothing. Otherwise it opens the properties, provided exactly one object is selected.
void CSelectTool::OnToolDoubleClick(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    if (flags & Qt::ShiftModifier) {
        CDrawObj* hit = view.Document().ObjectAt(view.ViewToDoc(point));
        if (hit && view.IsSelected(hit))
            view.DropFromSelection(hit);
        return;
    }
    if (view.Selection().size() == 1)
        view.ShowProperties(view.Selection().first());
}

void CSelectTool::OnToolProperties(CVellView& view)
{
    if (view.Selection().size() == 1)
        view.ShowProperties(view.Selection().first());
}

CCropTool::CCropTool() : CDrawTool(ToolCrop, QCursor(Qt::CrossCursor)) {}

// Leaves the selection alone and borrows the Size mode to mark that a crop frame is being pulled.
void CCropTool::OnToolButtonDown(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    view.Drag().selectMode = ToolDrag::Size;
    CDrawTool::OnToolButtonDown(view, flags, point);
}

void CCropTool::OnToolMouseMove(CVellView& view, Qt::KeyboardModifiers, QPoint point)
{
    ToolDrag& drag = view.Drag();
    view.SetToolCursor(Cursor());
    // Without a captured press the pointer only shows the cross; no frame is drawn.
    if (drag.captured && drag.selectMode == ToolDrag::Size)
        view.SetCropFrame(FrameRect(drag.downPoint, point));
    drag.lastPoint = point;
}

void CCropTool::OnToolButtonUp(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    ToolDrag& drag = view.Drag();
    // A click without movement crops nothing but still ends the tool below.
    if (drag.captured && drag.selectMode == ToolDrag::Size && drag.lastPoint != drag.downPoint) {
        const Rect frame = FrameRect(drag.downPoint, drag.lastPoint);
        // The frame is removed before the crop is carried out.
        view.SetCropFrame(std::nullopt);
        // FrameRect counts the far pixel, so a straight drag from (10, 10) to (10, 40) is 1 wide
        // and 31 high and is ignored.
        if (frame.width() > 1 && frame.height() > 1)
            view.CropToViewRect(frame);
    }
    view.SetCropFrame(std::nullopt);
    drag.selectMode = ToolDrag::None;
    CDrawTool::OnToolButtonUp(view, flags, point);
    // Each use of the tool does at most one crop and then returns to the select tool. This comes
    // last because it changes the current tool.
    OnToolCancel(view);
}

CRectTool::CRectTool(int toolId) : CDrawTool(toolId, QCursor(Qt::CrossCursor)) {}

// Either prepares a new shape or starts dragging what is selected. The shape itself is not created
// here but on the first real move, so a plain click adds nothing to the document.
void CRectTool::OnToolButtonDown(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    // The base call comes first because several paths below return early, and each of them needs
    // the press recorded.
    CDrawTool::OnToolButtonDown(view, flags, point);
    ToolDrag& drag = view.Drag();
    const QList<CDrawObj*>& selection = view.Selection();
    // Clears the selection as well, because OnToolMouseMove creates a shape only while nothing is
    // selected.
    const auto startShape = [&] {
        view.SelectDrawObject(nullptr, false);
        m_bCreating = true;
    };
    // With nothing selected a press starts a shape even on top of an existing object, which allows
    // drawing over pictures.
    if (selection.isEmpty())
        return startShape();
    const QPoint d = view.ViewToDoc(point);
    drag.selectMode = ToolDrag::None;
    drag.dragHandle = 0;
    if (selection.size() == 1)
        drag.dragHandle = selection.first()->TestHit(d.x(), d.y(), &view, true);
    if (selection.size() == 1 && drag.dragHandle != 0) {
        drag.selectMode = ToolDrag::Size;
    } else {
        CDrawObj* hit = view.Document().ObjectAt(d);
        if (!hit)
            return startShape();
        // An object that is not selected is drawn over, too, unless Shift or Ctrl is held; then it
        // joins the selection and the drag moves them all.
        if (!view.IsSelected(hit)) {
            if (!AddKeys(flags))
                return startShape();
            view.SelectDrawObject(hit, true);
        }
        drag.selectMode = ToolDrag::Move;
        drag.lastDocPoint = d;
    }
    ComposeWithoutSelection(view);
    m_bCreating = false;
}

// The first move away from the press creates the shape. That move and the later ones then go to
// the select tool, which treats the new shape as one being resized by its handle.
void CRectTool::OnToolMouseMove(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    ToolDrag& drag = view.Drag();
    if (m_bCreating) {
        // A move event without any distance must not create a shape; m_bCreating stays set for the
        // next one.
        if (point == drag.downPoint)
            return view.Tools().Select().OnToolMouseMove(view, flags, point);
        if (view.Selection().isEmpty()) {
            const QPoint p = view.ViewToDoc(drag.downPoint);
            const QPoint c = view.ViewToDoc(point);
            std::unique_ptr<CDrawObj> object;
            if (ToolId() == ToolLine || ToolId() == ToolArrow) {
                // The pointer gives the first corner and the press the second, so the press point
                // stays fixed while handle 1 follows the pointer.
                auto line = std::make_unique<CDrawLine>(Rect(c.x(), c.y(), p.x(), p.y()));
                line->SetArrow(ToolId() == ToolArrow);
                object = std::move(line);
            } else {
                auto shape = std::make_unique<CDrawRect>(Rect(c.x(), c.y(), p.x(), p.y()));
                // Relies on the three shape ids being consecutive: rectangle 2 gives 0, rounded
                // rectangle 3 gives 1, ellipse 4 gives 2.
                shape->m_shapeKind = ToolId() - ToolRectangle;
                object = std::move(shape);
            }
            // The document owns the object from here on; the returned pointer only serves to
            // select it.
            CDrawObj* added = view.Document().AddObject(std::move(object));
            view.SelectDrawObject(added, false);
            drag.lastDocPoint = c;
            // Sets by hand what a press on a handle would have set, so that the select tool
            // resizes the shape from this very move.
            drag.selectMode = ToolDrag::Size;
            drag.dragHandle = 1;
        }
        m_bCreating = false;
    }
    view.Tools().Select().OnToolMouseMove(view, flags, point);
}

void CRectTool::OnToolButtonUp(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    m_bCreating = false;
    ToolDrag& drag = view.Drag();
    // A click that drew nothing is replayed as a select press, so clicking an object with a shape
    // tool selects it. The select release right after completes that press.
    if (point == drag.downPoint && view.Selection().isEmpty())
        view.Tools().Select().OnToolButtonDown(view, flags, point);
    view.Tools().Select().OnToolButtonUp(view, flags, point);
}

void CRectTool::OnToolDoubleClick(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    view.Tools().Select().OnToolDoubleClick(view, flags, point);
}

CTextTool::CTextTool() : CDrawTool(ToolText, QCursor(Qt::IBeamCursor)) {}

// Tries in order: a handle of the only selected object, a selected object to move, another text to
// edit, and last a new text at the point. The first two leave the drag set up for the select tool,
// which the move and release handlers below call.
void CTextTool::OnToolButtonDown(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    CDrawTool::OnToolButtonDown(view, flags, point);
    ToolDrag& drag = view.Drag();
    const QPoint d = view.ViewToDoc(point);
    // Stays None on the paths that open the text editor, so moves before the release drag nothing.
    drag.selectMode = ToolDrag::None;
    const QList<CDrawObj*>& selection = view.Selection();
    CVellDoc& doc = view.Document();
    CDrawObj* hit = doc.ObjectAt(d);
    if (!selection.isEmpty()) {
        if (selection.size() == 1) {
            const int handle = selection.first()->TestHit(d.x(), d.y(), &view, true);
            if (handle != 0) {
                drag.dragHandle = handle;
                drag.selectMode = ToolDrag::Size;
                return ComposeWithoutSelection(view);
            }
        }
        if (hit && view.IsSelected(hit)) {
            drag.selectMode = ToolDrag::Move;
            drag.lastDocPoint = d;
            return ComposeWithoutSelection(view);
        }
    }
    // The cast gives null both for no hit and for an object that is not a text, so both go on to
    // the new text.
    if (auto* text = dynamic_cast<CDrawText*>(hit)) {
        view.SelectDrawObject(text, false);
        view.StartTextEditing(text);
        return;
    }
    // A press anywhere else (on a picture, a shape or nothing) starts a new text there.
    auto* text = static_cast<CDrawText*>(
        doc.AddObject(std::make_unique<CDrawText>(Rect(d.x(), d.y(), d.x(), d.y()))));
    // The new text begins as a rectangle without width or height at the press, and is edited at
    // once.
    view.SelectDrawObject(text, false);
    view.StartTextEditing(text);
    drag.lastDocPoint = d;
}

void CTextTool::OnToolDoubleClick(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    view.Tools().Select().OnToolDoubleClick(view, flags, point);
}

void CTextTool::OnToolButtonUp(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    view.Tools().Select().OnToolButtonUp(view, flags, point);
}

void CTextTool::OnToolMouseMove(CVellView& view, Qt::KeyboardModifiers flags, QPoint point)
{
    view.Tools().Select().OnToolMouseMove(view, flags, point);
}

// Fills every slot below ToolCount. A new ToolId needs its entry here, or Find returns null for
// it.
DrawTools::DrawTools()
{
    m_tools[ToolSelect] = std::make_unique<CSelectTool>();
    m_tools[ToolCrop] = std::make_unique<CCropTool>();
    // Depends on the five drawing ids, 2 to 6, following one another without a gap.
    for (int id = ToolRectangle; id <= ToolArrow; ++id)
        m_tools[id] = std::make_unique<CRectTool>(id);
    m_tools[ToolText] = std::make_unique<CTextTool>();
}

CDrawTool* DrawTools::Find(int toolId) const
{
    // The range test comes before the array access; 8, for example, equals ToolCount and gives
    // null.
    return toolId >= 0 && toolId < ToolCount ? m_tools[toolId].get() : nullptr;
}

CSelectTool& DrawTools::Select() const
{
    // The cast holds because the constructor puts a CSelectTool in this slot.
    return static_cast<CSelectTool&>(*m_tools[ToolSelect]);
}
