#include "frame/CanvasPreview.h"

#include <QPainter>

CanvasPreview::CanvasPreview(QWidget* parent) : QWidget(parent)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
}

void CanvasPreview::SetImage(const QImage& image)
{
    m_image = image;
    update();
}

QRect CanvasPreview::PictureRect() const
{
    if (m_image.isNull())
        return {};
    QSize size = m_image.size();
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QPoint CanvasPreview::ToPicture(const QPoint& p) const
{
    const QRect r = PictureRect();
    if (r.isEmpty())
        return p;
    return QPoint(int((p.x() - r.x()) * qint64(m_image.width()) / r.width()),
                  int((p.y() - r.y()) * qint64(m_image.height()) / r.height()));
}

void CanvasPreview::paintEvent(QPaintEvent*)
{
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, m_image);
}
