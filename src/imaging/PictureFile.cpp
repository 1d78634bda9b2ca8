#include "imaging/PictureFile.h"

#include "imaging/FileRead.h"

#include <QBuffer>
#include <QFile>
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
    // Pictures built into the program (":/...") are no files of the system.
    if (path.startsWith(u':')) {
        QFile resource(path);
        return resource.open(QIODevice::ReadOnly) ? ReadPicture(resource) : QImage();
    }
    // Read through the one routine that refuses pipes and devices before a byte is read.
    const FileReadResult file = ReadRegularFile(path, kMaxPictureFileBytes);
    return file.status == FileReadStatus::Ok ? ReadPictureData(file.data) : QImage();
}
