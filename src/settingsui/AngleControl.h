#pragma once

#include <QWidget>

// A small dial that holds one angle in degrees, counted counter-clockwise from the right.
// The mouse sets it from the point pressed or dragged to; with the focus, the arrow keys
// turn it by one degree and Page Up / Page Down by fifteen.
class CAngleControl : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAngleControl)

public:
    explicit CAngleControl(QWidget* parent = nullptr);

    int angle() const { return m_angle; }
    // Stores the angle as given (the shadow page keeps a typed sign); no signal.
    void setAngle(int angle);
    QSize sizeHint() const override;

    // The angle that a point in the control stands for, or the current angle at the exact
    // centre, where there is no direction.
    int AngleAt(QPoint point) const;

signals:
    // The user turned the dial.
    void angleChanged(int angle);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void UserSets(int angle);

    int m_angle = 0;
};
