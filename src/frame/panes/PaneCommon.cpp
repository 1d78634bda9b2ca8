/*
 * Builds what the two panes share: the file menu and the painted icons. The menu holds no state of
 * its own; it sends command ids to the host and asks it for their status. Each icon function hands
 * a drawing routine to Painted, which runs it once per resolution, so a routine works in 24 x 24
 * logical units and must draw the same picture each time.
 */
#include "frame/panes/PaneCommon.h"

#include "command/CommandIds.h"
#include "frame/panes/PaneHost.h"

#include <functional>

#include <QMenu>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>

QMenu* CreateFileMenu(PaneHost& host, QWidget* parent)
{
    auto* menu = new QMenu(parent);
    const struct
    {
        int id;
        const char* text;
    } items[] = {
        {cmd::Save, QT_TRANSLATE_NOOP("Pane", "&Save")},
        {cmd::OpenFileLocation, QT_TRANSLATE_NOOP("Pane", "Open File &Location")},
        {cmd::CopyFilePath, QT_TRANSLATE_NOOP("Pane", "&Copy File Path")},
        {cmd::RenameSavedFile, QT_TRANSLATE_NOOP("Pane", "&Rename File...")},
        {cmd::DeleteSavedFile, QT_TRANSLATE_NOOP("Pane", "&Delete File")},
    };
    for (const auto& item : items) {
        QAction* action = menu->addAction(QMenu::tr(item.text));
        // Copied for the lambda, which outlives the loop and its array. The host is held by
        // reference and so has to outlive the menu.
        const int id = item.id;
        QObject::connect(action, &QAction::triggered, menu,
                         [&host, id] { host.ExecuteCommand(id); });
        // The separator is an action without data, which is why the handler below skips
        // separators: its id would read as 0.
        if (id == cmd::Save)
            menu->addSeparator();
        action->setData(id);
    }
    // Asked again at each opening, because the command states can change while the menu is closed.
    QObject::connect(menu, &QMenu::aboutToShow, menu, [&host, menu] {
        for (QAction* action : menu->actions())
            if (!action->isSeparator())
                action->setEnabled(host.CommandStatus(action->data().toInt()).enabled);
    });
    return menu;
}

namespace {

// Makes one icon from a 24-pixel and a 48-pixel pixmap, so that it stays sharp on a screen scaled
// to 200%.
QIcon Painted(const std::function<void(QPainter&)>& paint)
{
    QIcon icon;
    for (qreal ratio : {1.0, 2.0}) {
        QPixmap pixmap(QSize(24, 24) * ratio);
        // Has to be set before the painter is created: with ratio 2 the painter then maps 24
        // logical units onto 48 pixels, and the drawing code needs no scaling.
        pixmap.setDevicePixelRatio(ratio);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(
            QPen(QColor(0x30, 0x30, 0x30), 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        paint(painter);
        // Painting must be over before the pixmap is copied into the icon.
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

} // namespace

QIcon DrawToolIcon(int tool)
{
    return Painted([tool](QPainter& p) {
        switch (tool) {
        case 0: { // select: the pointer arrow
            QPainterPath arrow;
            arrow.moveTo(7, 4);
            arrow.lineTo(7, 19);
            arrow.lineTo(11, 15);
            arrow.lineTo(14, 21);
            arrow.lineTo(16, 20);
            arrow.lineTo(13, 14);
            arrow.lineTo(18, 14);
            arrow.closeSubpath();
            p.setBrush(Qt::white);
            p.setPen(QPen(Qt::black, 1.5));
            p.drawPath(arrow);
            break;
        }
        case 1: // crop: two corner brackets
            p.drawPolyline(QPolygonF({{7, 3}, {7, 17}, {21, 17}}));
            p.drawPolyline(QPolygonF({{3, 7}, {17, 7}, {17, 21}}));
            break;
        case 2:
            p.drawRect(QRectF(4, 6, 16, 12));
            break;
        case 3:
            p.drawRoundedRect(QRectF(4, 6, 16, 12), 4, 4);
            break;
        case 4:
            p.drawEllipse(QRectF(4, 6, 16, 12));
            break;
        case 5:
            p.drawLine(QPointF(5, 19), QPointF(19, 5));
            break;
        case 6:
            p.drawLine(QPointF(5, 19), QPointF(19, 5));
            p.drawPolyline(QPolygonF({{11, 5}, {19, 5}, {19, 13}}));
            break;
        // Tool 7, and any number without a case above, gets the letter.
        default: {
            QFont font = p.font();
            font.setPixelSize(18);
            font.setBold(true);
            p.setFont(font);
            p.drawText(QRectF(0, 0, 24, 24), Qt::AlignCenter, QStringLiteral("A"));
            break;
        }
        }
    });
}

QIcon CaptureModeIcon(int mode)
{
    return Painted([mode](QPainter& p) {
        const QColor blue(0x2F, 0x6F, 0xC8);
        switch (mode) {
        case 0: // full screen: a monitor
            p.drawRect(QRectF(3, 4, 18, 12));
            p.drawLine(QPointF(12, 16), QPointF(12, 20));
            p.drawLine(QPointF(8, 20), QPointF(16, 20));
            // The outline's 2-unit pen reaches 1 unit inwards, to x = 4, and the fill starts at 5,
            // which leaves a gap of 1 unit all round.
            p.fillRect(QRectF(5, 6, 14, 8), blue);
            break;
        case 1: // application: two windows
            p.drawRect(QRectF(3, 3, 13, 11));
            // The white fill hides the corner of the first window that lies behind the second, so
            // it has to come between the two outlines.
            p.fillRect(QRectF(8, 9, 13, 11), Qt::white);
            p.drawRect(QRectF(8, 9, 13, 11));
            p.fillRect(QRectF(8, 9, 13, 3), blue);
            break;
        case 2: // window
            p.drawRect(QRectF(3, 5, 18, 14));
            p.fillRect(QRectF(3, 5, 18, 4), blue);
            break;
        case 3: // object: a button with a pointer
            p.drawRoundedRect(QRectF(3, 7, 14, 9), 2, 2);
            // Set only after the button is drawn, so the button stays hollow and the pointer is
            // filled.
            p.setBrush(blue);
            p.drawPolygon(QPolygonF({{14, 12}, {14, 22}, {17, 19}, {21, 21}}));
            break;
        default: // region: a dashed rectangle
            p.setPen(QPen(QColor(0x30, 0x30, 0x30), 2, Qt::DashLine));
            p.drawRect(QRectF(3, 5, 18, 14));
            break;
        }
    });
}
