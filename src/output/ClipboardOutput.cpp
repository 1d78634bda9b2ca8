#include "output/ClipboardOutput.h"

#include "app/AppSettings.h"
#include "document/SnapshotDocument.h"
#include "imaging/Bitmap32.h"
#include "imaging/PictureFile.h"
#include "output/PngWriter.h"

#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>

namespace {

const QString kMimeBmp = QStringLiteral("image/bmp");
const QString kMimePng = QStringLiteral("image/png");
const QString kTargetPng = QStringLiteral("PNG"); // the office programs' own name

// The picture composited over the background colour, opaque.
Bitmap32 Flatten(const Bitmap32& image, COLORREF background)
{
    Bitmap32 flat;
    if (image.format() != Bitmap32::Format32) {
        flat.CopyFrom(image);
        return flat;
    }
    QImage canvas(image.width(), image.height(), QImage::Format_RGB32);
    canvas.fill(QColor::fromRgb(ColorToPixel(background) | 0xFF000000u));
    QPainter(&canvas).drawImage(0, 0, image.handle());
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

} // namespace

std::unique_ptr<QMimeData> MakeImageMimeData(const Bitmap32& image, COLORREF background,
                                             bool withAlpha)
{
    if (image.IsEmpty())
        return nullptr;
    const Bitmap32 flat = Flatten(image, background);
    const QByteArray bmp = EncodeBmp(flat);
    const QByteArray png = EncodePng(withAlpha ? image : flat);
    if (bmp.isEmpty() && png.isEmpty())
        return nullptr;
    auto data = std::make_unique<QMimeData>();
    if (!bmp.isEmpty())
        data->setData(kMimeBmp, bmp);
    if (!png.isEmpty()) {
        data->setData(kMimePng, png);
        if (withAlpha)
            data->setData(kTargetPng, png);
    }
    return data;
}

void CopyImage(const SnapshotDocument& document, const AppSettings& settings, QClipboard& clipboard)
{
    if (!document.HasPicture())
        return;
    const bool withAlpha = (settings.Flags & FlagCopyWithAlpha) != 0;
    const Bitmap32 image = document.RenderFinalImage(withAlpha);
    if (std::unique_ptr<QMimeData> data = MakeImageMimeData(image, settings.BgColor, withAlpha))
        clipboard.setMimeData(data.release());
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
