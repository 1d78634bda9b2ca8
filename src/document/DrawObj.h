#pragma once

#include "document/ObjectSprite.h"
#include "document/StyledText.h"
#include "imaging/Bitmap32.h"
#include "imaging/EffectSettings.h"
#include "imaging/Rect.h"

#include <memory>

#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPoint>
#include <QString>

class ArchiveReader;
class ArchiveWriter;
class CVellDoc;
class DocumentView;

// What every new object takes and what a selected object hands back. One record for the
// process; colour and size step are kept across runs by the frame (ObjColor, ObjSize).
// UI thread only.
struct ObjectDefaults
{
    COLORREF color = 0x0000FF;
    int sizeIndex = 2;
    int textStyleBits = FontBold;
    QString fontFamily = QStringLiteral("Arial");
    int textAlignment = 0;
};
ObjectDefaults& TheObjectDefaults();

// Size steps 0 to 4: pen width 2 * step + 2 for shapes and lines, a font size for texts.
int PenWidthForStep(int sizeIndex);
int FontSizeForStep(int sizeIndex);
int StepForFontSize(qreal pixels);
// 0x00BBGGRR -> opaque 0xFFRRGGBB.
constexpr quint32 ArgbFromColorref(COLORREF c)
{
    return 0xFF000000u | ((c & 0xFFu) << 16) | (c & 0xFF00u) | ((c >> 16) & 0xFFu);
}
// Shadow of shapes, lines and texts: black at alpha 80.
constexpr quint32 kObjectShadowArgb = 0x50000000u;
// Objects and the views share this half side of a handle square.
constexpr int kHandleHalf = 5;

// A drawing object laid over the canvas, in document coordinates. m_rect is kept as the
// user made it (not normalised); for a line, (left, top) and (right, bottom) are its
// points. Owned by the document's object list; UI thread only.
class CDrawObj
{
public:
    // Colour and size step come from the defaults.
    explicit CDrawObj(const Rect& rect);
    virtual ~CDrawObj() = default;
    CDrawObj(const CDrawObj&) = delete;
    CDrawObj& operator=(const CDrawObj&) = delete;

    // The name the archive stores and creates the object by; the four kinds are registered.
    virtual const char* ClassName() const { return "CDrawObj"; }

    virtual int HandleCount() const { return 8; }
    virtual QPoint HandlePoint(int n) const;
    Qt::CursorShape HandleCursor(int n) const;
    virtual void SetColor(COLORREF color);
    virtual void SetSize(int sizeIndex);
    // Paints in document coordinates; the caller sets transform and quality.
    virtual void Draw(QPainter& painter) const { (void)painter; }
    // State 1 or 2 paints the black handles; anything else nothing.
    void DrawHandles(QPainter& painter, int state) const;
    // Normalised.
    virtual Rect GetBounds(bool withHandles, bool withShadow) const;
    // 0 no hit; 1 inside (unselected mode) or the handle number (selected mode).
    virtual int TestHit(int x, int y, DocumentView* view, bool selected) const;
    virtual bool OverlapsRect(const Rect& rect) const;
    // Resizes by handle n to the point; square keeps both extents equal (Ctrl held).
    virtual void DragHandle(int n, int x, int y, DocumentView* view, bool square);
    // Shapes add their outline for the highlight areas; others add nothing.
    virtual bool AddOutlineToPath(QPainterPath& path) const
    {
        (void)path;
        return false;
    }
    virtual void StoreAsDefaults() const;

    // The record after the class tag; Load returns false on a damaged record.
    virtual void Store(ArchiveWriter& out) const;
    virtual bool Load(ArchiveReader& in);

    void SetPosition(const Rect& rect, DocumentView* view);
    void MoveTo(const Rect& rect, DocumentView* view) { SetPosition(rect, view); }
    Rect NormalizedRect() const;
    // Repaints the object's area in every view.
    void Invalidate();

    // The object's pixels kept for output at whole-pixel offsets, rendered again when its
    // appearance changes; null when not kept (its pixels depend on what lies beneath, or
    // it is too large to keep).
    const ObjectSprite* Sprite() const;

    Rect m_rect;
    CVellDoc* m_pDoc = nullptr;
    COLORREF m_color;
    int m_sizeIndex;

    // Everything that decides the object's pixels apart from where it lies; empty: the
    // object is never kept as a sprite.
    virtual QByteArray AppearanceKey() const;

protected:
    void MarkModified();

private:
    struct SpriteDeleter
    {
        void operator()(ObjectSprite* sprite) const;
    };
    mutable std::unique_ptr<ObjectSprite, SpriteDeleter> m_sprite;
};

// Rectangle, rounded rectangle or ellipse: an outline with a soft shadow, never filled.
class CDrawRect : public CDrawObj
{
public:
    enum Shape : int
    {
        Rectangle = 0,
        RoundRectangle = 1,
        Ellipse = 2,
    };

    explicit CDrawRect(const Rect& rect = {});

    const char* ClassName() const override { return "CDrawRect"; }
    void Draw(QPainter& painter) const override;
    Rect GetBounds(bool withHandles, bool withShadow) const override;
    bool AddOutlineToPath(QPainterPath& path) const override;
    void Store(ArchiveWriter& out) const override;
    bool Load(ArchiveReader& in) override;
    QByteArray AppearanceKey() const override;

    int m_shapeKind = Rectangle;
    int m_cornerSize = 64;
};

// The four corner arcs of a rounded rectangle, squares of side s (see the painting rule).
void AddRoundRectFigure(QPainterPath& path, qreal x, qreal y, qreal w, qreal h, int s);

// A line from (left, top) to (right, bottom); an arrow has its head at the first point.
class CDrawLine : public CDrawObj
{
public:
    explicit CDrawLine(const Rect& rect = {});

    const char* ClassName() const override { return "CDrawLine"; }
    int HandleCount() const override { return 2; }
    QPoint HandlePoint(int n) const override;
    void SetSize(int sizeIndex) override;
    void Draw(QPainter& painter) const override;
    Rect GetBounds(bool withHandles, bool withShadow) const override;
    int TestHit(int x, int y, DocumentView* view, bool selected) const override;
    bool OverlapsRect(const Rect& rect) const override;
    void DragHandle(int n, int x, int y, DocumentView* view, bool square) override;
    void Store(ArchiveWriter& out) const override;
    bool Load(ArchiveReader& in) override;
    QByteArray AppearanceKey() const override;

    // No repaint.
    void SetArrow(bool arrow) { m_bArrow = arrow; }
    // The segment widened by the pen, with the arrow head: what is painted and hit.
    QPainterPath Outline() const;

    QPen m_pen; // width 2 * step + 2; the colour is set at each paint
    bool m_bArrow = false;

private:
    // The outline of the last points, width and head: painting, bounds and hit tests ask
    // for it again and again.
    struct OutlineCache
    {
        Rect rect;
        qreal width = -1;
        bool arrow = false;
        QPainterPath path;
    };
    mutable OutlineCache m_outline;
};

// A text in one flat colour with a 1-pixel soft shadow; its rectangle follows the text.
class CDrawText : public CDrawObj
{
public:
    explicit CDrawText(const Rect& rect = {});

    const char* ClassName() const override { return "CDrawText"; }
    void SetColor(COLORREF color) override;
    void SetSize(int sizeIndex) override;
    void Draw(QPainter& painter) const override;
    Rect GetBounds(bool withHandles, bool withShadow) const override;
    void StoreAsDefaults() const override;
    void Store(ArchiveWriter& out) const override;
    bool Load(ArchiveReader& in) override;
    QByteArray AppearanceKey() const override;

    void SetText(const QString& text);
    void FitToText();
    void SetFontSize(qreal pixels);
    void SetFontFamily(const QString& family);
    void SetFontStyleBit(int bit, bool on);
    void SetAlignment(int alignment);

    QString m_text;
    TextStyle m_textStyle;

private:
    void ApplyFixedStyle();
};

// A picture object: drawn one to one from its top-left corner, never scaled.
class CDrawImage : public CDrawObj
{
public:
    // No picture, opacity 100 (reading an archive).
    CDrawImage();
    // Takes the picture; an empty rectangle gets the picture's size.
    CDrawImage(const Rect& rect, QImage picture, int opacity);
    // A Format32 bitmap whose colours are already premultiplied (a rendered cursor).
    CDrawImage(const Rect& rect, const Bitmap32& premultiplied);

    const char* ClassName() const override { return "CDrawImage"; }
    void Draw(QPainter& painter) const override;
    void Store(ArchiveWriter& out) const override;
    bool Load(ArchiveReader& in) override;
    QByteArray AppearanceKey() const override;

    QImage m_pPicture; // null = none; drawn with an orange placeholder
    int m_opacity = 100;
};
