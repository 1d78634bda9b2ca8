/*
 * Holds the behaviour of the annotation objects: geometry, hit testing, dragging, drawing and
 * archiving. The base class keeps a rectangle whose edges may be swapped, a colour and a size
 * step; the derived classes add their own state and override what depends on it. Sprite renders
 * Draw once and reuses the result while AppearanceKey stays equal, so whatever Draw depends on
 * besides position belongs in that key, and what it paints must fit GetBounds plus a small margin.
 * Each Load reads exactly what its Store wrote, base fields first.
 */
#include "document/DrawObj.h"

#include "document/DocumentView.h"
#include "document/ObjArchive.h"
#include "document/VellDoc.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <QBuffer>
#include <QPainterPathStroker>

namespace {

// Stored coordinates beyond this are refused when read: no picture is that large, and
// differences of larger values would overflow.
constexpr int kMaxCoordinate = 1 << 24;
constexpr int kMaxCornerSize = 1 << 24;
constexpr int kSteps = 5;
constexpr int kFontSizes[kSteps] = {24, 32, 48, 96, 182};
constexpr qreal kMinFontSize = 10;
constexpr qreal kMaxFontSize = 1000;
// GDI-style geometry puts pixel centres on integer coordinates; QPainter puts them on
// half-integers. Strokes that the rules place in the former model shift by this.
constexpr qreal kPixelCentre = 0.5;
// Arrow head height and base width, in pen widths.
constexpr qreal kArrowLength = 4;
constexpr qreal kArrowWidth = 4;
// A line is hit within this many pen widths around its outline.
constexpr qreal kHitPenWidths = 4;

int ClampStep(int step)
{
    return std::clamp(step, 0, kSteps - 1);
}

// Rounds outwards so that partly covered pixels count: 1.2 to 3.4 becomes 1 to 4.
Rect IntegerBounds(const QRectF& r)
{
    return {int(std::floor(r.left())), int(std::floor(r.top())), int(std::ceil(r.right())),
            int(std::ceil(r.bottom()))};
}

Rect Inflated(const Rect& r, int d)
{
    return {r.left - d, r.top - d, r.right + d, r.bottom + d};
}

// Shared edges count as touching, so 0 to 10 meets 10 to 20, and a rectangle without area can
// still match.
bool Touches(const Rect& a, const Rect& b)
{
    return a.right >= b.left && b.right >= a.left && a.bottom >= b.top && b.bottom >= a.top;
}

Rect Normalized(const Rect& r)
{
    return {std::min(r.left, r.right), std::min(r.top, r.bottom), std::max(r.left, r.right),
            std::max(r.top, r.bottom)};
}

int StyleBitsOfFont(const TextStyle& style)
{
    if (!style.font)
        return 0;
    const QFont& f = *style.font;
    return (f.bold() ? FontBold : 0) | (f.italic() ? FontItalic : 0) |
           (f.underline() ? FontUnderline : 0) | (f.strikeOut() ? FontStrikeout : 0);
}

QPen ShapePen(quint32 argb, int width)
{
    QPen pen(QColor::fromRgba(argb), width);
    pen.setJoinStyle(Qt::MiterJoin);
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// Appends a value's bytes to an appearance key.
template <typename T> void Put(QByteArray& key, const T& value)
{
    // Copies the value as it lies in memory, which suits comparison within one run but not
    // storage. Equal values must have equal bytes, so types with padding do not belong here.
    key.append(reinterpret_cast<const char*>(&value), sizeof value);
}

void Put(QByteArray& key, const QString& text)
{
    // The length goes first so that neighbouring texts cannot run together: "ab" then "c" differs
    // from "a" then "bc".
    Put(key, text.size());
    key.append(reinterpret_cast<const char*>(text.utf16()), text.size() * 2);
}

// Sprites are rendered in a margin around the bounds that antialiasing may reach.
constexpr int kSpriteMargin = 2;
// A sprite's rendering is at most this large while it is made...
constexpr std::int64_t kMaxSpriteRenderPixels = 16 << 20;
// ... and all the kept sprites together hold at most this much; beyond, objects are drawn
// each time.
constexpr std::size_t kSpriteBudgetBytes = std::size_t(256) << 20;
// Total of bytes() over the kept sprites: Sprite adds, SpriteDeleter subtracts.
std::size_t g_spriteBytes = 0; // UI thread only, like the objects

// A square's extents along one axis: |d| with the sign of reference (positive when
// reference > 0).
int SignedLike(int magnitude, int reference)
{
    // A reference of zero counts as negative: a magnitude of 5 then gives -5.
    return reference > 0 ? std::abs(magnitude) : -std::abs(magnitude);
}

} // namespace

ObjectDefaults& TheObjectDefaults()
{
    static ObjectDefaults defaults;
    return defaults;
}

int PenWidthForStep(int sizeIndex)
{
    // Steps 0 to 4 give 2, 4, 6, 8 and 10; the widths stay even.
    return 2 * ClampStep(sizeIndex) + 2;
}

int FontSizeForStep(int sizeIndex)
{
    return kFontSizes[ClampStep(sizeIndex)];
}

// Picks the first step whose size is not below the given one: 40 gives step 2, whose size is 48.
// Anything above 96 gives the last step.
int StepForFontSize(qreal pixels)
{
    for (int step = 0; step < kSteps - 1; ++step)
        if (pixels <= kFontSizes[step])
            return step;
    return kSteps - 1;
}

// --- CDrawObj -------------------------------------------------------------------------

CDrawObj::CDrawObj(const Rect& rect)
    : m_rect(rect), m_color(TheObjectDefaults().color), m_sizeIndex(TheObjectDefaults().sizeIndex)
{
}

Rect CDrawObj::NormalizedRect() const
{
    return Normalized(m_rect);
}

// Handles run clockwise from 1 at the left-top corner to 8 in the middle of the left edge. They
// follow the raw m_rect, so a handle keeps its number when a drag has carried it past the opposite
// side.
QPoint CDrawObj::HandlePoint(int n) const
{
    const int l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    // Halving the difference rounds towards l whichever side r lies on: l = 5 and r = 2 give 4.
    const int cx = (r - l) / 2 + l;
    const int cy = (b - t) / 2 + t;
    switch (n) {
    case 2:
        return {cx, t};
    case 3:
        return {r, t};
    case 4:
        return {r, cy};
    case 5:
        return {r, b};
    case 6:
        return {cx, b};
    case 7:
        return {l, b};
    case 8:
        return {l, cy};
    default:
        return {l, t};
    }
}

// Once one axis is flipped, handle 1 shows at the top right or bottom left, and the two diagonals
// trade places. A rectangle without width or height counts as flipped.
Qt::CursorShape CDrawObj::HandleCursor(int n) const
{
    const Rect& r = m_rect;
    const bool sameOrientation =
        (r.left < r.right && r.top < r.bottom) || (r.right < r.left && r.bottom < r.top);
    // A: the NW-SE arrow when both axes run the same way; B the other diagonal.
    const Qt::CursorShape a = sameOrientation ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor;
    const Qt::CursorShape b = sameOrientation ? Qt::SizeBDiagCursor : Qt::SizeFDiagCursor;
    switch (n) {
    case 2:
    case 6:
        return Qt::SizeVerCursor;
    case 4:
    case 8:
        return Qt::SizeHorCursor;
    case 3:
    case 7:
        return b;
    default:
        return a;
    }
}

// Objects not attached to a document have nobody to tell, so setters can be used on them freely.
void CDrawObj::Invalidate()
{
    if (m_pDoc)
        m_pDoc->NotifyViews(nullptr, HintObject, this);
}

void CDrawObj::MarkModified()
{
    if (m_pDoc)
        m_pDoc->SetModified(true);
}

void CDrawObj::SetColor(COLORREF color)
{
    m_color = color;
    Invalidate();
    MarkModified();
}

void CDrawObj::SetSize(int sizeIndex)
{
    m_sizeIndex = ClampStep(sizeIndex);
    Invalidate();
    MarkModified();
    // The pen width follows the step and enters the bounds of some objects, so the output extent
    // may have changed.
    if (m_pDoc)
        m_pDoc->ShowImageSize();
}

// The position is left out on purpose: an object that is only moved keeps its sprite. An override
// that returns an empty key opts out of sprites.
QByteArray CDrawObj::AppearanceKey() const
{
    QByteArray key(ClassName());
    // Signed extents: a line's direction decides where its head is.
    Put(key, m_rect.right - m_rect.left);
    Put(key, m_rect.bottom - m_rect.top);
    Put(key, m_color);
    Put(key, m_sizeIndex);
    return key;
}

// Runs whenever a kept sprite is dropped. The size is taken off before the delete and must equal
// what Sprite added, or the budget drifts.
void CDrawObj::SpriteDeleter::operator()(ObjectSprite* sprite) const
{
    g_spriteBytes -= sprite->bytes();
    delete sprite;
}

// Returns the kept rendering, a new one if the look has changed, or null when the object has to be
// drawn directly. The object owns the result; it lasts until the next call that finds another
// look, or until the object goes.
const ObjectSprite* CDrawObj::Sprite() const
{
    QByteArray key = AppearanceKey();
    if (key.isEmpty())
        return nullptr;
    if (m_sprite && m_sprite->key == key)
        return m_sprite.get();
    // The stale sprite goes first, so that its bytes no longer count when the new one is weighed
    // against the budget.
    m_sprite.reset();
    const Rect n = NormalizedRect();
    const Rect box = Inflated(GetBounds(false, true), kSpriteMargin);
    // Multiplied in 64 bits, since stored coordinates may reach 2^24 and the product of two such
    // sides would overflow an int.
    if (box.isEmpty() || std::int64_t(box.width()) * box.height() > kMaxSpriteRenderPixels)
        return nullptr;
    QImage rendering(box.width(), box.height(), QImage::Format_ARGB32_Premultiplied);
    if (rendering.isNull())
        return nullptr;
    rendering.fill(0);
    {
        QPainter painter(&rendering);
        painter.translate(-box.left, -box.top);
        painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                               QPainter::TextAntialiasing);
        Draw(painter);
    }
    auto sprite = std::make_unique<ObjectSprite>();
    CollectSpans(*sprite, rendering);
    // Relative to the normalised corner, so drawing adds the object's current position. A
    // rectangle with pen width 2 has bounds 1 pixel out, and the margin adds 2, so the offset is
    // -3 on each axis.
    sprite->offset = QPoint(box.left - n.left, box.top - n.top);
    sprite->key = std::move(key);
    // This local pointer has the ordinary deleter: dropping a sprite here leaves the total alone,
    // as it was not counted yet.
    if (g_spriteBytes + sprite->bytes() > kSpriteBudgetBytes)
        return nullptr;
    g_spriteBytes += sprite->bytes();
    // From here on SpriteDeleter is in charge, which is why the bytes were added just before.
    m_sprite.reset(sprite.release());
    return m_sprite.get();
}

void CDrawObj::DrawHandles(QPainter& painter, int state) const
{
    if (state != 1 && state != 2)
        return;
    for (int n = 1; n <= HandleCount(); ++n) {
        const QPoint p = HandlePoint(n);
        painter.fillRect(
            QRect(p.x() - kHandleHalf, p.y() - kHandleHalf, 2 * kHandleHalf, 2 * kHandleHalf),
            QColor::fromRgba(0xFF000000u));
    }
}

// The shadow flag has no effect here; objects that draw a shadow override this.
Rect CDrawObj::GetBounds(bool withHandles, bool) const
{
    const Rect r = NormalizedRect();
    return withHandles ? Inflated(r, kHandleHalf) : r;
}

// The meaning of the result depends on selected: for a selected object it is the handle number, or
// 0 even when the point is inside the body; otherwise it is 1 for a hit and 0 for none. Where the
// handles of a small object overlap, the lowest number wins.
int CDrawObj::TestHit(int x, int y, DocumentView*, bool selected) const
{
    if (selected) {
        for (int n = 1; n <= HandleCount(); ++n) {
            const QPoint p = HandlePoint(n);
            if (p.x() - kHandleHalf <= x && x < p.x() + kHandleHalf && p.y() - kHandleHalf <= y &&
                y < p.y() + kHandleHalf)
                return n;
        }
        return 0;
    }
    return GetBounds(false, false).contains(x, y) ? 1 : 0;
}

bool CDrawObj::OverlapsRect(const Rect& q) const
{
    return Touches(NormalizedRect(), Normalized(q));
}

// Moves the edges that belong to handle n and leaves the opposite ones as the anchor. The result
// is not normalised, so dragging past the anchor flips the rectangle and the same handle stays
// under the pointer. With square, both sides get the same length.
void CDrawObj::DragHandle(int n, int x, int y, DocumentView* view, bool square)
{
    int l = m_rect.left, t = m_rect.top, r = m_rect.right, b = m_rect.bottom;
    if (!square) {
        switch (n) {
        case 2:
            t = y;
            break;
        case 3:
            r = x;
            t = y;
            break;
        case 4:
            r = x;
            break;
        case 5:
            r = x;
            b = y;
            break;
        case 6:
            b = y;
            break;
        case 7:
            l = x;
            b = y;
            break;
        case 8:
            l = x;
            break;
        default:
            l = x;
            t = y;
            break;
        }
        SetPosition({l, t, r, b}, view);
        return;
    }
    // The larger of the two changes wins; each edge keeps its direction.
    const auto squared = [](int dx, int dy, int& outX, int& outY) {
        // With the anchor at 10,10 and handle 5 dragged to 50,30 the changes are 40 and 20; both
        // become 40, so the corner lands at 50,50. Equal changes take the second branch with the
        // same lengths.
        if (std::abs(dy) < std::abs(dx)) {
            outX = dx;
            outY = SignedLike(dx, dy);
        } else {
            outY = dy;
            outX = SignedLike(dy, dx);
        }
    };
    int dx = 0, dy = 0;
    switch (n) {
    case 2: {
        t = y;
        // The top handle sets the height; the right edge stays and the left one moves, on the side
        // where it already lies. With r = 100, l = 60, b = 80 and y = 50 the side is 30 and l
        // becomes 70.
        const int e = std::abs(b - y);
        l = r <= l ? r + e : r - e;
        break;
    }
    case 3:
        // Each difference is taken away from the fixed corner, here left and bottom, so it is
        // positive while the edges are in their normal order. The same holds for the other corner
        // handles.
        squared(x - l, b - y, dx, dy);
        r = l + dx;
        t = b - dy;
        break;
    case 4: {
        r = x;
        // The width now sets the height: the bottom edge stays and the top one moves.
        const int e = std::abs(x - l);
        t = b <= t ? b + e : b - e;
        break;
    }
    case 5:
        squared(x - l, y - t, dx, dy);
        r = l + dx;
        b = t + dy;
        break;
    case 6: {
        b = y;
        // Here the left edge is the fixed one and the right edge follows, the reverse of the top
        // handle.
        const int e = std::abs(y - t);
        r = r <= l ? l - e : l + e;
        break;
    }
    case 7:
        squared(r - x, y - t, dx, dy);
        l = r - dx;
        b = t + dy;
        break;
    case 8: {
        l = x;
        const int e = std::abs(r - x);
        t = b <= t ? b + e : b - e;
        break;
    }
    default:
        squared(r - x, b - y, dx, dy);
        l = r - dx;
        t = b - dy;
        break;
    }
    SetPosition({l, t, r, b}, view);
}

void CDrawObj::StoreAsDefaults() const
{
    TheObjectDefaults().color = m_color;
    TheObjectDefaults().sizeIndex = m_sizeIndex;
}

// Repaints the area before and after the change, since the old place has to be cleared as well.
// Given a view, the repaint goes straight to it, otherwise through the document. The document is
// not marked modified, which is left to the caller.
void CDrawObj::SetPosition(const Rect& rect, DocumentView* view)
{
    if (rect == m_rect)
        return;
    if (view)
        view->InvalidateObject(this);
    else
        Invalidate();
    m_rect = rect;
    if (view)
        view->InvalidateObject(this);
    else
        Invalidate();
}

// The order and widths written here are the archive format, so a change must be matched in Load.
// The rectangle goes out unnormalised because a line's direction is held in it.
void CDrawObj::Store(ArchiveWriter& out) const
{
    out.WriteI32(m_rect.left);
    out.WriteI32(m_rect.top);
    out.WriteI32(m_rect.right);
    out.WriteI32(m_rect.bottom);
    out.WriteU32(m_color);
    out.WriteI32(m_sizeIndex);
}

// Reads all values before judging them and assigns only when each has passed, so a refused record
// leaves these fields as they were.
bool CDrawObj::Load(ArchiveReader& in)
{
    Rect r;
    r.left = in.ReadI32();
    r.top = in.ReadI32();
    r.right = in.ReadI32();
    r.bottom = in.ReadI32();
    const COLORREF color = in.ReadU32();
    const int step = in.ReadI32();
    if (!in.ok())
        return false;
    // Within this range the difference of two coordinates is at most 2^25, which leaves int
    // arithmetic ample room.
    for (int v : {r.left, r.top, r.right, r.bottom})
        if (v < -kMaxCoordinate || v > kMaxCoordinate)
            return false;
    if (step < 0 || step >= kSteps)
        return false;
    m_rect = r;
    m_color = color;
    m_sizeIndex = step;
    return true;
}

// --- CDrawRect ------------------------------------------------------------------------

CDrawRect::CDrawRect(const Rect& rect) : CDrawObj(rect) {}

// Replaces the content of path rather than appending to it, so callers pass a fresh path. The
// value s is the side of the square that holds a corner's ellipse, so the corner radius is half of
// it.
void AddRoundRectFigure(QPainterPath& path, qreal x, qreal y, qreal w, qreal h, int s)
{
    path = QPainterPath();
    s = int(std::min<qreal>({qreal(s), w, h}));
    // A side of exactly 20 draws its last three corners one larger, their far edges kept.
    const qreal far = s == 20 ? s + 1 : s;
    // With w = 100 and s = 20, the right-hand arcs start at x + 99 - 21 = x + 78 and are 21 wide,
    // ending at x + 99. With s = 18 they start at x + 81 and end at x + 99 too.
    const qreal fw = s == 20 ? w - 1 : w;
    const qreal fh = s == 20 ? h - 1 : h;
    if (s <= 0) {
        // Corners without arcs: the same far edges as with them.
        path.addPolygon(QPolygonF({QPointF(x, y), QPointF(x + fw - 1, y),
                                   QPointF(x + fw - 1, y + fh - 1), QPointF(x, y + fh - 1)}));
        path.closeSubpath();
        return;
    }
    const QRectF first(x, y, s, s);
    const QRectF second(x + fw - s - 1, y, far, far);
    const QRectF third(x + fw - s - 1, y + fh - s - 1, far, far);
    const QRectF fourth(x, y + fh - s - 1, far, far);
    // Clockwise on screen from the left of the top-left corner.
    path.arcMoveTo(first, 180);
    // Qt counts angles anticlockwise, so a negative sweep runs clockwise on screen. No explicit
    // lines are needed for the sides: arcTo joins the current point to the start of the next arc.
    path.arcTo(first, 180, -90);
    path.arcTo(second, 90, -90);
    path.arcTo(third, 0, -90);
    path.arcTo(fourth, -90, -90);
    path.closeSubpath();
}

// Half the pen lies outside the rectangle, 1 pixel for width 2 and 5 for width 10. Handles reach
// out from the same edge, so the larger of the two counts, not their sum. The extra 2 at the right
// and bottom is the shadow's shift of 1.5 plus the half pixel.
Rect CDrawRect::GetBounds(bool withHandles, bool withShadow) const
{
    int d = (PenWidthForStep(m_sizeIndex) + 1) / 2;
    if (withHandles)
        d = std::max(d, kHandleHalf);
    Rect r = Inflated(NormalizedRect(), d);
    if (withShadow) {
        r.right += 2;
        r.bottom += 2;
    }
    return r;
}

void CDrawRect::Draw(QPainter& painter) const
{
    const int w = PenWidthForStep(m_sizeIndex);
    const Rect n = NormalizedRect();
    const qreal x = n.left, y = n.top;
    // At least one pixel each way, so that a flat rectangle can still be seen.
    const qreal W = std::max(n.width(), 1), H = std::max(n.height(), 1);
    const QPen shadow = ShapePen(kObjectShadowArgb, w);
    const QPen main = ShapePen(ArgbFromColorref(m_color), w);
    // The shadow is offset by 1.5 with centred pixels; the outline sits on pixel edges.
    const qreal sx = x + 1.5 + kPixelCentre, sy = y + 1.5 + kPixelCentre;
    painter.save();
    painter.setBrush(Qt::NoBrush);
    switch (m_shapeKind) {
    case RoundRectangle: {
        // No corner square is larger than half a side: a 100 by 30 shape with m_cornerSize 40 gets
        // 15.
        const int s = std::min({m_cornerSize, int(W) / 2, int(H) / 2});
        QPainterPath figure;
        AddRoundRectFigure(figure, sx, sy, W, H, s);
        painter.setPen(shadow);
        painter.drawPath(figure);
        painter.setPen(main);
        // The figure was built at the shadow's place, so the main outline is the same path moved
        // back by 2 pixels.
        painter.drawPath(figure.translated(x - sx, y - sy));
        break;
    }
    case Ellipse:
        painter.setPen(shadow);
        painter.drawEllipse(QRectF(sx, sy, W, H));
        painter.setPen(main);
        // The ellipse takes the half-pixel shift for its main stroke as well, unlike the other two
        // shapes.
        painter.drawEllipse(QRectF(x + kPixelCentre, y + kPixelCentre, W, H));
        break;
    default:
        painter.setPen(shadow);
        painter.drawRect(QRectF(sx, sy, W, H));
        painter.setPen(main);
        painter.drawRect(QRectF(x, y, W, H));
        break;
    }
    painter.restore();
}

// Gives the plain area of the shape without pen width or shadow, for BuildHighlightPath to join
// with the others. The result says that something was added.
bool CDrawRect::AddOutlineToPath(QPainterPath& path) const
{
    const Rect n = NormalizedRect();
    const int W = n.width(), H = n.height();
    switch (m_shapeKind) {
    case RoundRectangle: {
        QPainterPath figure;
        AddRoundRectFigure(figure, n.left, n.top, W, H, std::min({m_cornerSize, W / 2, H / 2}));
        path.addPath(figure);
        break;
    }
    case Ellipse:
        path.addEllipse(QRectF(n.left, n.top, W, H));
        break;
    default:
        path.addRect(QRectF(n.left, n.top, W, H));
        break;
    }
    return true;
}

QByteArray CDrawRect::AppearanceKey() const
{
    QByteArray key = CDrawObj::AppearanceKey();
    Put(key, m_shapeKind);
    Put(key, m_cornerSize);
    return key;
}

void CDrawRect::Store(ArchiveWriter& out) const
{
    CDrawObj::Store(out);
    out.WriteU16(std::uint16_t(m_shapeKind));
    out.WriteI32(m_cornerSize);
}

bool CDrawRect::Load(ArchiveReader& in)
{
    if (!CDrawObj::Load(in))
        return false;
    const int kind = in.ReadU16();
    const int corner = in.ReadI32();
    // The kind is read unsigned, so only its upper end needs a check, with Ellipse as the highest
    // value accepted.
    if (!in.ok() || kind > Ellipse || corner < 0 || corner > kMaxCornerSize)
        return false;
    m_shapeKind = kind;
    m_cornerSize = corner;
    return true;
}

// --- CDrawLine ------------------------------------------------------------------------

CDrawLine::CDrawLine(const Rect& rect) : CDrawObj(rect), m_pen(ShapePen(0xFF000000u, 2))
{
    m_pen.setWidth(PenWidthForStep(m_sizeIndex));
}

// A line has its first point at handle 1 and its other end at handle 2, which is the base class's
// handle 5, the right-bottom corner. DragHandle makes the same translation, and the two must
// agree.
QPoint CDrawLine::HandlePoint(int n) const
{
    return CDrawObj::HandlePoint(n == 2 ? 5 : n);
}

void CDrawLine::SetSize(int sizeIndex)
{
    CDrawObj::SetSize(sizeIndex);
    m_pen.setWidth(PenWidthForStep(m_sizeIndex));
}

// Returns the area the line fills, shaft and head together, and is the common basis for drawing,
// bounds and hit tests. The path is kept until the rectangle, pen width or arrow flag differs from
// those it was built for; a new input to the shape must join that comparison.
QPainterPath CDrawLine::Outline() const
{
    if (m_outline.rect == m_rect && m_outline.width == m_pen.widthF() &&
        m_outline.arrow == m_bArrow)
        return m_outline.path;
    m_outline.rect = m_rect;
    m_outline.width = m_pen.widthF();
    m_outline.arrow = m_bArrow;
    QPainterPath& outline = m_outline.path;
    outline = QPainterPath();
    outline.setFillRule(Qt::WindingFill);
    const QPointF p1(m_rect.left, m_rect.top);
    const QPointF p2(m_rect.right, m_rect.bottom);
    const QPointF d = p1 - p2;
    const qreal length = std::hypot(d.x(), d.y());
    // Without a direction there is no unit vector. The empty path is kept too, and callers test
    // for it.
    if (length == 0)
        return outline;
    const qreal w = m_pen.widthF();
    QPointF strokeEnd = p1;
    if (m_bArrow) {
        // A filled head with its tip on the first point; the stroke ends at its base.
        const QPointF u = d / length;
        const QPointF across(-u.y(), u.x());
        const qreal headLength = kArrowLength * w;
        // With pen width 2, a tip at 0,0 and the far end at 100,0, the vector u is -1,0, the base
        // lies at 8,0 and its corners at 8,4 and 8,-4.
        const QPointF base = p1 - u * headLength;
        QPolygonF head;
        head << p1 << base + across * (kArrowWidth * w / 2) << base - across * (kArrowWidth * w / 2)
             << p1;
        outline.addPolygon(head);
        outline.closeSubpath();
        // The shaft stops at the base so that it does not blunt the tip. A line no longer than its
        // head gets no shaft, and the head keeps its full size.
        strokeEnd = length > headLength ? base : p2;
    }
    if (strokeEnd != p2) {
        QPainterPath segment(p2);
        segment.lineTo(strokeEnd);
        QPainterPathStroker stroker;
        stroker.setWidth(w);
        stroker.setCapStyle(Qt::FlatCap);
        stroker.setJoinStyle(Qt::MiterJoin);
        outline.addPath(stroker.createStroke(segment));
    }
    return outline;
}

void CDrawLine::Draw(QPainter& painter) const
{
    const QPainterPath outline = Outline();
    if (outline.isEmpty())
        return;
    // The same outline filled twice: the shadow one unit down and right, both with the
    // pixel centres of the rule.
    painter.fillPath(outline.translated(1 + kPixelCentre, 1 + kPixelCentre),
                     QColor::fromRgba(kObjectShadowArgb));
    painter.fillPath(outline.translated(kPixelCentre, kPixelCentre),
                     QColor::fromRgba(ArgbFromColorref(m_color)));
}

Rect CDrawLine::GetBounds(bool withHandles, bool withShadow) const
{
    // A line of no length has an empty path, so its bounds collapse to the first point before
    // handles and shadow are added.
    const QPainterPath outline = Outline();
    Rect r = outline.isEmpty() ? Rect(m_rect.left, m_rect.top, m_rect.left, m_rect.top)
                               : IntegerBounds(outline.boundingRect());
    if (withHandles)
        r = Inflated(r, kHandleHalf);
    if (withShadow) {
        r.right += 1;
        r.bottom += 1;
    }
    return r;
}

int CDrawLine::TestHit(int x, int y, DocumentView* view, bool selected) const
{
    if (selected)
        return CDrawObj::TestHit(x, y, view, selected);
    // A line of no length has no outline to test, so only its exact point counts.
    if (m_rect.left == m_rect.right && m_rect.top == m_rect.bottom)
        return x == m_rect.left && y == m_rect.top ? 1 : 0;
    const QPainterPath outline = Outline();
    // Paths are built only for points near the line.
    if (!IntegerBounds(outline.boundingRect()).contains(x, y))
        return 0;
    QPainterPathStroker stroker;
    stroker.setWidth(kHitPenWidths * m_pen.widthF());
    QPainterPath zone = stroker.createStroke(outline);
    // The stroke covers a band along the outline's edge; adding the outline itself fills any
    // interior the band leaves open.
    zone.addPath(outline);
    zone.setFillRule(Qt::WindingFill);
    return zone.contains(QPointF(x, y)) ? 1 : 0;
}

bool CDrawLine::OverlapsRect(const Rect& rect) const
{
    const Rect q = Normalized(rect);
    const QPainterPath outline = Outline();
    // An empty outline would match nothing, so a line of no length is compared by its rectangle.
    if (outline.isEmpty())
        return CDrawObj::OverlapsRect(rect);
    // The cheap test on bounds comes first, as stroking a path costs far more.
    if (!Touches(IntegerBounds(outline.boundingRect()), q))
        return false;
    QPainterPathStroker stroker;
    stroker.setWidth(kHitPenWidths * m_pen.widthF());
    QPainterPath zone = stroker.createStroke(outline);
    zone.addPath(outline);
    zone.setFillRule(Qt::WindingFill);
    // A rectangle without area still counts by the pixels on its edge.
    const QRectF area(q.left, q.top, std::max(q.width(), 1), std::max(q.height(), 1));
    return zone.intersects(area);
}

// With square, both extents become equal in length, which holds the line to a 45 degree slope.
void CDrawLine::DragHandle(int n, int x, int y, DocumentView* view, bool square)
{
    CDrawObj::DragHandle(n == 2 ? 5 : n, x, y, view, square);
}

QByteArray CDrawLine::AppearanceKey() const
{
    QByteArray key = CDrawObj::AppearanceKey();
    Put(key, m_bArrow);
    Put(key, m_pen.widthF());
    return key;
}

void CDrawLine::Store(ArchiveWriter& out) const
{
    CDrawObj::Store(out);
    out.WriteU32(m_bArrow ? 1 : 0);
}

bool CDrawLine::Load(ArchiveReader& in)
{
    if (!CDrawObj::Load(in))
        return false;
    const std::uint32_t arrow = in.ReadU32();
    if (!in.ok())
        return false;
    // Any nonzero value counts as an arrow. The pen width is not stored, so it has to be derived
    // again from the step that the base class has just read.
    SetArrow(arrow != 0);
    m_pen.setWidth(PenWidthForStep(m_sizeIndex));
    return true;
}

// --- CDrawText ------------------------------------------------------------------------

CDrawText::CDrawText(const Rect& rect) : CDrawObj(rect)
{
    // The style must be complete before FitToText, which measures with it. Colour and step already
    // come from the base constructor.
    const ObjectDefaults& defaults = TheObjectDefaults();
    SetStyleFontByName(m_textStyle, defaults.fontFamily, FontSizeForStep(m_sizeIndex),
                       defaults.textStyleBits);
    SetFormat(m_textStyle, defaults.textAlignment, 0);
    ApplyFixedStyle();
    FitToText();
}

// Sets the parts of the style that are the same for all texts, or follow from m_color. None of
// them is archived, so Load calls this again once the base class has read the colour. Equal top
// and bottom colours give an even fill.
void CDrawText::ApplyFixedStyle()
{
    m_textStyle.topColor = m_textStyle.bottomColor = ArgbFromColorref(m_color);
    m_textStyle.outlineColor = 0xDC000000u;
    m_textStyle.outlineWidth = 0;
    m_textStyle.shadowColor = kObjectShadowArgb;
    m_textStyle.shadowOffset = 1;
    m_textStyle.lineAlignment = 0;
}

void CDrawText::SetColor(COLORREF color)
{
    // The style carries its own copy of the colour, which has to change before the base call asks
    // for a repaint.
    m_textStyle.topColor = m_textStyle.bottomColor = ArgbFromColorref(color);
    CDrawObj::SetColor(color);
}

void CDrawText::SetSize(int sizeIndex)
{
    // A text's size is its font: the document is not marked modified.
    SetFontSize(FontSizeForStep(sizeIndex));
}

// The first Invalidate covers the old text's area and the second the new one, since the size may
// change in between.
void CDrawText::SetText(const QString& text)
{
    Invalidate();
    m_text = text;
    FitToText();
    Invalidate();
}

// Fits the rectangle to the measured text, keeping the top-left corner, so text grows to the right
// and downwards. The added blank means that even an empty text is measured with one character.
// When measuring fails, the rectangle stays as it is.
void CDrawText::FitToText()
{
    float mw = 0, mh = 0;
    if (!MeasureStyledText(m_textStyle, nullptr, m_text + QLatin1Char(' '), mw, mh))
        return;
    m_rect = NormalizedRect();
    bool changed = false;
    // One is added before the fraction is cut, so the box is always a little larger than the text:
    // 99.5 gives 100, and exactly 100 gives 101.
    if (m_rect.width() != int(mw + 1)) {
        m_rect.right = m_rect.left + int(mw + 1);
        changed = true;
    }
    if (m_rect.height() != int(mh + 1)) {
        m_rect.bottom = m_rect.top + int(mh + 1);
        changed = true;
    }
    if (changed && m_pDoc)
        m_pDoc->ShowImageSize();
}

void CDrawText::SetFontSize(qreal pixels)
{
    Invalidate();
    pixels = std::clamp(pixels, kMinFontSize, kMaxFontSize);
    // The step is only the nearest match for the pixel size: a font of 40 pixels records step 2
    // but stays at 40, not 48.
    m_sizeIndex = StepForFontSize(pixels);
    ChangeSize(m_textStyle, pixels);
    FitToText();
    Invalidate();
}

void CDrawText::SetFontFamily(const QString& family)
{
    Invalidate();
    // The default for later texts follows only when the change was accepted.
    if (ChangeFamily(m_textStyle, family))
        TheObjectDefaults().fontFamily = family;
    FitToText();
    Invalidate();
}

void CDrawText::SetFontStyleBit(int bit, bool on)
{
    // The current bits are read back from the font itself, so the other styles survive the change
    // of one.
    int bits = StyleBitsOfFont(m_textStyle);
    bits = on ? bits | bit : bits & ~bit;
    Invalidate();
    if (ChangeStyle(m_textStyle, bits))
        TheObjectDefaults().textStyleBits = bits;
    FitToText();
    Invalidate();
}

void CDrawText::SetAlignment(int alignment)
{
    // Anything other than 1 or 2 falls back to 0, so an odd value reaches neither the style nor
    // the defaults.
    alignment = alignment == 2 ? 2 : alignment == 1 ? 1 : 0;
    TheObjectDefaults().textAlignment = alignment;
    Invalidate();
    m_textStyle.alignment = alignment;
    FitToText();
    Invalidate();
}

void CDrawText::StoreAsDefaults() const
{
    CDrawObj::StoreAsDefaults();
    ObjectDefaults& defaults = TheObjectDefaults();
    defaults.fontFamily = GetFamilyName(m_textStyle).value_or(QString());
    defaults.textStyleBits = StyleBitsOfFont(m_textStyle);
    defaults.textAlignment = m_textStyle.alignment;
}

Rect CDrawText::GetBounds(bool withHandles, bool withShadow) const
{
    Rect r = NormalizedRect();
    if (withHandles)
        r = Inflated(r, kHandleHalf);
    if (withShadow) {
        r.right += 2;
        r.bottom += 2;
    }
    return r;
}

void CDrawText::Draw(QPainter& painter) const
{
    const Rect n = NormalizedRect();
    DrawStyledText(n.left, n.top, n.width(), n.height(), m_textStyle, painter, m_text);
}

QByteArray CDrawText::AppearanceKey() const
{
    QByteArray key = CDrawObj::AppearanceKey();
    const TextStyle& style = m_textStyle;
    Put(key, m_text);
    // The font's key covers family, size and style in one string; a text without a font
    // contributes an empty one.
    Put(key, style.font ? style.font->key() : QString());
    for (const quint32 colour :
         {style.topColor, style.bottomColor, style.outlineColor, style.shadowColor})
        Put(key, colour);
    for (const int value :
         {style.alignment, style.lineAlignment, style.outlineWidth, style.shadowOffset})
        Put(key, value);
    return key;
}

void CDrawText::Store(ArchiveWriter& out) const
{
    CDrawObj::Store(out);
    out.WriteString(GetFamilyName(m_textStyle).value_or(QString()));
    const QFont* font = m_textStyle.font ? &*m_textStyle.font : nullptr;
    // QFont reports a pixel size of -1 when it was set in points, hence the second choice. Zero
    // stands for no font, and Load reads it that way.
    out.WriteFloat(font ? float(font->pixelSize() > 0 ? font->pixelSize() : font->pointSizeF())
                        : 0.0f);
    out.WriteU32(std::uint32_t(StyleBitsOfFont(m_textStyle)));
    out.WriteU32(std::uint32_t(m_textStyle.alignment));
    out.WriteString(m_text);
}

bool CDrawText::Load(ArchiveReader& in)
{
    if (!CDrawObj::Load(in))
        return false;
    const QString family = in.ReadString();
    const float size = in.ReadFloat();
    const std::uint32_t style = in.ReadU32();
    const std::uint32_t alignment = in.ReadU32();
    const QString text = in.ReadString();
    // The finite test is needed because NaN would pass both comparisons.
    if (!in.ok() || !std::isfinite(size) || size < 0 || size > float(kMaxFontSize))
        return false;
    if (size > 0)
        SetStyleFontByName(m_textStyle, family, size, int(style & 0xF));
    else
        ReleaseStyle(m_textStyle);
    // An unknown alignment is mapped to 0 rather than refused, unlike a size out of range.
    SetFormat(m_textStyle, alignment == 2 ? 2 : alignment == 1 ? 1 : 0, 0);
    ApplyFixedStyle();
    // Assigned directly instead of through SetText, so the stored rectangle is kept and not
    // measured again.
    m_text = text;
    return true;
}

// --- CDrawImage -----------------------------------------------------------------------

CDrawImage::CDrawImage() : CDrawObj(Rect()) {}

// An empty rectangle takes the picture's size from its top-left corner; any other is kept, and
// Draw crops to it. Opacity is limited only at the top here, and Draw treats negative values as 0.
CDrawImage::CDrawImage(const Rect& rect, QImage picture, int opacity)
    : CDrawObj(rect), m_pPicture(std::move(picture)), m_opacity(std::min(opacity, 100))
{
    m_pPicture.setDevicePixelRatio(1); // drawn in picture pixels, whatever the file said
    if (m_rect.isEmpty() && !m_pPicture.isNull()) {
        m_rect.right = m_rect.left + m_pPicture.width();
        m_rect.bottom = m_rect.top + m_pPicture.height();
    }
}

namespace {

// Returns a null image for an empty bitmap or one without alpha, which then draws as a picture
// that is absent. Rows are copied one at a time because the two images may pad their lines
// differently.
QImage PremultipliedCopy(const Bitmap32& bitmap)
{
    if (bitmap.IsEmpty() || bitmap.format() != Bitmap32::Format32)
        return {};
    QImage picture(bitmap.width(), bitmap.height(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    for (int y = 0; y < bitmap.height(); ++y)
        std::memcpy(picture.scanLine(y), bitmap.scanLine(y), std::size_t(bitmap.width()) * 4);
    return picture;
}

} // namespace

CDrawImage::CDrawImage(const Rect& rect, const Bitmap32& premultiplied)
    : CDrawImage(rect, PremultipliedCopy(premultiplied), 100)
{
}

// The picture is shown at its own scale and cropped at the right and bottom, not stretched: 200 by
// 100 in a rectangle of 150 by 120 paints 150 by 100. Without a picture a plain coloured rectangle
// takes its place.
void CDrawImage::Draw(QPainter& painter) const
{
    const Rect r = NormalizedRect();
    if (m_pPicture.isNull()) {
        painter.fillRect(r.toQRect(), QColor::fromRgba(0xFFFD9F46u));
        return;
    }
    const int dw = std::min(r.width(), m_pPicture.width());
    const int dh = std::min(r.height(), m_pPicture.height());
    if (dw <= 0 || dh <= 0)
        return;
    const qreal oldOpacity = painter.opacity();
    // Multiplied with the painter's own opacity, which is put back afterwards so that objects
    // drawn next are not affected.
    if (m_opacity < 100)
        painter.setOpacity(oldOpacity * std::max(m_opacity, 0) / 100.0);
    painter.drawImage(QPoint(r.left, r.top), m_pPicture, QRect(0, 0, dw, dh));
    painter.setOpacity(oldOpacity);
}

QByteArray CDrawImage::AppearanceKey() const
{
    QByteArray key = CDrawObj::AppearanceKey();
    // The cache key changes with every change of the picture's pixels.
    Put(key, m_pPicture.cacheKey());
    Put(key, m_opacity);
    return key;
}

// Writes a byte count and then the PNG data, with a count of zero for no picture. Opacity is not
// part of the record, so Load sets it to 100.
void CDrawImage::Store(ArchiveWriter& out) const
{
    CDrawObj::Store(out);
    QByteArray png;
    if (!m_pPicture.isNull()) {
        QBuffer buffer(&png);
        if (!buffer.open(QIODevice::WriteOnly) || !m_pPicture.save(&buffer, "PNG"))
            png.clear(); // a picture that cannot be encoded travels as none
    }
    out.WriteU32(std::uint32_t(png.size()));
    out.WriteBytes(png);
}

bool CDrawImage::Load(ArchiveReader& in)
{
    if (!CDrawObj::Load(in))
        return false;
    const std::uint32_t n = in.ReadU32();
    const QByteArray png = in.ReadBytes(n);
    if (!in.ok())
        return false;
    m_opacity = 100;
    // No picture is a valid record, whereas data that cannot be decoded fails the load below.
    if (n == 0) {
        m_pPicture = QImage();
        return true;
    }
    std::optional<QImage> picture = in.DecodePicture(png);
    if (!picture)
        return false;
    m_pPicture = std::move(*picture);
    return true;
}
