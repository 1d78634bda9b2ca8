// Fills the screen with a picture that compresses like a real desktop: photo-like
// gradients and noise, window-like panels and lines of text.
#include <QApplication>
#include <QPainter>
#include <QRandomGenerator>
#include <QScreen>
#include <QWidget>

namespace {

// One paint handler draws the whole picture back to front, so the marker square, drawn last, is
// never covered by a panel. Nothing is cached: each repaint draws everything again. main shows one
// such widget over the primary screen until the event loop ends.
class Fill : public QWidget
{
protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        // The fixed seed gives the same picture on every repaint at the same size; an extra draw
        // from it would shift all later values.
        QRandomGenerator random(42);
        QLinearGradient sky(0, 0, width(), height());
        sky.setColorAt(0, QColor(30, 80, 140));
        sky.setColorAt(1, QColor(200, 150, 90));
        p.fillRect(rect(), sky);
        // Drawn unscaled over the bottom-left quarter; alpha 40 of 255 lets the gradient show
        // through.
        QImage noise(width() / 2, height() / 2, QImage::Format_ARGB32);
        for (int y = 0; y < noise.height(); ++y)
            for (int x = 0; x < noise.width(); ++x)
                noise.setPixel(x, y,
                               qRgba(int(random.bounded(256)), int(random.bounded(256)),
                                     int(random.bounded(256)), 40));
        p.drawImage(QRect(0, height() / 2, width() / 2, height() / 2), noise);
        for (int i = 0; i < 6; ++i) {
            // Panels stay on screen: at width 3840, x is at most 2559 and the panel 1280 wide, so
            // it ends by 3839.
            const QRect panel(int(random.bounded(width() * 2 / 3)),
                              int(random.bounded(height() * 2 / 3)), width() / 3, height() / 3);
            p.fillRect(panel, QColor(245, 245, 245));
            p.fillRect(QRect(panel.topLeft(), QSize(panel.width(), 28)), QColor(60, 90, 160));
            p.setPen(Qt::black);
            // Starting at 40 keeps the text below the 28-pixel title bar.
            for (int line = 40; line < panel.height(); line += 18)
                p.drawText(panel.x() + 8, panel.y() + line,
                           QStringLiteral("%1  The quick brown fox jumps over the lazy dog %2")
                               .arg(line)
                               .arg(random.generate(), 0, 16));
        }
        // A colour nowhere else, for bench_keytowindow to find in the window's preview.
        p.fillRect(QRect(0, 0, 48, 48), QColor(255, 0, 255));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    Fill fill;
    fill.setWindowTitle(QStringLiteral("Screen filler"));
    fill.setWindowFlags(Qt::FramelessWindowHint | Qt::WindowStaysOnBottomHint);
    fill.setGeometry(QGuiApplication::primaryScreen()->geometry());
    fill.show();
    return app.exec();
}
