/*
 * Draws a picture obtained from a callback, through two caches: m_image for the fetched picture
 * and m_scaled for the copy at drawing size. Invalidate drops both and requests a repaint; the
 * next call of Image fetches again, PictureRect fits the result into the widget, and paintEvent
 * rescales only if the needed pixel size has changed.
 */
#include "frame/CanvasPreview.h"

#include <QPainter>

CanvasPreview::CanvasPreview(std::function<QImage()> source, QWidget* parent)
    : QWidget(parent), m_source(std::move(source))
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

void CanvasPreview::Invalidate()
{
    m_stale = true;
    m_image = QImage();
    m_scaled = QPixmap();
    update();
}

const QImage& CanvasPreview::Image() const
{
    if (m_stale) {
        m_image = m_source ? m_source() : QImage();
        // Cleared for a null picture too, so an empty answer is kept until the next Invalidate.
        m_stale = false;
    }
    return m_image;
}

QRect CanvasPreview::PictureRect() const
{
    const QImage& image = Image();
    if (image.isNull())
        return {};
    QSize size = image.size();
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QPoint CanvasPreview::ToPicture(const QPoint& p) const
{
    const QRect r = PictureRect();
    if (r.isEmpty())
        return p;
    // PictureRect has already fetched m_image. With an 800 pixel wide picture drawn 400 wide from
    // x = 50, widget x 150 gives 100 * 800 / 400 = 200.
    return QPoint(int((p.x() - r.x()) * qint64(m_image.width()) / r.width()),
                  int((p.y() - r.y()) * qint64(m_image.height()) / r.height()));
}

void CanvasPreview::paintEvent(QPaintEvent*)
{
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    // The copy is made in device pixels: a 400x300 target at ratio 1.5 needs 600x450.
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    if (m_scaled.isNull() || m_scaled.size() != pixels) {
        // Smooth scaling of a large picture is slow: done once per size, not per repaint.
        m_scaled = QPixmap::fromImage(
            m_image.size() == pixels
                ? m_image
                : m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), m_scaled);
}
