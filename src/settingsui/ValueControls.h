#pragma once

#include "imaging/EffectSettings.h"

#include <QWidget>

class CColorButton;
class QLineEdit;
class QSlider;

// A trackbar with its number field. The trackbar holds the value; typing moves it (empty
// or unreadable text 0, beyond the range the nearest end) and leaving the field rewrites
// the text from it, so both always end up equal.
class CSliderEdit : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSliderEdit)

public:
    // The trackbar gets id editId - 1, the field editId.
    CSliderEdit(int editId, int maximum, QWidget* parent = nullptr);

    int value() const;
    void setValue(int value);
    QSlider* slider() const { return m_slider; }
    QLineEdit* edit() const { return m_edit; }

signals:
    // The user moved the trackbar or typed.
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QSlider* m_slider;
    QLineEdit* m_edit;
};

// A colour button with the colour's RRGGBB field beside it. Typing parses hexadecimal
// (unreadable: 0); leaving the field rewrites it in six upper-case digits.
class CColorTriple : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CColorTriple)

public:
    // The button gets id buttonId, the field buttonId + 1.
    CColorTriple(int buttonId, COLORREF color, QWidget* parent = nullptr);

    COLORREF color() const { return m_color; }
    void setColor(COLORREF color);
    QLineEdit* edit() const { return m_edit; }
    CColorButton* button() const { return m_button; }

signals:
    void changed();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void ShowColor(bool rewriteText);

    COLORREF m_color;
    CColorButton* m_button;
    QLineEdit* m_edit;
};

// The number in text, or 0 when it is not a plain decimal number.
int ParseDecimal(const QString& text);
// RRGGBB text as a COLORREF; 0 when the text is not hexadecimal.
COLORREF ParseColorHex(const QString& text);
QString ColorHex(COLORREF color);
