#pragma once

#include <QImage>
#include <QWidget>

// Shows the snapshot scaled down to fit and centred, never enlarged.
class CanvasPreview : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CanvasPreview)

public:
    explicit CanvasPreview(QWidget* parent = nullptr);

    void SetImage(const QImage& image);
    // Where the picture is drawn inside the widget; empty without a picture.
    QRect PictureRect() const;
    // A widget point as a picture pixel (may lie outside the picture).
    QPoint ToPicture(const QPoint& widgetPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QImage m_image;
};
