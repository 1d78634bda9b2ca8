#pragma once

#include "frame/Timers.h"
#include "imaging/Rect.h"

#include <functional>
#include <memory>

#include <QImage>
#include <QWidget>

// Top-left corner of the countdown number in the work area for the option bits: 12 right
// (40 px from the edge), 13 centred, else 40 px from the left; 14 top, 15 centred, else
// touching the bottom.
QPoint OsdPosition(const Rect& workArea, int width, int height, unsigned options);

// The countdown window: a large number at the corner of the work area that clicks pass
// through, never focused, above every other window. Per-pixel alpha under a compositor, a
// shaped window without one. It shows and hides at once and hides itself after
// kDisplayTime.
class COsdWnd : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(COsdWnd)

public:
    enum State
    {
        Hidden,
        Shown,
    };

    // Placement bits for OsdPosition: right, bottom.
    static constexpr unsigned kOptions = 0x000314FF;
    static constexpr int kDisplayTime = 2000;

    // compositorRunning is asked at each show; the work area comes from the primary screen.
    explicit COsdWnd(std::function<bool()> compositorRunning, QWidget* owner = nullptr);
    ~COsdWnd() override;

    void ShowOsdText(const QString& text);
    void HideOsd();

    State state() const { return m_state; }
    const QString& text() const { return m_text; }
    // The last rendered picture (ARGB32, straight alpha), for checks of what was shown.
    const QImage& image() const { return m_image; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void OnTimer(int id);

    std::function<bool()> m_compositorRunning;
    QtTimers m_timers;
    QString m_text;
    QImage m_image;
    State m_state = Hidden;
};

// The countdown text in the countdown style: Arial bold 182 px, a blue-orange gradient with
// a thin outline and a faint shadow. Transparent outside the glyphs; null when the text
// cannot be rendered.
QImage RenderCountdownText(const QString& text);
