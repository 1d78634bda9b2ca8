#include "imaging/Bitmap32.h"

#include <cstring>
#include <limits>

#include <QPainter>

namespace {

// Pixel counts above this are refused: such a buffer could not be shown or saved anyway,
// and refusing keeps a hostile picture from taking the machine's memory.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 30;

} // namespace

Bitmap32::Bitmap32(Bitmap32&& other) noexcept
{
    *this = std::move(other);
}

Bitmap32& Bitmap32::operator=(Bitmap32&& other) noexcept
{
    if (this != &other) {
        m_bits = std::move(other.m_bits);
        m_handle = std::move(other.m_handle);
        m_format = other.m_format;
        m_width = other.m_width;
        m_height = other.m_height;
        other.m_handle = QImage();
        other.m_width = other.m_height = 0;
    }
    return *this;
}

void Bitmap32::adopt(std::unique_ptr<std::uint8_t[], FreeDeleter> bits, int width, int height,
                     int format)
{
    m_handle = QImage();
    m_bits = std::move(bits);
    m_width = width;
    m_height = height;
    m_format = format;
    m_handle = QImage(m_bits.get(), width, height, stride(),
                      format == Format32 ? QImage::Format_ARGB32 : QImage::Format_BGR888);
}

bool Bitmap32::Create(int width, int height, int format)
{
    Release();
    if (format != Format32)
        format = Format24;
    m_format = format;
    if (width <= 0 || height <= 0 || std::int64_t(width) * height > kMaxPixels)
        return false;
    const std::size_t bytes = std::size_t(StrideFor(width, format)) * std::size_t(height);
    auto* raw = static_cast<std::uint8_t*>(std::calloc(bytes, 1));
    if (!raw)
        return false;
    adopt(std::unique_ptr<std::uint8_t[], FreeDeleter>(raw), width, height, format);
    return true;
}

void Bitmap32::Release()
{
    m_handle = QImage();
    m_bits.reset();
    m_width = 0;
    m_height = 0;
}

bool Bitmap32::Crop(const Rect& rect)
{
    if (IsEmpty())
        return false;
    const Rect r = rect.intersected(this->rect());
    if (r == this->rect())
        return true;
    if (r.isEmpty())
        return false;
    Bitmap32 cropped;
    if (!cropped.Create(r.width(), r.height(), m_format))
        return false;
    const int bpp = bytesPerPixel();
    for (int y = 0; y < r.height(); ++y)
        std::memcpy(cropped.scanLine(y), scanLine(r.top + y) + std::size_t(r.left) * bpp,
                    std::size_t(r.width()) * bpp);
    *this = std::move(cropped);
    return true;
}

bool Bitmap32::CopyFrom(const Bitmap32& source)
{
    if (&source == this)
        return true;
    Release();
    if (source.m_width <= 0 || source.m_height <= 0 || !source.m_bits)
        return true;
    if (!Create(source.m_width, source.m_height, source.m_format))
        return false;
    std::memcpy(m_bits.get(), source.m_bits.get(), std::size_t(stride()) * m_height);
    return true;
}

bool Bitmap32::FromBitmapHandle(const QImage& image)
{
    Release();
    if (image.isNull())
        return false;
    if (!Create(image.width(), image.height(), Format24))
        return false;
    const QImage converted = image.convertToFormat(QImage::Format_BGR888);
    if (converted.isNull()) {
        Release();
        return false;
    }
    for (int y = 0; y < m_height; ++y)
        std::memcpy(scanLine(y), converted.constScanLine(y), std::size_t(m_width) * 3);
    return true;
}

bool Bitmap32::HasAlpha() const
{
    if (IsEmpty() || m_format != Format32)
        return false;
    for (int y = 0; y < m_height; ++y) {
        const std::uint8_t* p = scanLine(y);
        for (int x = 0; x < m_width; ++x)
            if (p[x * 4 + 3] != 0)
                return true;
    }
    return false;
}
