/*
 * Shows a colour as a swatch and lets the user change it through a palette menu, a colour dialog
 * or a screen eyedropper. The dialog and the eyedropper report through Choose, which stores the
 * colour and emits colorChanged; the palette cells do the same two steps themselves. While
 * m_picking is set, the mouse and key handlers divert events from the normal button behaviour.
 * StartPicking and StopPicking must stay paired, because the first grabs the pointer and keyboard
 * and the second releases them.
 */
#include "document/view/ColorButton.h"

#include "document/DrawObj.h"
#include "document/view/ScreenColor.h"

#include <QColorDialog>
#include <QGridLayout>
#include <QIcon>
#include <QKeyEvent>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWidgetAction>

namespace {

constexpr int kSwatch = 14;
constexpr int kIcon = 16;
constexpr int kPaletteColumns = 8;

// A grid of swatches; a click chooses and closes the menu it sits in.
class PaletteGrid : public QWidget
{
public:
    // The click handlers keep references to both arguments. This holds because the menu is a child
    // of the button and the grid lives under the menu.
    PaletteGrid(CColorButton& owner, QMenu& menu) : QWidget(&menu)
    {
        auto* grid = new QGridLayout(this);
        grid->setSpacing(2);
        grid->setContentsMargins(4, 4, 4, 4);
        const QList<QColor>& colours = CColorButton::PaletteColors();
        for (int i = 0; i < colours.size(); ++i) {
            const QColor colour = colours[i];
            auto* cell = new QToolButton(this);
            cell->setAutoRaise(true);
            cell->setIconSize(QSize(kIcon, kIcon));
            cell->setIcon(QIcon(CColorButton::SwatchPixmap(colour, true, devicePixelRatioF())));
            cell->setToolTip(colour.name().toUpper().mid(1));
            cell->setAccessibleName(colour.name());
            // A click on a widget inside a QWidgetAction does not close the menu by itself, hence
            // the explicit close. The signal goes out even when the cell's colour is already the
            // current one.
            connect(cell, &QToolButton::clicked, &owner, [&owner, &menu, colour] {
                menu.close();
                owner.setColor(colour);
                emit owner.colorChanged(colour);
            });
            // Fills row by row: index 10 lands in row 1, column 2.
            grid->addWidget(cell, i / kPaletteColumns, i % kPaletteColumns);
        }
    }
};

} // namespace

CColorButton::CColorButton(QWidget* parent)
    : QToolButton(parent), m_color(ColorFromColorref(TheObjectDefaults().color))
{
    setPopupMode(QToolButton::MenuButtonPopup);
    setToolButtonStyle(Qt::ToolButtonIconOnly);
    setIconSize(QSize(kIcon, kIcon));
    setMenu(BuildMenu());
    connect(this, &QToolButton::clicked, this, [this] { ChooseButtonColor(); });
    UpdateSwatch();
}

const QList<QColor>& CColorButton::PaletteColors()
{
    static const QList<QColor> colours = [] {
        static constexpr QRgb rgb[] = {
            0x000000, 0x993300, 0x333300, 0x003300, 0x003366, 0x000080, 0x333399, 0x333333,
            0x800000, 0xFF6600, 0x808000, 0x008000, 0x008080, 0x0000FF, 0x666699, 0x808080,
            0xFF0000, 0xFF9900, 0x99CC00, 0x339966, 0x33CCCC, 0x3366FF, 0x800080, 0x969696,
            0xFF00FF, 0xFFCC00, 0xFFFF00, 0x00FF00, 0x00FFFF, 0x00CCFF, 0x993366, 0xC0C0C0,
            0xFF99CC, 0xFFCC99, 0xFFFF99, 0xCCFFCC, 0xCCFFFF, 0x99CCFF, 0xCC99FF, 0xFFFFFF,
        };
        QList<QColor> list;
        // QColor::fromRgb ignores the alpha byte, so these values, whose top byte is zero, still
        // become opaque colours.
        for (QRgb c : rgb)
            list << QColor::fromRgb(c);
        return list;
    }();
    return colours;
}

QPixmap CColorButton::SwatchPixmap(const QColor& color, bool enabled, qreal devicePixelRatio)
{
    // The pixmap is sized in device pixels but painted in logical ones: at ratio 2 it is 32 pixels
    // wide, while the drawing below still works in a 16 by 16 square.
    QPixmap pixmap(QSize(kIcon, kIcon) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const int left = (kIcon - kSwatch) / 2;
    const QRect swatch(left, left, kSwatch, kSwatch);
    const QColor grey(0xA0, 0xA0, 0xA0);
    QColor fill = color;
    QColor frame = Qt::black;
    // The disabled state is tested first, so a disabled button looks the same with or without a
    // colour and gets no red stroke.
    if (!enabled) {
        fill = QColor(0xB4, 0xB4, 0xB4);
        frame = grey;
    } else if (!color.isValid()) {
        fill = Qt::white;
        frame = grey;
    }
    // Frame and inside as two fills: exact at every device pixel ratio.
    painter.fillRect(swatch, frame);
    painter.fillRect(swatch.adjusted(1, 1, -1, -1), fill);
    if (enabled && !color.isValid()) {
        // "None" is struck through from the lower left to the upper right.
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(QPen(Qt::red, 2));
        // With the swatch spanning 1 to 14, the stroke runs from (3, 12) to (12, 3), inside the
        // frame.
        painter.drawLine(QPointF(swatch.left() + 2, swatch.bottom() - 2),
                         QPointF(swatch.right() - 2, swatch.top() + 2));
    }
    return pixmap;
}

void CColorButton::setColor(const QColor& color)
{
    // QColor's comparison also looks at the colour model, so an HSV red would differ from the same
    // RGB red. Converting first, and reducing every invalid colour to one value, makes the test
    // below reliable.
    const QColor next = color.isValid() ? color.toRgb() : QColor();
    if (next == m_color)
        return;
    m_color = next;
    UpdateSwatch();
}

bool CColorButton::ChooseButtonColor()
{
    // The dialog needs a valid starting colour, so "none" opens it on white. An invalid result
    // means the user cancelled, and then nothing changes.
    const QColor chosen =
        QColorDialog::getColor(m_color.isValid() ? m_color : QColor(Qt::white), parentWidget(),
                               tr("Colour"), QColorDialog::DontUseNativeDialog);
    if (!chosen.isValid())
        return false;
    Choose(chosen);
    return true;
}

void CColorButton::StartPicking()
{
    if (m_picking)
        return;
    m_picking = true;
    // Kept for StopPicking, since each pointer move overwrites m_color.
    m_beforePicking = m_color;
    // Without tracking, moves would arrive only while a button is held. The grabs bring in events
    // from outside the button, and Escape whichever widget has the focus.
    setMouseTracking(true);
    grabMouse(Qt::CrossCursor);
    grabKeyboard();
}

void CColorButton::StopPicking(bool keep)
{
    if (!m_picking)
        return;
    // The flag and both grabs are cleared before Choose emits, so a slot that opens a window or
    // asks IsPicking finds picking already over.
    m_picking = false;
    setMouseTracking(false);
    releaseMouse();
    releaseKeyboard();
    // Listeners have followed every sampled colour, so going back must emit as well; if the colour
    // never changed, they hear nothing.
    if (!keep && m_beforePicking != m_color)
        Choose(m_beforePicking);
}

void CColorButton::Choose(const QColor& color)
{
    setColor(color);
    // Sends the stored colour, already converted to RGB, rather than the argument, and does so
    // even when setColor found no change.
    emit colorChanged(m_color);
}

void CColorButton::mousePressEvent(QMouseEvent* event)
{
    if (!m_picking) {
        QToolButton::mousePressEvent(event);
        return;
    }
    // The press takes no sample of its own: a left click keeps the colour from the last move. The
    // base class never sees this press, so it neither starts a click nor opens the menu.
    StopPicking(event->button() == Qt::LeftButton);
    event->accept();
}

void CColorButton::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_picking) {
        QToolButton::mouseMoveEvent(event);
        return;
    }
    // Global coordinates are needed because the pointer is usually outside the button. When no
    // colour can be read, the last one stays.
    if (const std::optional<QColor> colour = SampleScreenColor(event->globalPosition().toPoint()))
        Choose(*colour);
    event->accept();
}

void CColorButton::mouseReleaseEvent(QMouseEvent* event)
{
    if (m_picking) {
        event->accept();
        return;
    }
    // The release after the press that ended picking also arrives here, since m_picking is already
    // false; the base button was never down, so no click follows.
    QToolButton::mouseReleaseEvent(event);
}

void CColorButton::keyPressEvent(QKeyEvent* event)
{
    if (m_picking && event->key() == Qt::Key_Escape) {
        StopPicking(false);
        event->accept();
        return;
    }
    QToolButton::keyPressEvent(event);
}

void CColorButton::UpdateSwatch()
{
    QIcon icon;
    // Supplying a disabled pixmap keeps Qt from deriving its own greyed version, and the two
    // ratios let the icon stay sharp on dense screens.
    for (qreal ratio : {1.0, 2.0}) {
        icon.addPixmap(SwatchPixmap(m_color, true, ratio), QIcon::Normal);
        icon.addPixmap(SwatchPixmap(m_color, false, ratio), QIcon::Disabled);
    }
    setIcon(icon);
    setToolTip(m_color.isValid() ? tr("Colour %1").arg(m_color.name().toUpper().mid(1))
                                 : tr("No colour"));
}

QMenu* CColorButton::BuildMenu()
{
    // QToolButton::setMenu does not take ownership, so the parent given here is what deletes the
    // menu.
    auto* menu = new QMenu(this);
    auto* palette = new QWidgetAction(menu);
    palette->setDefaultWidget(new PaletteGrid(*this, *menu));
    menu->addAction(palette);
    menu->addSeparator();
    menu->addAction(tr("&More Colours..."), this, [this] { ChooseButtonColor(); });
    // Queued: the menu still holds the pointer while its action runs.
    menu->addAction(tr("&Pick from Screen"), this,
                    [this] { QTimer::singleShot(0, this, &CColorButton::StartPicking); });
    return menu;
}
