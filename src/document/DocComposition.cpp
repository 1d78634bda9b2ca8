// The document's side of the composition: when the canvas is built, the output extent,
// the final image and the cursor object.
#include "capture/Capture.h"
#include "document/DocumentHost.h"
#include "document/VellDoc.h"
#include "imaging/CanvasOps.h"

#include <cstring>
#include <vector>

// Lends pointers into m_pCapture rather than copying the images, so the result must not be used
// after the capture is replaced or destroyed. Without a capture it is a default source.
ComposeSource CVellDoc::SourceFromCapture() const
{
    ComposeSource source;
    if (!m_pCapture)
        return source;
    source.image = &m_pCapture->image;
    source.shapeBox = m_pCapture->shapeBox;
    source.shape = m_pCapture->shape ? &*m_pCapture->shape : nullptr;
    source.nativeShadow = m_pCapture->nativeShadow;
    source.alphaImage = &m_pCapture->alphaImage;
    source.effectCache = &m_pCapture->effectCache;
    source.effectCacheKey = &m_pCapture->effectCacheKey;
    return source;
}

// Joins the outlines of the objects into one path, or returns null when none contributed, which
// UpdateComposition takes as nothing to reveal. The winding rule keeps overlapping outlines from
// cancelling each other the way an odd-even fill would.
std::unique_ptr<QPainterPath> CVellDoc::BuildHighlightPath(DocumentView* view) const
{
    auto path = std::make_unique<QPainterPath>();
    path->setFillRule(Qt::WindingFill);
    bool added = false;
    for (const auto& object : m_objects) {
        // Objects being dragged do not reveal the picture until they are dropped.
        if (view && view->IsSelected(object.get()))
            continue;
        added |= object->AddOutlineToPath(*path);
    }
    if (!added)
        return nullptr;
    return path;
}

// With a canvas present, only the image area is redrawn, and only if a highlight path existed
// before or exists now; anything that needs a full build must drop m_pCanvas first. After a build
// attempt the result is true even when the canvas came out empty.
bool CVellDoc::UpdateComposition(DocumentView* view)
{
    if (!m_pCapture)
        return false;
    bool changed = false;
    // Losing the old path is a change in itself: its area must be redrawn even if no new path
    // follows.
    if (m_pHighlightPath) {
        m_pHighlightPath.reset();
        changed = true;
    }
    if (m_settings.Effects & EffectColorize) {
        m_pHighlightPath = BuildHighlightPath(view);
        changed |= m_pHighlightPath != nullptr;
    }
    if (m_pCanvas) {
        // SharedFinalImage hands out this very pointer, so a count above one means that someone
        // else may be reading these pixels.
        if (changed && m_pCanvas.use_count() > 1) {
            // An encoder still reads the canvas: the change goes to a copy.
            auto copy = std::make_shared<Bitmap32>();
            if (!copy->CopyFrom(*m_pCanvas))
                return false;
            m_pCanvas = std::move(copy);
        }
        if (changed)
            RedrawImageArea(*m_pCanvas, m_settings, QPointF(m_canvasX, m_canvasY),
                            m_pHighlightPath.get(), SourceFromCapture());
        return changed;
    }
    QPointF position;
    Bitmap32 canvas =
        ComposeEffects(SourceFromCapture(), true, m_settings, m_pHighlightPath.get(), &position);
    // An empty result leaves m_pCanvas null and the old position in place, so the next call tries
    // to build again.
    if (!canvas.IsEmpty()) {
        m_pCanvas = std::make_shared<Bitmap32>(std::move(canvas));
        m_canvasX = float(position.x());
        m_canvasY = float(position.y());
    }
    return true;
}

// Measured with the picture's top-left pixel at 0,0; the canvas starts at minus its offset. With
// m_canvasX = 10 and a canvas 220 wide the extent runs from -10 to 210, and an object that reaches
// 230 stretches it to there. Shadows count, handles do not.
Rect CVellDoc::GetImageExtent() const
{
    if (!HasPicture() || !m_pCanvas)
        return {};
    const int x = int(m_canvasX);
    const int y = int(m_canvasY);
    Rect extent(-x, -y, -x + m_pCanvas->width(), -y + m_pCanvas->height());
    for (const auto& object : m_objects)
        extent = extent.united(object->GetBounds(false, true));
    return extent;
}

void CVellDoc::ShowImageSize()
{
    const Rect extent = GetImageExtent();
    m_host.SetImageSizeText(
        extent.isEmpty() ? QString()
                         : QStringLiteral("%1 x %2").arg(extent.width()).arg(extent.height()));
}

// Works in result pixels, which are document coordinates minus the extent's top-left corner. The
// opaque image starts from m_pCanvas, while the one with alpha composes a canvas of its own.
// Without a picture or canvas, or when the bitmap cannot be created, the result is empty.
Bitmap32 CVellDoc::RenderFinalImage(bool withAlpha) const
{
    if (!HasPicture() || !m_pCanvas)
        return {};
    const Rect extent = GetImageExtent();
    Bitmap32 result;
    if (!result.Create(extent.width(), extent.height(),
                       withAlpha ? Bitmap32::Format32 : Bitmap32::Format24))
        return {};
    // Zero unless an object sticks out beyond the canvas: with m_canvasX = 10 and an object
    // reaching to -25, the canvas lands at 25 - 10 = 15.
    const int x = -extent.left - int(m_canvasX);
    const int y = -extent.top - int(m_canvasY);
    // Around the canvas the picture stays white or transparent, never the background.
    Bitmap32 composed;
    if (withAlpha)
        composed =
            ComposeEffects(SourceFromCapture(), false, m_settings, m_pHighlightPath.get(), nullptr);
    const Bitmap32& canvas = withAlpha ? composed : *m_pCanvas;

    // Head first: the watermark and cursor lie beneath the annotations. The leading objects
    // kept as sprites are blended band by band just after the band's canvas rows are laid
    // down, while those rows are still in cache; the others follow, drawn or blended.
    struct Placed
    {
        // Borrowed from the object, so no object may change its look while the bands are drawn.
        const ObjectSprite* sprite;
        int x, y;
        std::size_t next; // first span not yet blended
    };
    std::vector<Placed> banded;
    for (const auto& object : m_objects) {
        const ObjectSprite* sprite = object->Sprite();
        // Stops at the first object without a sprite: a later one blended with the bands would end
        // up beneath it.
        if (!sprite)
            break;
        const Rect n = object->NormalizedRect();
        banded.push_back({sprite, n.left + sprite->offset.x() - extent.left,
                          n.top + sprite->offset.y() - extent.top, 0});
    }
    constexpr int kBandRows = 32;
    for (int top = 0; top < result.height(); top += kBandRows) {
        // The last band may be shorter: a height of 70 gives 32, 32 and 6 rows.
        const Rect band(0, top, result.width(), std::min(top + kBandRows, result.height()));
        if (!withAlpha)
            FillCanvasRect(result, band, 0xFFFFFFFFu);
        const QRegion clip(band.toQRect());
        CopyToCanvas(result, x, y, canvas, canvas.rect(), &clip);
        // Object order within each band keeps the stacking, since any one row receives the canvas
        // first and then the sprites from head to tail.
        for (Placed& p : banded)
            p.next = BlendSpriteRows(result, p.x, p.y, *p.sprite, p.next, band.bottom);
    }

    QPainter painter;
    for (std::size_t i = banded.size(); i < m_objects.size(); ++i) {
        const auto& object = m_objects[i];
        if (const ObjectSprite* sprite = object->Sprite()) {
            const Rect n = object->NormalizedRect();
            BlendSprite(result, n.left + sprite->offset.x() - extent.left,
                        n.top + sprite->offset.y() - extent.top, *sprite);
            continue;
        }
        // The painter is started by the first object that needs it; the translation lets objects
        // draw in document coordinates.
        if (!painter.isActive()) {
            if (!painter.begin(&result.handle()))
                continue;
            painter.translate(-extent.left, -extent.top);
            painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                                   QPainter::TextAntialiasing);
        }
        object->Draw(painter);
    }
    return result;
}

// Spares a rendering. The pointer belongs to m_pCanvas and may be stale after the next
// UpdateComposition; null tells the caller to render instead.
const Bitmap32* CVellDoc::FinalImageInPlace(bool withAlpha) const
{
    // Without objects the opaque canvas is the whole picture.
    if (withAlpha || !HasPicture() || !m_pCanvas || !m_objects.empty())
        return nullptr;
    return m_pCanvas.get();
}

// Stricter than FinalImageInPlace: a shape, an alpha image or a canvas of another size than the
// captured image also rules it out.
const Bitmap32* CVellDoc::OpaqueFinalImageInPlace() const
{
    const Bitmap32* canvas = FinalImageInPlace(false);
    if (!canvas || m_pCapture->shape || !m_pCapture->alphaImage.isNull() ||
        canvas->width() != m_pCapture->image.width() ||
        canvas->height() != m_pCapture->image.height())
        return nullptr;
    return canvas;
}

// Sharing the canvas raises its use count, which is what makes UpdateComposition copy before it
// redraws.
std::shared_ptr<const Bitmap32> CVellDoc::SharedFinalImage(bool withAlpha) const
{
    if (FinalImageInPlace(withAlpha))
        return m_pCanvas;
    return SnapshotDocument::SharedFinalImage(withAlpha);
}

// Brings the document in line with FlagIncludeCursor by removing or inserting the one cursor
// object, and marks it modified only when something was removed or inserted.
void CVellDoc::ApplyCursorObject()
{
    if (!HasPicture())
        return;
    // Forgotten first, as the steps below would otherwise act on an object the document no longer
    // holds.
    if (m_pCursorObj && !Contains(m_pCursorObj))
        m_pCursorObj = nullptr;

    if (!(m_settings.Flags & FlagIncludeCursor)) {
        if (m_pCursorObj) {
            RemoveObject(m_pCursorObj);
            m_pCursorObj = nullptr;
            SetModified(true);
        }
        return;
    }
    if (m_pCursorObj || m_pCapture->cursor.isNull())
        return;
    // The captured cursor image has the pointer's own size.
    const int cw = m_pCapture->cursor.width();
    const int ch = m_pCapture->cursor.height();
    const Rect rect(m_pCapture->cursorX, m_pCapture->cursorY, m_pCapture->cursorX + cw,
                    m_pCapture->cursorY + ch);
    // Cursor positions count from the picture's top-left corner. A cursor 32 wide at -32 ends at
    // 0, shows nothing and is not inserted.
    const Rect picture(0, 0, m_pCapture->shapeBox.width(), m_pCapture->shapeBox.height());
    if (rect.intersected(picture).isEmpty())
        return;
    Bitmap32 rendered;
    if (!rendered.FromIcon(m_pCapture->cursor, cw, ch))
        return;
    m_pCursorObj = InsertObjectAtHead(std::make_unique<CDrawImage>(rect, rendered));
    SetModified(true);
}
