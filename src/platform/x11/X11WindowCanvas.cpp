/*
 * Draws pictures and inverted areas directly into a window over Qt's X connection, and copies
 * parts of the screen into a pixmap on the server to be read back later. Pictures are sent without
 * conversion, so creation gives null unless the window and the root of its screen both store
 * pixels like Format_RGB32. Drawing requests may wait in xcb's buffer until Flush. The object is
 * also a native event filter: once MarkDrawn has been called, later exposures of the window are
 * passed to the damage handler.
 */
#include "platform/x11/X11WindowCanvas.h"

#include "platform/x11/PixelConvert.h"
#include "platform/x11/X11Strips.h"
#include "platform/x11/XcbReply.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QtGui/qguiapplication_platform.h>

#include <xcb/xcb.h>

namespace {

// Pictures go out in pieces of about this size: the server's request buffer grows to the
// largest request once and is reused.
constexpr std::size_t kPieceBytes = std::size_t(1) << 20;
// A rectangle takes 8 bytes, so a full request carries 32 KiB, well below the 262140 bytes that
// the core protocol allows.
constexpr std::size_t kRectsPerRequest = 4096;
constexpr std::uint32_t kRgbPlanes = 0x00FFFFFFu;

xcb_connection_t* QtConnection()
{
    auto* x11 = qApp ? qApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
    return x11 ? x11->connection() : nullptr;
}

const xcb_visualtype_t* FindVisual(const xcb_setup_t* setup, xcb_visualid_t id)
{
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens))
        for (auto depths = xcb_screen_allowed_depths_iterator(screens.data); depths.rem;
             xcb_depth_next(&depths))
            for (auto visuals = xcb_depth_visuals_iterator(depths.data); visuals.rem;
                 xcb_visualtype_next(&visuals))
                if (visuals.data->visual_id == id)
                    return visuals.data;
    return nullptr;
}

// Whether a window of this depth and visual stores a pixel as the little-endian word
// 0x..RRGGBB, the layout of Format_RGB32 on this machine.
bool MatchesRgb32(const xcb_setup_t* setup, std::uint8_t depth, const xcb_visualtype_t* visual)
{
    if (Q_BYTE_ORDER != Q_LITTLE_ENDIAN || setup->image_byte_order != XCB_IMAGE_ORDER_LSB_FIRST)
        return false;
    if (!visual || visual->_class != XCB_VISUAL_CLASS_TRUE_COLOR || visual->red_mask != 0xFF0000u ||
        visual->green_mask != 0xFF00u || visual->blue_mask != 0xFFu || (depth != 24 && depth != 32))
        return false;
    // Depth counts only the meaningful bits; the pixmap format tells how they are stored. Pixels
    // of depth 24 may be packed into three bytes, which would not line up with the four-byte
    // pixels of a QImage.
    for (auto formats = xcb_setup_pixmap_formats_iterator(setup); formats.rem;
         xcb_format_next(&formats))
        if (formats.data->depth == depth)
            return formats.data->bits_per_pixel == 32 && formats.data->scanline_pad == 32;
    return false;
}

class X11WindowCanvas final : public WindowCanvas, private QAbstractNativeEventFilter
{
public:
    X11WindowCanvas(xcb_connection_t* c, xcb_window_t window, std::uint8_t depth,
                    const xcb_screen_t& root)
        : m_c(c), m_window(window), m_depth(depth), m_put(xcb_generate_id(c)),
          m_invert(xcb_generate_id(c)), m_root(root.root), m_rootDepth(root.root_depth),
          m_screenGc(xcb_generate_id(c))
    {
        QCoreApplication::instance()->installNativeEventFilter(this);
        // The values must follow the order of their mask bits, lowest first. Graphics exposures
        // are switched off so that copies do not fill the event queue with NoExpose events.
        const std::uint32_t copy[] = {XCB_GX_COPY, 0};
        xcb_create_gc(m_c, m_put, window, XCB_GC_FUNCTION | XCB_GC_GRAPHICS_EXPOSURES, copy);
        // The screen as shown: what windows over the root show, not the root's own pixels.
        const std::uint32_t screen[] = {XCB_SUBWINDOW_MODE_INCLUDE_INFERIORS, 0};
        xcb_create_gc(m_c, m_screenGc, m_root, XCB_GC_SUBWINDOW_MODE | XCB_GC_GRAPHICS_EXPOSURES,
                      screen);
        // Only the colour bits: an alpha byte of a 32-bit window stays opaque.
        const std::uint32_t invert[] = {XCB_GX_INVERT, kRgbPlanes, 0};
        xcb_create_gc(m_c, m_invert, window,
                      XCB_GC_FUNCTION | XCB_GC_PLANE_MASK | XCB_GC_GRAPHICS_EXPOSURES, invert);
        // The limit comes in units of four bytes. A server that takes 65535 units allows 262140
        // bytes, which leaves pieces of 262076; with a larger limit the pieces stay at 1 MiB.
        const std::size_t maxRequest = std::size_t(xcb_get_maximum_request_length(m_c)) * 4;
        // The request header takes 24 bytes.
        m_pieceBytes = std::min(kPieceBytes, maxRequest > 64 ? maxRequest - 64 : maxRequest);
    }
    ~X11WindowCanvas() override
    {
        QCoreApplication::instance()->removeNativeEventFilter(this);
        DropCopy();
        xcb_free_gc(m_c, m_put);
        xcb_free_gc(m_c, m_invert);
        xcb_free_gc(m_c, m_screenGc);
        xcb_flush(m_c);
    }
    X11WindowCanvas(const X11WindowCanvas&) = delete;
    X11WindowCanvas& operator=(const X11WindowCanvas&) = delete;

    // Picture and window share coordinates: the pixel at x, y of the picture lands at x, y of the
    // window. Area outside the picture is clipped away, and a picture in any other format is
    // ignored.
    void Put(const QImage& picture, const QRegion& area) override
    {
        if (picture.format() != QImage::Format_RGB32)
            return;
        for (const QRect& r : area& picture.rect()) {
            const std::size_t rowBytes = std::size_t(r.width()) * 4;
            if (rowBytes > m_pieceBytes)
                continue; // wider than any X window can be
            // The check above keeps this at 1 or more; with 0 the loop below would not advance. In
            // pieces of 1 MiB, a rectangle 800 wide has rows of 3200 bytes, so 327 rows go at a
            // time and a height of 600 takes two requests.
            const int rows = int(m_pieceBytes / rowBytes);
            // Whole rows lie in the picture one after the other and go out as they are.
            const bool direct =
                r.width() == picture.width() && std::size_t(picture.bytesPerLine()) == rowBytes;
            for (int y = r.top(); y <= r.bottom(); y += rows) {
                const int height = std::min(rows, r.bottom() + 1 - y);
                const std::size_t bytes = rowBytes * std::size_t(height);
                const std::uint8_t* data = picture.constScanLine(y) + std::size_t(r.left()) * 4;
                if (!direct) {
                    // The rows of a narrower rectangle lie apart in the picture, but PutImage
                    // wants them one after the other. The buffer is a member so that its memory
                    // serves the next piece as well.
                    m_scratch.resize(bytes);
                    for (int row = 0; row < height; ++row)
                        std::memcpy(m_scratch.data() + rowBytes * std::size_t(row),
                                    picture.constScanLine(y + row) + std::size_t(r.left()) * 4,
                                    rowBytes);
                    data = m_scratch.data();
                }
                // xcb has sent or copied the data when the call returns.
                xcb_put_image(m_c, XCB_IMAGE_FORMAT_Z_PIXMAP, m_window, m_put,
                              std::uint16_t(r.width()), std::uint16_t(height),
                              std::int16_t(r.left()), std::int16_t(y), 0, m_depth,
                              std::uint32_t(bytes), data);
            }
        }
    }

    // A second call with the same area restores the pixels: 0xFF102030 becomes 0xFFEFDFCF and then
    // itself again. This relies on the rectangles of a QRegion not overlapping, since a pixel
    // filled twice in one call would end up unchanged.
    void Invert(const QRegion& area) override
    {
        std::vector<xcb_rectangle_t> rects;
        rects.reserve(std::min<std::size_t>(std::size_t(area.rectCount()), kRectsPerRequest));
        const auto send = [&] {
            if (!rects.empty())
                xcb_poly_fill_rectangle(m_c, m_window, m_invert, std::uint32_t(rects.size()),
                                        rects.data());
            rects.clear();
        };
        // Window coordinates of an X window fit in 16 bits.
        for (const QRect& r : area& QRect(0, 0, 32767, 32767)) {
            rects.push_back({std::int16_t(r.left()), std::int16_t(r.top()),
                             std::uint16_t(r.width()), std::uint16_t(r.height())});
            if (rects.size() == kRectsPerRequest)
                send();
        }
        send();
    }

    void Flush() override { xcb_flush(m_c); }

    void CopyScreen(const QRect& area) override
    {
        // One copy exists at a time. An empty area therefore leaves none, and ReadScreenCopy then
        // returns false.
        DropCopy();
        const QRect screen = area & QRect(0, 0, 32767, 32767);
        if (screen.isEmpty())
            return;
        m_copy = xcb_generate_id(m_c);
        // This is the clipped size, and ReadScreenCopy wants an image of exactly that size. An
        // area that starts at x = -10 and is 100 wide is kept as 90 pixels.
        m_copied = screen.size();
        xcb_create_pixmap(m_c, m_rootDepth, m_copy, m_root, std::uint16_t(screen.width()),
                          std::uint16_t(screen.height()));
        // The server handles a connection's requests in order, so the pixmap shows the screen as
        // it was before anything drawn by later calls, however late it is read. CopyArea needs
        // both sides to have the same depth, hence the root's depth for the pixmap.
        xcb_copy_area(m_c, m_root, m_copy, m_screenGc, std::int16_t(screen.x()),
                      std::int16_t(screen.y()), 0, 0, std::uint16_t(screen.width()),
                      std::uint16_t(screen.height()));
    }

    bool ReadScreenCopy(QImage& target) override
    {
        // A copy can be read once, as it is dropped whether or not the read worked. When a strip
        // fails, the target may already be partly overwritten.
        const bool read =
            m_copy != 0 && target.format() == QImage::Format_RGB32 && target.size() == m_copied &&
            ReadInStrips(m_c, m_copy, QRect(QPoint(0, 0), m_copied),
                         [&target](const std::uint8_t* rows, int y, int height) {
                             CopyXrgbOpaque(rows, std::size_t(target.width()) * 4,
                                            target.scanLine(y), std::size_t(target.bytesPerLine()),
                                            target.width(), height);
                         });
        DropCopy();
        xcb_flush(m_c);
        return read;
    }

    void MarkDrawn() override
    {
        // The request does nothing except supply a sequence number for the mark. Events carry only
        // its low 16 bits, so the filter looks at the signed difference: with the mark at 65530,
        // an exposure numbered 4 gives 10 and counts, while one numbered 65520 gives -10 and is
        // skipped.
        m_drawnFrom = std::uint16_t(xcb_no_operation(m_c).sequence);
        m_marked = true;
    }

    void SetDamageHandler(std::function<void(const QRegion&)> handler) override
    {
        m_damage = std::move(handler);
    }

private:
    void DropCopy()
    {
        if (m_copy != 0)
            xcb_free_pixmap(m_c, m_copy);
        m_copy = 0;
    }

    bool nativeEventFilter(const QByteArray& type, void* message, qintptr* result) override
    {
        (void)result;
        if (type != "xcb_generic_event_t" || !m_marked || !m_damage)
            return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        if ((event->response_type & 0x7F) != XCB_EXPOSE)
            return false;
        const auto* expose = reinterpret_cast<const xcb_expose_event_t*>(event);
        // An event carries the sequence of the last request the server had handled: one
        // from before the mark was lost before the window was drawn.
        if (expose->window != m_window ||
            std::int16_t(std::uint16_t(expose->sequence - m_drawnFrom)) < 0)
            return false;
        m_damage(QRegion(expose->x, expose->y, expose->width, expose->height));
        // Qt still sees the event: it keeps track of the window being shown.
        return false;
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window;
    std::uint8_t m_depth;
    xcb_gcontext_t m_put;
    xcb_gcontext_t m_invert;
    xcb_window_t m_root;
    std::uint8_t m_rootDepth;
    xcb_gcontext_t m_screenGc;
    // Zero while there is no copy; DropCopy relies on this to free each pixmap only once.
    xcb_pixmap_t m_copy = 0;
    QSize m_copied;
    std::size_t m_pieceBytes = kPieceBytes;
    std::vector<std::uint8_t> m_scratch;
    std::function<void(const QRegion&)> m_damage;
    std::uint16_t m_drawnFrom = 0;
    bool m_marked = false;
};

} // namespace

std::unique_ptr<WindowCanvas> createWindowCanvasOnQtConnection(WindowId window)
{
    xcb_connection_t* c = QtConnection();
    if (!c || window == NoWindow)
        return nullptr;
    const auto w = xcb_window_t(window);
    // Both questions go out before the first answer is awaited, so together they cost about one
    // round trip.
    const auto geometryCookie = xcb_get_geometry(c, w);
    const auto attributesCookie = xcb_get_window_attributes(c, w);
    Reply<xcb_get_geometry_reply_t> geometry(xcb_get_geometry_reply(c, geometryCookie, nullptr));
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, attributesCookie, nullptr));
    if (!geometry || !attributes || attributes->_class != XCB_WINDOW_CLASS_INPUT_OUTPUT)
        return nullptr;
    const xcb_setup_t* setup = xcb_get_setup(c);
    if (!MatchesRgb32(setup, geometry->depth, FindVisual(setup, attributes->visual)))
        return nullptr;
    // The screen is read the same way, from the root of the window's screen.
    for (auto screens = xcb_setup_roots_iterator(setup); screens.rem; xcb_screen_next(&screens)) {
        const xcb_screen_t& screen = *screens.data;
        if (screen.root == geometry->root)
            return MatchesRgb32(setup, screen.root_depth, FindVisual(setup, screen.root_visual))
                       ? std::make_unique<X11WindowCanvas>(c, w, geometry->depth, screen)
                       : nullptr;
    }
    return nullptr;
}
