#include "frame/OsdWnd.h"

#include "frame/FrameIds.h"

#include <cmath>

#include <QBitmap>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>

namespace {

constexpr int kMargin = 40;

// Text passes of the countdown style, in drawing order: shadow, four-point halo, fill.
void DrawCountdownPasses(QPainter& painter, const QFont& font, const QRectF& box,
                         const QString& text)
{
    constexpr int kOutlineWidth = 1;
    constexpr int kShadowOffset = 1;
    const QColor shadow = QColor::fromRgba(0x2F000000);
    const QColor outline = QColor::fromRgba(0xCFFF7315);
    const QColor top = QColor::fromRgba(0xFFFFB380);
    const QColor bottom = QColor::fromRgba(0xFFFF8C40);
    const int flags = Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip;

    painter.setFont(font);
    const int d = int(std::trunc(double(kShadowOffset + kOutlineWidth) + 0.5));
    painter.setPen(shadow);
    painter.drawText(box.translated(d, d), flags, text);
    painter.setPen(outline);
    for (const QPointF offset : {QPointF(-1, -1), QPointF(1, -1), QPointF(-1, 1), QPointF(1, 1)})
        painter.drawText(box.translated(offset), flags, text);
    QLinearGradient gradient(0, box.top(), 0, box.bottom());
    gradient.setColorAt(0, top);
    gradient.setColorAt(1, bottom);
    painter.setPen(QPen(QBrush(gradient), 0));
    painter.drawText(box, flags, text);
}

} // namespace

QImage RenderCountdownText(const QString& text)
{
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(182);
    font.setBold(true);
    font.setStyleStrategy(QFont::PreferAntialias);
    const QFontMetricsF metrics(font);
    // Outline on both sides plus the shadow's reach, rounded to whole pixels.
    const int width = int(metrics.horizontalAdvance(text) + 2 + 1 + 0.5);
    const int height = int(metrics.height() + 2 + 1 + 0.5);
    if (text.isEmpty() || width <= 0 || height <= 0)
        return {};
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return {};
    image.fill(Qt::transparent);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::TextAntialiasing);
    DrawCountdownPasses(painter, font, QRectF(1, 1, width - 3, height - 3), text);
    painter.end();
    return image.convertToFormat(QImage::Format_ARGB32);
}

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
    m_timers.KillTimer(timer::OsdHide);
    m_timers.KillTimer(timer::OsdFade);
    m_text = text;

    // A text that cannot be rendered shows nothing; the countdown goes on regardless.
    m_image = RenderCountdownText(text);
    QScreen* screen = QGuiApplication::primaryScreen();
    const Rect work = screen ? Rect::fromQRect(screen->availableGeometry()) : Rect();
    if (m_image.isNull()) {
        hide();
    } else {
        const QPoint at = OsdPosition(work, m_image.width(), m_image.height(), kOptions);
        setGeometry(QRect(at, m_image.size()));
        if (m_compositorRunning && m_compositorRunning())
            clearMask();
        else // no per-pixel alpha: cut the window to the glyphs
            setMask(QBitmap::fromImage(m_image.createAlphaMask()));
        show();
        update();
    }
    m_state = Shown;
    if (!(kOptions & (1u << 9)))
        m_timers.StartTimer(timer::OsdHide, kDisplayTime);
}

void COsdWnd::HideOsd()
{
    if (m_state != FadingIn && m_state != Shown)
        return;
    m_timers.KillTimer(timer::OsdHide);
    m_timers.KillTimer(timer::OsdFade);
    OnTimer(timer::OsdHide);
}

void COsdWnd::OnTimer(int id)
{
    if (id == timer::OsdHide) {
        m_timers.KillTimer(timer::OsdHide);
        HideNow();
    }
}

void COsdWnd::HideNow()
{
    hide();
    m_state = Hidden;
}

void COsdWnd::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setCompositionMode(QPainter::CompositionMode_Source);
    painter.drawImage(0, 0, m_image);
}
