#include "imaging/PictureFile.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

namespace {

// Qt refuses decodes over a global allocation limit (128 MB), which an 8K screenshot
// exceeds. The limit is lifted only around a read whose size was checked first, and put
// back at once, so no other decoding path ever runs without a bound.
class AllocationLimitScope
{
public:
    explicit AllocationLimitScope(int megabytes) : m_previous(QImageReader::allocationLimit())
    {
        QImageReader::setAllocationLimit(megabytes);
    }
    ~AllocationLimitScope() { QImageReader::setAllocationLimit(m_previous); }
    AllocationLimitScope(const AllocationLimitScope&) = delete;
    AllocationLimitScope& operator=(const AllocationLimitScope&) = delete;

private:
    int m_previous;
};

constexpr int kDecodeLimitMb = int(kMaxPicturePixels * 4 / (1024 * 1024)) + 1;

} // namespace

bool IsPictureSizeAllowed(QSize size)
{
    return size.isValid() && !size.isEmpty() && size.width() <= kMaxPictureSide &&
           size.height() <= kMaxPictureSide &&
           qint64(size.width()) * size.height() <= kMaxPicturePixels;
}

QImage ReadPicture(QIODevice& device)
{
    QImageReader reader(&device);
    reader.setAutoTransform(true);
    if (!IsPictureSizeAllowed(reader.size()))
        return {};
    QImage picture;
    {
        const AllocationLimitScope limit(kDecodeLimitMb);
        if (!reader.read(&picture))
            return {};
    }
    // Files named like "shot@2x.png" decode with a device pixel ratio that would make
    // every painter draw them scaled down; pictures here are handled in pixels.
    picture.setDevicePixelRatio(1);
    return picture;
}

QImage ReadPictureData(const QByteArray& bytes)
{
    QBuffer buffer;
    buffer.setData(bytes);
    if (!buffer.open(QIODevice::ReadOnly))
        return {};
    return ReadPicture(buffer);
}

QImage ReadPictureFile(const QString& path)
{
    if (!QFileInfo(path).isFile()) // follows links: a link to /dev/zero is no file
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QImage picture = ReadPicture(file);
    return picture;
}
