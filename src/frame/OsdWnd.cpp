/*
 * Draws a text into an image once and shows that image for a limited time in a borderless window
 * that takes no input. ShowOsdText drives it: RenderCountdownText makes m_image, OsdPosition turns
 * its size into a place, and the hide timer starts last. paintEvent only copies m_image, so the
 * image must be set before the repaint is asked for. HideOsd is reached from the timer or from a
 * text that gave no image.
 */
#include "frame/OsdWnd.h"

#include "command/CommandIds.h"
#include "document/StyledText.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int kMargin = 40;

TextStyle CountdownStyle()
{
    TextStyle style;
    SetStyleFont(style, CreateFontByName(QStringLiteral("Arial"), FontUnitPixel, 182, FontBold));
    style.topColor = 0xFFFFB380;
    style.bottomColor = 0xFFFF8C40;
    style.outlineColor = 0xCFFF7315;
    style.outlineWidth = 1;
    style.shadowColor = 0x2F000000;
    style.shadowOffset = 1;
    return style;
}

} // namespace

QImage RenderCountdownText(const QString& text)
{
    if (text.isEmpty())
        return {};
    const TextStyle style = CountdownStyle();
    float measuredWidth = 0;
    float measuredHeight = 0;
    if (!MeasureStyledText(style, nullptr, text, measuredWidth, measuredHeight))
        return {};
    // Rounds to the nearest pixel: 100.4 gives 100 and 100.5 gives 101. A size under half a pixel
    // becomes 0 and is refused below.
    const int width = int(measuredWidth + 0.5f);
    const int height = int(measuredHeight + 0.5f);
    if (width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    // A new QImage holds undefined pixels, so the area around the glyphs has to be cleared.
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing);
    DrawStyledText(0, 0, width, height, style, painter, text);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

// Bit 12 wins over 13, and bit 14 over 15. With kOptions only bit 12 of the four is set: a 200x210
// image in a work area of 0,0 to 1920,1040 lands at x = 1920 - 200 - 40 = 1680, y = 1040 - 210 =
// 830. Centring adds both edges, so it also holds for a work area that does not start at 0.
QPoint OsdPosition(const Rect& work, int width, int height, unsigned options)
{
    int x = work.left + kMargin;
    if (options & (1u << 12))
        x = work.right - width - kMargin;
    else if (options & (1u << 13))
        x = (work.left + work.right - width) / 2;
    int y = work.bottom - height;
    if (options & (1u << 14))
        y = work.top;
    else if (options & (1u << 15))
        y = (work.top + work.bottom - height) / 2;
    return {x, y};
}

COsdWnd::COsdWnd(std::function<bool()> compositorRunning, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                         Qt::WindowTransparentForInput | Qt::WindowDoesNotAcceptFocus |
                         Qt::X11BypassWindowManagerHint),
      m_compositorRunning(std::move(compositorRunning)), m_timers([this](int id) { OnTimer(id); })
{
    setWindowTitle(QStringLiteral("OSD"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
}

COsdWnd::~COsdWnd() = default;

void COsdWnd::ShowOsdText(const QString& text)
{
    // Each text gets the full display time: one shown 1500 ms after another stays until 3500 ms,
    // not 2000.
    m_timers.KillTimer(timer::OsdHide);
    m_text = text;

    // A text that cannot be rendered shows nothing; the countdown goes on regardless.
    m_image = RenderCountdownText(text);
    if (m_image.isNull()) {
        HideOsd();
        return;
    }
    QScreen* screen = QGuiApplication::primaryScreen();
    const Rect work = screen ? Rect::fromQRect(screen->availableGeometry()) : Rect();
    const QPoint at = OsdPosition(work, m_image.width(), m_image.height(), kOptions);
    setGeometry(QRect(at, m_image.size()));
    // Asked anew each time, since a compositor can come or go between shows; clearMask undoes the
    // shape left by a show without one. An empty function counts as no compositor.
    if (m_compositorRunning && m_compositorRunning())
        clearMask();
    else // no per-pixel alpha: cut the window to the glyphs
        setMask(QBitmap::fromImage(m_image.createAlphaMask()));
    show();
    // show() does nothing on a window already visible, so the new image needs its own repaint
    // request.
    update();
    m_state = Shown;
    m_timers.StartTimer(timer::OsdHide, kDisplayTime);
}

void COsdWnd::HideOsd()
{
    // The timer repeats until killed and would otherwise call this again every kDisplayTime.
    m_timers.KillTimer(timer::OsdHide);
    hide();
    m_state = Hidden;
}

void COsdWnd::OnTimer(int id)
{
    if (id == timer::OsdHide)
        HideOsd();
}

void COsdWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Copies the image's alpha as it is instead of blending the image over what the window holds.
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_image);
}
