#pragma once

#include <QList>

class CDrawObj;

// Repaint hints that the document hands to its views.
enum ViewHint : int
{
    HintRebuild = 0,     // the canvas changed: rebuild and repaint everything
    HintObject = 1,      // repaint one object's area
    HintList = 2,        // repaint each object of a list (none: the selection)
    HintListRemoved = 3, // repaint each and drop it from the selection
};

// A view attached to the document. The document does not own it; the view detaches
// itself before it is destroyed. UI thread only.
class DocumentView
{
public:
    virtual ~DocumentView() = default;

    virtual void OnUpdate(DocumentView* sender, int hint, CDrawObj* object,
                          const QList<CDrawObj*>* objects) = 0;

    virtual bool IsActiveView() const = 0;
    virtual bool IsSelected(const CDrawObj* object) const = 0;
    // Drops the object from the selection; the object is about to be destroyed.
    virtual void Deselect(CDrawObj* object) = 0;
    // Repaints the selected objects and empties the selection.
    virtual void ClearSelection() = 0;
    virtual void HidePropertyWindow() = 0;
    // Repaints an object's area directly (objects moved by the view itself).
    virtual void InvalidateObject(CDrawObj* object) = 0;
    // The document was emptied (a new snapshot, a file opened, the image cleared).
    virtual void OnContentsCleared() {}
};
