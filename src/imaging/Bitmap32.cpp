#include "imaging/Bitmap32.h"

#include "imaging/PictureBuffers.h"
#include "imaging/StackBlur.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <limits>

#include <QPainter>

namespace {

// Pixel counts above this are refused: such a buffer could not be shown or saved anyway,
// and refusing keeps a hostile picture from taking the machine's memory.
constexpr std::int64_t kMaxPixels = std::int64_t(1) << 30;
// Strides are ints (QImage takes them so).
constexpr int kMaxWidth = (std::numeric_limits<int>::max() - 3) / 4;

bool IsGrey(COLORREF c)
{
    const COLORREF r = c & 0xFF;
    return ((c >> 8) & 0xFF) == r && ((c >> 16) & 0xFF) == r;
}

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

void PictureDeleter::operator()(std::uint8_t* p) const
{
    PictureBuffers::give(p, bytes);
}

void Bitmap32::adopt(Pixels bits, int width, int height, int format)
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
    return allocate(width, height, format, true);
}

bool Bitmap32::CreateUncleared(int width, int height, int format)
{
    return allocate(width, height, format, false);
}

std::size_t Bitmap32::BufferBytes(int width, int height, int format)
{
    if (width <= 0 || height <= 0 || width > kMaxWidth || std::int64_t(width) * height > kMaxPixels)
        return 0;
    return std::size_t(StrideFor(width, format)) * std::size_t(height);
}

void Bitmap32::ReserveBuffer(int width, int height, int format)
{
    if (const std::size_t bytes =
            BufferBytes(width, height, format == Format32 ? Format32 : Format24))
        PictureBuffers::reserve(bytes);
}

bool Bitmap32::allocate(int width, int height, int format, bool zeroed)
{
    Release();
    if (format != Format32)
        format = Format24;
    m_format = format;
    const std::size_t bytes = BufferBytes(width, height, format);
    if (bytes == 0)
        return false;
    std::uint8_t* raw = PictureBuffers::take(bytes, zeroed);
    if (!raw)
        return false;
    adopt(Pixels(raw, PictureDeleter{bytes}), width, height, format);
    return true;
}

void Bitmap32::Release()
{
    m_handle = QImage();
    m_bits.reset();
    m_width = 0;
    m_height = 0;
}

Bitmap32 Bitmap32::Share() const
{
    Bitmap32 shared;
    if (!IsEmpty())
        shared.adopt(m_bits, m_width, m_height, m_format);
    return shared;
}

void Bitmap32::copyShared()
{
    const std::size_t bytes = std::size_t(stride()) * std::size_t(m_height);
    std::uint8_t* raw = PictureBuffers::take(bytes, false);
    if (!raw) {
        // Writing on would change the other owner's picture; a copy that cannot be had
        // ends the program as Qt does when its own images cannot be allocated.
        std::fputs("vellumo: out of memory copying a shared picture\n", stderr);
        std::abort();
    }
    std::memcpy(raw, m_bits.get(), bytes);
    adopt(Pixels(raw, PictureDeleter{bytes}), m_width, m_height, m_format);
}

QImage Bitmap32::TakeImage()
{
    if (IsEmpty())
        return {};
    // The image may be written by whoever takes it.
    detach();
    const int width = m_width;
    const int height = m_height;
    const int bytesPerLine = stride();
    const QImage::Format format = m_handle.format();
    // The buffer goes back the way it came (the pool), whichever thread drops the image.
    struct Taken
    {
        Pixels pixels;
    };
    auto* taken = new Taken{std::move(m_bits)};
    Release();
    return QImage(
        taken->pixels.get(), width, height, bytesPerLine, format,
        [](void* p) { delete static_cast<Taken*>(p); }, taken);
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
    const int bpp = bytesPerPixel();
    const int oldStride = stride();
    const int newStride = StrideFor(r.width(), m_format);
    // Shared pixels stay as they are: only the kept part is copied out. Otherwise in place:
    // every row moves towards the start of the buffer, so no row (nor the padding written
    // after it) overwrites one that has not moved yet, and a large picture needs no second
    // buffer.
    Bitmap32 cropped;
    const bool shared = m_bits.use_count() > 1;
    if (shared && !cropped.CreateUncleared(r.width(), r.height(), m_format))
        return false;
    const std::uint8_t* from = m_bits.get();
    std::uint8_t* to = shared ? cropped.m_bits.get() : m_bits.get();
    const std::size_t rowBytes = std::size_t(r.width()) * std::size_t(bpp);
    for (int y = 0; y < r.height(); ++y) {
        std::uint8_t* row = to + std::size_t(y) * std::size_t(newStride);
        std::memmove(row,
                     from + std::size_t(r.top + y) * std::size_t(oldStride) +
                         std::size_t(r.left) * std::size_t(bpp),
                     rowBytes);
        // Padding bytes of Format24 rows stay zero, as in a new buffer.
        std::memset(row + rowBytes, 0, std::size_t(newStride) - rowBytes);
    }
    if (shared)
        *this = std::move(cropped);
    else
        adopt(std::move(m_bits), r.width(), r.height(), m_format);
    return true;
}

bool Bitmap32::CopyFrom(const Bitmap32& source)
{
    if (&source == this)
        return true;
    Release();
    if (source.m_width <= 0 || source.m_height <= 0 || !source.m_bits)
        return true;
    if (!CreateUncleared(source.m_width, source.m_height, source.m_format))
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

bool Bitmap32::FromIcon(const QImage& icon, int width, int height)
{
    if (!Create(width, height, Format32))
        return false;
    if (icon.isNull()) {
        Release();
        return false;
    }
    // Drawing onto transparent black leaves premultiplied colour, which is what the users of
    // icons and cursors hand on to the drawing layer.
    QImage target(m_bits.get(), width, height, stride(), QImage::Format_ARGB32_Premultiplied);
    QPainter painter;
    if (!painter.begin(&target)) {
        Release();
        return false;
    }
    painter.setRenderHint(QPainter::SmoothPixmapTransform, icon.size() != QSize(width, height));
    painter.drawImage(QRect(0, 0, width, height), icon);
    painter.end();
    return true;
}

Bitmap32 Bitmap32::ComputeAlphaFromBackdrops(const Bitmap32& onWhite, const Bitmap32& onBlack)
{
    return ComputeAlphaFromBackdrops(onWhite, onBlack, onWhite.rect());
}

Bitmap32 Bitmap32::ComputeAlphaFromBackdrops(const Bitmap32& onWhite, const Bitmap32& onBlack,
                                             const Rect& area)
{
    Bitmap32 result;
    if (onWhite.IsEmpty() || onBlack.IsEmpty() || onWhite.m_format != Format24 ||
        onBlack.m_format != Format24 || onWhite.m_width != onBlack.m_width ||
        onWhite.m_height != onBlack.m_height || area.isEmpty() ||
        area.intersected(onWhite.rect()) != area)
        return result;
    if (!result.Create(area.width(), area.height(), Format32))
        return result;
    for (int y = 0; y < result.m_height; ++y) {
        const std::uint8_t* white = onWhite.scanLine(area.top + y) + std::size_t(area.left) * 3;
        const std::uint8_t* black = onBlack.scanLine(area.top + y) + std::size_t(area.left) * 3;
        std::uint8_t* dst = result.scanLine(y);
        for (int x = 0; x < result.m_width; ++x, white += 3, black += 3, dst += 4) {
            // A black capture brighter than the white one means the window changed between
            // the two shots; such a pixel is taken as opaque rather than overflowing alpha.
            const int alpha = std::min(black[0] - white[0] + 255, 255);
            if (alpha == 0)
                continue;
            // Most pixels are the opaque window: no division needed.
            if (alpha == 255) {
                dst[0] = black[0];
                dst[1] = black[1];
                dst[2] = black[2];
                dst[3] = 255;
                continue;
            }
            // The green and red bytes need not agree with the blue one's alpha; clamp them
            // instead of letting them wrap.
            for (int c = 0; c < 3; ++c)
                dst[c] = std::uint8_t(std::min(black[c] * 255 / alpha, 255));
            dst[3] = std::uint8_t(alpha);
        }
    }
    return result;
}

void Bitmap32::RecolorOpaque(const Rect& rect, std::uint32_t pixel)
{
    if (IsEmpty() || m_format != Format32)
        return;
    const Rect r = rect.intersected(this->rect());
    for (int y = r.top; y < r.bottom; ++y) {
        std::uint8_t* p = scanLine(y) + std::size_t(r.left) * 4;
        for (int x = r.left; x < r.right; ++x, p += 4) {
            if (p[3] != 0)
                std::memcpy(p, &pixel, 4);
        }
    }
}

void Bitmap32::StackBlurImage(int radius)
{
    if (IsEmpty() || m_format != Format24)
        return;
    stackblur::Blur(bits(), stride(), rect(), radius, stackblur::Layout::Bgr24);
}

// The rectangle routines clip anyway: a caller's slip must not write outside the buffer.
void Bitmap32::StackBlurAlpha(const Rect& rect, int radius, std::uint32_t pixelColor)
{
    if (IsEmpty() || m_format != Format32)
        return;
    stackblur::Blur(bits(), stride(), rect.intersected(this->rect()), radius,
                    stackblur::Layout::Alpha32, pixelColor & 0x00FFFFFFu);
}

void Bitmap32::StackBlurGray(const Rect& rect, int radius)
{
    if (IsEmpty() || m_format != Format24)
        return;
    stackblur::Blur(bits(), stride(), rect.intersected(this->rect()), radius,
                    stackblur::Layout::Gray24);
}

void Bitmap32::StackBlurColor(const Rect& rect, int radius)
{
    if (IsEmpty() || m_format != Format24)
        return;
    stackblur::Blur(bits(), stride(), rect.intersected(this->rect()), radius,
                    stackblur::Layout::Bgr24);
}

void Bitmap32::BlurShadowRect(COLORREF shadow, COLORREF background, const Rect& rect, int radius)
{
    if (IsEmpty())
        return;
    if (m_format == Format32) {
        const std::uint32_t pixel = ColorToPixel(shadow);
        RecolorOpaque(rect, pixel);
        StackBlurAlpha(rect, radius, pixel);
    } else if (IsGrey(shadow) && IsGrey(background)) {
        // Grey pixels have one value in all three bytes: blur it once.
        StackBlurGray(rect, radius);
    } else {
        StackBlurColor(rect, radius);
    }
}
