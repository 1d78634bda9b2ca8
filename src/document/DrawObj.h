#pragma once

#include "imaging/Bitmap32.h"
#include "imaging/EffectSettings.h"
#include "imaging/Rect.h"

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPoint>

class CVellDoc;
class DocumentView;

// A drawing object laid over the canvas, in document coordinates. m_rect is kept as the
// user made it (not normalised); for a line, (left, top) and (right, bottom) are its
// points. Owned by the document's object list; UI thread only.
class CDrawObj
{
public:
    explicit CDrawObj(const Rect& rect, COLORREF color = 0x0000FF, int sizeIndex = 2);
    virtual ~CDrawObj() = default;
    CDrawObj(const CDrawObj&) = delete;
    CDrawObj& operator=(const CDrawObj&) = delete;

    virtual int HandleCount() const { return 8; }
    virtual QPoint HandlePoint(int n) const;
    virtual void SetColor(COLORREF color);
    virtual void SetSize(int sizeIndex);
    // Paints in document coordinates; the caller sets transform and quality.
    virtual void Draw(QPainter& painter) const { (void)painter; }
    // State 1 or 2 paints the black handles; anything else nothing.
    virtual void DrawHandles(QPainter& painter, int state) const;
    virtual Rect GetBounds(bool withHandles, bool withShadow) const;
    // 0 no hit; 1 inside (unselected mode) or the handle number (selected mode).
    virtual int TestHit(int x, int y, DocumentView* view, bool selected) const;
    virtual bool OverlapsRect(const Rect& rect) const;
    // Shapes add their outline for the highlight areas; others add nothing.
    virtual bool AddOutlineToPath(QPainterPath& path) const
    {
        (void)path;
        return false;
    }

    void SetPosition(const Rect& rect, DocumentView* view);
    Rect NormalizedRect() const;
    // Repaints the object's area in every view.
    void Invalidate();

    Rect m_rect;
    CVellDoc* m_pDoc = nullptr;
    COLORREF m_color;
    int m_sizeIndex;
};

// A picture object: drawn one to one from its top-left corner, never scaled.
class CDrawImage : public CDrawObj
{
public:
    // Takes the picture; an empty rectangle gets the picture's size.
    CDrawImage(const Rect& rect, QImage picture, int opacity);
    // A Format32 bitmap whose colours are already premultiplied (a rendered cursor).
    CDrawImage(const Rect& rect, const Bitmap32& premultiplied);

    void Draw(QPainter& painter) const override;

    QImage m_pPicture; // null = none; drawn with an orange placeholder
    int m_opacity = 100;
};
