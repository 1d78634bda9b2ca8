#include "frame/AppIcon.h"

#include <QPainter>
#include <QPixmap>

QIcon AppIcon()
{
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64}) {
        QPixmap pixmap(size, size);
        pixmap.fill(Qt::transparent);
        QPainter p(&pixmap);
        p.setRenderHint(QPainter::Antialiasing);
        const qreal s = size / 16.0;
        // A camera body with its lens.
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x2f, 0x6f, 0xb5));
        p.drawRoundedRect(QRectF(1 * s, 4 * s, 14 * s, 10 * s), 2 * s, 2 * s);
        p.drawRect(QRectF(5 * s, 2.5 * s, 6 * s, 2 * s));
        p.setBrush(QColor(0xff, 0xb3, 0x80));
        p.drawEllipse(QPointF(8 * s, 9 * s), 3.5 * s, 3.5 * s);
        p.setBrush(QColor(0x20, 0x20, 0x20));
        p.drawEllipse(QPointF(8 * s, 9 * s), 2 * s, 2 * s);
        p.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}
