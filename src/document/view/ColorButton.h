#pragma once

#include <QColor>
#include <QToolButton>

class QMenu;

// A split button showing a colour: the button part opens the full colour chooser, the
// arrow a palette with "More Colours..." and an eyedropper. An invalid colour means none
// (a white swatch struck through in red).
//
// colorChanged is emitted for what the user chooses (palette, chooser, every eyedropper
// move), never by setColor, so a caller that shows a model's colour causes no echo.
class CColorButton : public QToolButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CColorButton)

public:
    explicit CColorButton(QWidget* parent = nullptr);

    QColor color() const { return m_color; }
    void setColor(const QColor& color);

    // Opens the colour chooser with the button's colour and the custom colours that every
    // colour button shares; true (and colorChanged) when the user confirms.
    bool ChooseButtonColor();
    // Until the next click every pointer move takes the colour under the pointer, wherever
    // it is on the screen; Escape or another button than the left one brings back the
    // colour from before.
    void StartPicking();
    bool IsPicking() const { return m_picking; }

    // The palette's colours, row by row (eight to a row).
    static const QList<QColor>& PaletteColors();
    // The swatch as the button shows it, for a state and a device pixel ratio.
    static QPixmap SwatchPixmap(const QColor& color, bool enabled, qreal devicePixelRatio);

signals:
    void colorChanged(const QColor& color);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void Choose(const QColor& color);
    void StopPicking(bool keep);
    void UpdateSwatch();
    QMenu* BuildMenu();

    QColor m_color;
    QColor m_beforePicking;
    bool m_picking = false;
};
