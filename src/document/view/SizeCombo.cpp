/*
 * Fills a combo box with the five size steps, each with an icon of its line, and reports the
 * user's choice as a step index equal to the row.
 */
#include "document/view/SizeCombo.h"

#include "document/DrawObj.h"

#include <algorithm>

#include <QIcon>
#include <QPainter>

namespace {

// A line as thick as the step's pen, to tell the steps apart at a glance.
QIcon StepIcon(int step)
{
    QIcon icon;
    const QSize size(24, 12);
    // One pixmap for normal and one for double-density screens: 24 x 12 and 48 x 24 pixels.
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(size * ratio);
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        const qreal width = PenWidthForStep(step);
        painter.fillRect(QRectF(1, (size.height() - width) / 2, size.width() - 2, width),
                         Qt::black);
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

CSizeCombo::CSizeCombo(QWidget* parent) : QComboBox(parent)
{
    const QString names[kSteps] = {tr("Smallest"), tr("Small"), tr("Medium"), tr("Large"),
                                   tr("Largest")};
    setIconSize(QSize(24, 12));
    for (int step = 0; step < kSteps; ++step)
        addItem(StepIcon(step), names[step]);
    setCurrentIndex(TheObjectDefaults().sizeIndex);
    // activated comes from user choices, unlike currentIndexChanged, which setSizeIndex would
    // trigger too.
    connect(this, &QComboBox::activated, this, &CSizeCombo::sizeIndexChanged);
}

void CSizeCombo::setSizeIndex(int sizeIndex)
{
    setCurrentIndex(std::clamp(sizeIndex, 0, kSteps - 1));
}
