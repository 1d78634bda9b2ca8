/*
 * Turns mouse and key input into a whole-degree angle and paints that angle as a grey sector on a
 * button-like face. Mouse handlers convert the pointer position with AngleAt, keys step from the
 * stored value, and both end in UserSets, which stores, repaints and signals. setAngle stores and
 * repaints silently, so m_angle may lie outside 0 to 359 until the user changes it.
 */
#include "settingsui/AngleControl.h"

#include <cmath>
#include <numbers>

#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionButton>

namespace {

constexpr int kPageStep = 15;

// The remainder keeps the sign of a negative angle, hence the second round: -30 stays -30, becomes
// 330, and ends as 330.
int Normalised(int angle)
{
    return ((angle % 360) + 360) % 360;
}

} // namespace

CAngleControl::CAngleControl(QWidget* parent) : QWidget(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize CAngleControl::sizeHint() const
{
    return {48, 48};
}

void CAngleControl::setAngle(int angle)
{
    if (angle == m_angle)
        return;
    m_angle = angle;
    update();
}

int CAngleControl::AngleAt(QPoint p) const
{
    const int cx = width() / 2;
    const int cy = height() / 2;
    if (p.x() == cx && p.y() == cy)
        return m_angle;
    // Single precision, as the dial has always measured: |dy / 0| is infinity, 90 degrees.
    const float ratio = std::fabs(float(p.y() - cy) / float(p.x() - cx));
    // atan yields only 0 to 90, truncated; the side of the centre then picks the quadrant. With dx
    // -10 and dy -20, 63 becomes 117; with dy 20, 243.
    int a = int(std::atan(ratio) * 180.0f / std::numbers::pi_v<float>);
    if (p.x() < cx)
        a = 180 - a;
    if (p.y() > cy)
        a = 360 - a;
    // Just below the horizontal on the right, a truncates to 0 and 360 - 0 must wrap to 0.
    return a % 360;
}

// An unchanged angle emits nothing, so a release where the press was does not signal twice.
void CAngleControl::UserSets(int angle)
{
    if (angle == m_angle)
        return;
    m_angle = angle;
    update();
    emit angleChanged(m_angle);
}

void CAngleControl::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    QStyleOptionButton option;
    option.initFrom(this);
    style()->drawControl(QStyle::CE_PushButtonBevel, &option, &painter, this);

    const int d = std::min(width(), height()) - 4;
    if (d <= 0)
        return;
    const QRectF circle((width() - d) / 2.0, (height() - d) / 2.0, d, d);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0xEE, 0xEE, 0xEE));
    painter.drawEllipse(circle);
    // White from 0 degrees clockwise to the angle: the grey part is the angle itself.
    painter.setPen(QPen(Qt::black, 1));
    painter.setBrush(Qt::white);
    // Ranges from 1 to 360. Pie angles are sixteenths of a degree, negative for clockwise: angle
    // 90 gives white 270, a span of -4320.
    const int white = 360 - Normalised(m_angle);
    if (white < 360)
        painter.drawPie(circle, 0, -white * 16);
    else
        painter.drawEllipse(circle);
    painter.setPen(QPen(Qt::black, 2));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    if (hasFocus()) {
        QStyleOptionFocusRect focus;
        focus.initFrom(this);
        style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &painter, this);
    }
}

void CAngleControl::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton)
        return QWidget::mousePressEvent(e);
    setFocus(Qt::MouseFocusReason);
    UserSets(AngleAt(e->position().toPoint()));
}

void CAngleControl::mouseMoveEvent(QMouseEvent* e)
{
    if (e->buttons() & Qt::LeftButton)
        UserSets(AngleAt(e->position().toPoint()));
}

void CAngleControl::mouseReleaseEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton)
        UserSets(AngleAt(e->position().toPoint()));
}

void CAngleControl::keyPressEvent(QKeyEvent* e)
{
    int step = 0;
    switch (e->key()) {
    case Qt::Key_Up:
    case Qt::Key_Right:
        step = 1;
        break;
    case Qt::Key_Down:
    case Qt::Key_Left:
        step = -1;
        break;
    case Qt::Key_PageUp:
        step = kPageStep;
        break;
    case Qt::Key_PageDown:
        step = -kPageStep;
        break;
    case Qt::Key_Home:
        UserSets(0);
        return;
    default:
        return QWidget::keyPressEvent(e);
    }
    // Wraps past either end: 350 plus 15 gives 5.
    UserSets(Normalised(m_angle + step));
}
