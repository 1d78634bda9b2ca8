/*
 * Moves drawing objects between a document and the clipboard. Copying offers them both as an
 * object archive, which pastes back as editable objects, and as a rendered PNG for other programs.
 * Pasting prefers the archive and otherwise wraps a clipboard picture in a new image object.
 */
#include "output/ObjectClipboard.h"

#include "document/DrawObj.h"
#include "document/ObjArchive.h"
#include "document/VellDoc.h"
#include "output/ClipboardOutput.h"

#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QPainter>

namespace {

const QString kTargetPng = QStringLiteral("PNG");
const QString kMimePng = QStringLiteral("image/png");

} // namespace

QImage RenderObjectsPicture(const std::vector<const CDrawObj*>& objects)
{
    Rect bounds;
    for (const CDrawObj* object : objects)
        bounds = bounds.united(object->GetBounds(false, true));
    // No objects, or only ones without extent, give a null picture.
    if (bounds.isEmpty())
        return {};
    QImage picture(bounds.width(), bounds.height(), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    // A new QImage has undefined pixels; zero makes them fully transparent.
    picture.fill(0);
    QPainter painter(&picture);
    // Shifts the drawing so that the top left of the joint bounds lands on pixel 0, 0; bounds
    // starting at 40, 25 move by -40, -25.
    painter.translate(-bounds.left, -bounds.top);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    for (const CDrawObj* object : objects)
        object->Draw(painter);
    return picture;
}

std::unique_ptr<QMimeData> MakeObjectMimeData(const std::vector<const CDrawObj*>& objects)
{
    if (objects.empty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    data->setData(kObjectMimeType, WriteObjectArchive(objects));
    const QImage picture = RenderObjectsPicture(objects);
    QByteArray png;
    QBuffer buffer(&png);
    // If rendering or encoding fails, the archive alone is still offered. Otherwise the same bytes
    // go out under both names.
    if (!picture.isNull() && buffer.open(QIODevice::WriteOnly) && picture.save(&buffer, "PNG")) {
        data->setData(kMimePng, png);
        data->setData(kTargetPng, png);
    }
    return data;
}

bool CanPasteObjects(const QMimeData* data)
{
    return data && (data->hasFormat(kObjectMimeType) || CanPasteImage(data));
}

QList<CDrawObj*> PasteFromClipboard(CVellDoc& doc, const QMimeData* data)
{
    if (!data || !doc.HasPicture())
        return {};
    // The archive decides alone: if it yields no objects, a picture in the same data is not tried.
    if (data->hasFormat(kObjectMimeType)) {
        QList<CDrawObj*> pasted;
        doc.PasteArchive(data->data(kObjectMimeType), &pasted);
        return pasted;
    }
    QImage picture = PasteImage(data);
    if (picture.isNull())
        return {};
    std::vector<std::unique_ptr<CDrawObj>> objects;
    objects.push_back(std::make_unique<CDrawImage>(Rect(), std::move(picture), 100));
    return doc.PasteObjects(std::move(objects));
}

void CopyObjects(const std::vector<const CDrawObj*>& objects, QClipboard& clipboard)
{
    // With no objects there is no data, and the clipboard keeps its contents. The pointer is
    // released because QClipboard takes ownership.
    if (std::unique_ptr<QMimeData> data = MakeObjectMimeData(objects))
        clipboard.setMimeData(data.release());
}

QList<CDrawObj*> PasteObjects(CVellDoc& doc, const QClipboard& clipboard)
{
    return PasteFromClipboard(doc, clipboard.mimeData());
}
