#include "output/ClipboardOutput.h"

#include "app/AppSettings.h"
#include "document/SnapshotDocument.h"
#include "imaging/Bitmap32.h"
#include "imaging/PictureFile.h"
#include "output/PngWriter.h"

#include <optional>

#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPointer>

namespace {

const QString kMimeBmp = QStringLiteral("image/bmp");
const QString kMimePng = QStringLiteral("image/png");
const QString kTargetPng = QStringLiteral("PNG"); // the office programs' own name

// The picture composited over the background colour, opaque.
Bitmap32 Flatten(const Bitmap32& image, COLORREF background)
{
    QImage canvas(image.width(), image.height(), QImage::Format_RGB32);
    canvas.fill(QColor::fromRgb(ColorToPixel(background) | 0xFF000000u));
    QPainter(&canvas).drawImage(0, 0, image.handle());
    Bitmap32 flat;
    flat.FromBitmapHandle(canvas);
    return flat;
}

QByteArray EncodeBmp(const Bitmap32& image)
{
    QByteArray out;
    QBuffer buffer(&out);
    buffer.open(QIODevice::WriteOnly);
    return QImageWriter(&buffer, "bmp").write(image.handle()) ? out : QByteArray();
}

// Owning the clipboard costs nothing but holding the picture: the X selection owner
// answers a target when a program asks for it, so each format is encoded then, once.
// The picture is never changed while shared: the document copies a shared canvas before
// changing it, so later edits never reach the clipboard.
class ImageMimeData : public QMimeData
{
public:
    ImageMimeData(COLORREF background, bool withAlpha)
        : m_background(background), m_withAlpha(withAlpha)
    {
    }

    // Once, before the event loop can pass on any request.
    void SetPicture(std::shared_ptr<const Bitmap32> image) { m_image = std::move(image); }

    QStringList formats() const override
    {
        QStringList list{kMimeBmp, kMimePng};
        if (m_withAlpha)
            list.append(kTargetPng);
        return list;
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        if (!m_image || m_image->IsEmpty())
            return {};
        if (mimeType == kMimeBmp)
            return Cached(m_bmp, [this] { return EncodeBmp(Opaque()); });
        if (mimeType == kMimePng || (m_withAlpha && mimeType == kTargetPng))
            return Cached(m_png, [this] { return EncodePng(m_withAlpha ? *m_image : Opaque()); });
        return {};
    }

private:
    template <class Encode> static QByteArray Cached(std::optional<QByteArray>& slot, Encode encode)
    {
        if (!slot)
            slot = encode();
        return *slot;
    }

    // The picture without transparency: the rendered one unless it has alpha.
    const Bitmap32& Opaque() const
    {
        if (m_image->format() != Bitmap32::Format32)
            return *m_image;
        if (m_flat.IsEmpty())
            m_flat = Flatten(*m_image, m_background);
        return m_flat;
    }

    std::shared_ptr<const Bitmap32> m_image;
    const COLORREF m_background;
    const bool m_withAlpha;
    mutable Bitmap32 m_flat;
    mutable std::optional<QByteArray> m_bmp;
    mutable std::optional<QByteArray> m_png;
};

} // namespace

std::unique_ptr<QMimeData> MakeImageMimeData(Bitmap32 image, COLORREF background, bool withAlpha)
{
    if (image.IsEmpty())
        return nullptr;
    auto data = std::make_unique<ImageMimeData>(background, withAlpha);
    data->SetPicture(std::make_shared<const Bitmap32>(std::move(image)));
    return data;
}

void CopyImage(const SnapshotDocument& document, const AppSettings& settings, QClipboard& clipboard)
{
    if (!document.HasPicture())
        return;
    const bool withAlpha = (settings.Flags & FlagCopyWithAlpha) != 0;
    // The clipboard changes hands first and the picture is rendered right after, in this
    // same call: requests are answered from the event loop, so none can come before the
    // picture is in place, and other programs learn of the new owner a render earlier.
    auto data = std::make_unique<ImageMimeData>(settings.BgColor, withAlpha);
    const QPointer<ImageMimeData> pending = data.get();
    clipboard.setMimeData(data.release());
    // A picture without transparent parts goes as it is, shared with the document: no
    // render, no copy, and fewer bytes to encode.
    std::shared_ptr<const Bitmap32> image =
        document.SharedFinalImage(withAlpha && !document.FinalImageIsOpaque());
    if (!image || image->IsEmpty())
        clipboard.clear(); // out of memory: better no picture than targets without data
    else if (pending)
        pending->SetPicture(std::move(image));
}

bool CanPasteImage(const QMimeData* data)
{
    return data && (data->hasFormat(kTargetPng) || data->hasFormat(kMimePng) || data->hasImage());
}

QImage PasteImage(const QMimeData* data)
{
    if (!data)
        return {};
    // Every format through the bounded decoder: Qt's own image conversion has no limit.
    QStringList formats{kTargetPng, kMimePng};
    for (const QString& format : data->formats())
        if (format.startsWith(QLatin1String("image/")) && !formats.contains(format))
            formats << format;
    for (const QString& format : formats) {
        if (data->hasFormat(format)) {
            const QImage image = ReadPictureData(data->data(format));
            if (!image.isNull())
                return image;
        }
    }
    // A picture handed over in this process, or one Qt converts itself: bounded by Qt's
    // own allocation limit, which the program never raises for longer than one checked read.
    return data->hasImage() ? qvariant_cast<QImage>(data->imageData()) : QImage();
}
