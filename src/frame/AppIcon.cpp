#include "frame/AppIcon.h"

#include <QString>

QIcon AppIcon()
{
    Q_INIT_RESOURCE(icons);
    // Rendered from resources/icons/vellumo.svg, one picture per size it was drawn for.
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256})
        icon.addFile(QStringLiteral(":/icons/vellumo-%1.png").arg(size), QSize(size, size));
    return icon;
}
