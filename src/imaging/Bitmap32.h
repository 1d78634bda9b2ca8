#pragma once

#include "imaging/EffectSettings.h"
#include "imaging/Rect.h"

#include <cstdint>
#include <cstdlib>
#include <memory>

#include <QImage>

// Gives a bitmap's pixels back to the picture buffer pool.
struct PictureDeleter
{
    std::size_t bytes = 0;
    void operator()(std::uint8_t* p) const;
};

// The one raster type of the program. Pixels may be shared with another bitmap (Share):
// every write access (the non-const bits, scanLine and handle, and the routines that change
// pixels) first gives this bitmap pixels of its own, so a shared picture never changes
// under its other owners.
//
// Format32: bytes B, G, R, A (a little-endian word 0xAARRGGBB), straight alpha, stride
// width * 4. Format24: bytes B, G, R, stride width * 3 rounded up to a multiple of 4.
// Rows are stored top-down so that handle() wraps the buffer without a copy; every routine
// works in picture coordinates. A new buffer is all zero bytes.
//
// Not thread-safe; one thread touches a bitmap at a time. Bitmaps sharing pixels may live
// on different threads: a writer copies while the other owner still holds them.
class Bitmap32
{
public:
    enum Format : int
    {
        Format32 = 0,
        Format24 = 1
    };

    Bitmap32() = default;
    Bitmap32(Bitmap32&& other) noexcept;
    Bitmap32& operator=(Bitmap32&& other) noexcept;
    Bitmap32(const Bitmap32&) = delete; // copies are explicit: CopyFrom (deep) or Share
    Bitmap32& operator=(const Bitmap32&) = delete;
    ~Bitmap32() = default;

    // Releases the current pixels and makes a zeroed buffer; false (record empty) when the
    // size is not positive or the memory cannot be had.
    bool Create(int width, int height, int format);
    // The same for a caller that writes every byte: a reused buffer keeps old pixels.
    bool CreateUncleared(int width, int height, int format);
    // Has the pixels of a picture of that size mapped ahead, for one made soon on another
    // thread (what Create would otherwise fault in while the user waits).
    static void ReserveBuffer(int width, int height, int format);
    void Release();
    bool IsEmpty() const { return !m_bits || m_width <= 0 || m_height <= 0; }

    bool Crop(const Rect& rect);
    bool CopyFrom(const Bitmap32& source);
    // A bitmap with the same pixels, copied only when one of the two is written.
    Bitmap32 Share() const;
    bool SharesPixelsWith(const Bitmap32& other) const { return m_bits && m_bits == other.m_bits; }
    // Format24 copy of any image (alpha dropped as a plain copy would).
    bool FromBitmapHandle(const QImage& image);
    // Format32 rendering of a cursor or icon image scaled to width x height, colours
    // premultiplied by alpha (as if blended onto transparent black). The image may be in
    // any format; XFixes cursor pixels are premultiplied, so wrap them as
    // Format_ARGB32_Premultiplied. False (record empty) for a null image.
    bool FromIcon(const QImage& icon, int width, int height);
    bool HasAlpha() const;

    // Alpha from a capture over white and one over black (both Format24, same size).
    // Returns an empty bitmap when the inputs do not fit or memory runs out.
    static Bitmap32 ComputeAlphaFromBackdrops(const Bitmap32& onWhite, const Bitmap32& onBlack);
    // The same for the part area of both (empty when area is not inside them).
    static Bitmap32 ComputeAlphaFromBackdrops(const Bitmap32& onWhite, const Bitmap32& onBlack,
                                              const Rect& area);

    void RecolorOpaque(const Rect& rect, std::uint32_t pixel);

    // StackBlur family. The rectangle routines do not clip: callers pass a rectangle
    // inside the picture. Pixels outside the rectangle are never read or written.
    void StackBlurImage(int radius);
    void StackBlurAlpha(const Rect& rect, int radius, std::uint32_t pixelColor);
    void StackBlurGray(const Rect& rect, int radius);
    void StackBlurColor(const Rect& rect, int radius);
    void BlurShadowRect(COLORREF shadow, COLORREF background, const Rect& rect, int radius);

    // Hands the pixels over to a QImage that frees them with its last copy, without copying
    // them; the record is empty afterwards. Null when empty.
    QImage TakeImage();

    // A QImage sharing this buffer (Format_ARGB32 or Format_BGR888); null when empty.
    // Valid until the pixels are replaced or released.
    QImage& handle()
    {
        detach();
        return m_handle;
    }
    const QImage& handle() const { return m_handle; }
    std::uint8_t* bits()
    {
        detach();
        return m_bits.get();
    }
    const std::uint8_t* bits() const { return m_bits.get(); }
    int format() const { return m_format; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int stride() const { return StrideFor(m_width, m_format); }
    int bytesPerPixel() const { return m_format == Format32 ? 4 : 3; }
    std::uint8_t* scanLine(int y) { return bits() + std::size_t(y) * std::size_t(stride()); }
    const std::uint8_t* scanLine(int y) const
    {
        return m_bits.get() + std::size_t(y) * std::size_t(stride());
    }
    // Rect of the whole picture.
    Rect rect() const { return {0, 0, m_width, m_height}; }

    static int StrideFor(int width, int format)
    {
        return format == Format32 ? width * 4 : (width * 3 + 3) & ~3;
    }

private:
    using Pixels = std::shared_ptr<std::uint8_t[]>;

    // The bytes of a picture of that size and format (Format32 or Format24); 0 when the size
    // is not one a bitmap can have.
    static std::size_t BufferBytes(int width, int height, int format);
    bool allocate(int width, int height, int format, bool zeroed);
    void adopt(Pixels bits, int width, int height, int format);
    // Gives the bitmap pixels of its own before a write.
    void detach()
    {
        if (m_bits && m_bits.use_count() > 1)
            copyShared();
    }
    void copyShared();

    Pixels m_bits;
    QImage m_handle;
    int m_format = Format24;
    int m_width = 0;
    int m_height = 0;
};
