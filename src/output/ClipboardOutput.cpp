#include "output/ClipboardOutput.h"

#include "app/AppSettings.h"
#include "document/SnapshotDocument.h"
#include "imaging/Bitmap32.h"
#include "imaging/PictureFile.h"
#include "output/BackgroundPriority.h"
#include "output/PngWriter.h"
#include "platform/DeferredMimeData.h"

#include <condition_variable>
#include <mutex>
#include <vector>

#include <QBuffer>
#include <QClipboard>
#include <QImageWriter>
#include <QMimeData>
#include <QPainter>
#include <QPointer>
#include <QThreadPool>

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

enum class Encoding
{
    Png,
    Bmp
};

// The bytes of one format: the bitmap always opaque, the PNG with alpha only if asked.
QByteArray Encode(const Bitmap32& image, COLORREF background, bool withAlpha, Encoding encoding)
{
    const auto encode = [encoding](const Bitmap32& picture) {
        return encoding == Encoding::Png ? EncodePng(picture) : EncodeBmp(picture);
    };
    if ((encoding == Encoding::Png && withAlpha) || image.format() != Bitmap32::Format32)
        return encode(image);
    return encode(Flatten(image, background));
}

// One format's bytes, made once on a worker: whoever needs them waits for them or is
// called when they are there.
class PendingBytes
{
public:
    void Set(QByteArray bytes)
    {
        std::vector<DeferredMimeData::Ready> waiting;
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bytes = std::move(bytes);
            m_done = true;
            waiting.swap(m_waiting);
        }
        m_doneChanged.notify_all();
        // The bytes never change once done, so they are read without the lock.
        for (const DeferredMimeData::Ready& ready : waiting)
            ready(m_bytes);
    }

    QByteArray Wait() const
    {
        std::unique_lock<std::mutex> guard(m_lock);
        m_doneChanged.wait(guard, [this] { return m_done; });
        return m_bytes;
    }

    void WhenReady(DeferredMimeData::Ready ready)
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            if (!m_done) {
                m_waiting.push_back(std::move(ready));
                return;
            }
        }
        ready(m_bytes);
    }

private:
    mutable std::mutex m_lock;
    mutable std::condition_variable m_doneChanged;
    bool m_done = false;
    QByteArray m_bytes;
    std::vector<DeferredMimeData::Ready> m_waiting;
};

// Encoders run here, two at a time, so a bitmap asked for never queues behind a PNG; the
// pool outlives every clipboard object and waits for its workers at exit.
QThreadPool& EncoderPool()
{
    struct Encoders : QThreadPool
    {
        Encoders() { setMaxThreadCount(2); }
    };
    static Encoders pool;
    return pool;
}

// Starts encoding the picture on a worker. An encode nobody holds any more by the time
// it would start is skipped.
std::shared_ptr<PendingBytes> StartEncode(std::shared_ptr<const Bitmap32> image,
                                          COLORREF background, bool withAlpha, Encoding encoding)
{
    auto pending = std::make_shared<PendingBytes>();
    EncoderPool().start([weak = std::weak_ptr<PendingBytes>(pending), image = std::move(image),
                         background, withAlpha, encoding] {
        if (weak.expired())
            return;
        LowerToBackgroundPriority();
        QByteArray bytes = Encode(*image, background, withAlpha, encoding);
        if (const std::shared_ptr<PendingBytes> target = weak.lock())
            target->Set(std::move(bytes));
    });
    return pending;
}

// Owning the clipboard costs nothing but holding the picture: its PNG is encoded on a
// worker from the copy on, the bitmap only when a program asks for it, each once. The X
// selection owner answers from WhenReady, so the interface thread never waits for an
// encoder; data() waits. The picture is never changed while shared: the document copies
// a shared canvas before changing it, so later edits never reach the clipboard.
class ImageMimeData : public QMimeData, public DeferredMimeData
{
public:
    ImageMimeData(COLORREF background, bool withAlpha)
        : m_background(background), m_withAlpha(withAlpha)
    {
    }

    // Once, before the event loop can pass on any request. The PNG is encoded from here on
    // unless png is already on its way.
    void SetPicture(std::shared_ptr<const Bitmap32> image, std::shared_ptr<PendingBytes> png)
    {
        m_image = std::move(image);
        m_png =
            png ? std::move(png) : StartEncode(m_image, m_background, m_withAlpha, Encoding::Png);
    }

    QStringList formats() const override
    {
        QStringList list{kMimeBmp, kMimePng};
        if (m_withAlpha)
            list.append(kTargetPng);
        return list;
    }

    void WhenReady(const QString& format, Ready ready) const override
    {
        if (PendingBytes* pending = Pending(format))
            pending->WhenReady(std::move(ready));
        else
            ready({});
    }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType) const override
    {
        const PendingBytes* pending = Pending(mimeType);
        return pending ? pending->Wait() : QVariant();
    }

private:
    // The bytes of format, their encode started if need be; null for a format not offered.
    PendingBytes* Pending(const QString& format) const
    {
        if (!m_image || m_image->IsEmpty())
            return nullptr;
        if (format == kMimeBmp) {
            if (!m_bmp)
                m_bmp = StartEncode(m_image, m_background, m_withAlpha, Encoding::Bmp);
            return m_bmp.get();
        }
        if (format == kMimePng || (m_withAlpha && format == kTargetPng))
            return m_png.get();
        return nullptr;
    }

    std::shared_ptr<const Bitmap32> m_image;
    const COLORREF m_background;
    const bool m_withAlpha;
    std::shared_ptr<PendingBytes> m_png;
    mutable std::shared_ptr<PendingBytes> m_bmp;
};

// What a copy of the document would put on the clipboard now.
struct CopyKey
{
    quint64 snapshot = 0;
    quint64 revision = 0;
    bool withAlpha = false;
    COLORREF background = 0;
    bool operator==(const CopyKey&) const = default;
};

CopyKey KeyOf(const SnapshotDocument& document, const AppSettings& settings)
{
    return {document.Snapshot(), document.Revision(), (settings.Flags & FlagCopyWithAlpha) != 0,
            settings.BgColor};
}

// The picture a copy offers: without transparent parts it goes as it is, shared with the
// document: no render, no copy, and fewer bytes to encode.
std::shared_ptr<const Bitmap32> PictureToCopy(const SnapshotDocument& document, bool withAlpha)
{
    return document.SharedFinalImage(withAlpha && !document.FinalImageIsOpaque());
}

} // namespace

struct CopyAhead::Prepared
{
    CopyKey key;
    std::shared_ptr<const Bitmap32> picture;
    std::shared_ptr<PendingBytes> png;
};

CopyAhead::CopyAhead() = default;
CopyAhead::~CopyAhead() = default;

void CopyAhead::Prepare(const SnapshotDocument& document, const AppSettings& settings)
{
    m_prepared.reset();
    if (!document.HasPicture())
        return;
    auto prepared = std::make_unique<Prepared>();
    prepared->key = KeyOf(document, settings);
    prepared->picture = PictureToCopy(document, prepared->key.withAlpha);
    if (!prepared->picture || prepared->picture->IsEmpty())
        return;
    prepared->png = StartEncode(prepared->picture, prepared->key.background,
                                prepared->key.withAlpha, Encoding::Png);
    m_prepared = std::move(prepared);
}

std::unique_ptr<QMimeData> MakeImageMimeData(Bitmap32 image, COLORREF background, bool withAlpha)
{
    if (image.IsEmpty())
        return nullptr;
    auto data = std::make_unique<ImageMimeData>(background, withAlpha);
    data->SetPicture(std::make_shared<const Bitmap32>(std::move(image)), nullptr);
    return data;
}

void CopyImage(const SnapshotDocument& document, const AppSettings& settings, QClipboard& clipboard,
               CopyAhead* ahead)
{
    if (!document.HasPicture())
        return;
    const CopyKey key = KeyOf(document, settings);
    std::unique_ptr<CopyAhead::Prepared> prepared = ahead ? std::move(ahead->m_prepared) : nullptr;
    if (prepared && !(prepared->key == key))
        prepared.reset();
    // The clipboard changes hands first and the picture is rendered right after, in this
    // same call: requests are answered from the event loop, so none can come before the
    // picture is in place, and other programs learn of the new owner a render earlier.
    auto data = std::make_unique<ImageMimeData>(key.background, key.withAlpha);
    const QPointer<ImageMimeData> pending = data.get();
    clipboard.setMimeData(data.release());
    std::shared_ptr<const Bitmap32> image =
        prepared ? prepared->picture : PictureToCopy(document, key.withAlpha);
    if (!image || image->IsEmpty())
        clipboard.clear(); // out of memory: better no picture than targets without data
    else if (pending)
        pending->SetPicture(std::move(image), prepared ? prepared->png : nullptr);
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
