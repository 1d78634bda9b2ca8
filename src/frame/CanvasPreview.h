#pragma once

#include <functional>

#include <QImage>
#include <QPixmap>
#include <QWidget>

// Shows the snapshot scaled down to fit and centred, never enlarged. The picture is fetched
// from its source only when it is needed (a paint, a geometry question), so a window kept
// hidden never renders it.
class CanvasPreview : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CanvasPreview)

public:
    // source gives the picture to show, null for none; called on the UI thread.
    explicit CanvasPreview(std::function<QImage()> source, QWidget* parent = nullptr);

    // The source's picture changed: fetch it again when next needed.
    void Invalidate();
    // Where the picture is drawn inside the widget; empty without a picture.
    QRect PictureRect() const;
    // A widget point as a picture pixel (may lie outside the picture).
    QPoint ToPicture(const QPoint& widgetPoint) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    const QImage& Image() const;

    std::function<QImage()> m_source;
    // Caches: the fetched picture and its scaled copy for the current size.
    mutable QImage m_image;
    mutable bool m_stale = true;
    QPixmap m_scaled;
};
