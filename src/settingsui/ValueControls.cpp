/*
 * Implements two paired controls, a slider with a number field and a colour button with a
 * hexadecimal field, and the text conversions behind them. In each pair one place holds the value:
 * the slider's position or m_color. Typed text goes into that holder before changed is emitted,
 * and the text itself is left alone until the focus leaves, when it is rewritten from the held
 * value.
 */
#include "settingsui/ValueControls.h"

#include "document/view/ColorButton.h"
#include "settingsui/SettingsPage.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QSlider>

int ParseDecimal(const QString& text)
{
    bool ok = false;
    // Parsing in 64 bits lets 3000000000 be read and then limited to INT32_MAX; a 32-bit parse
    // would fail and give 0.
    const qlonglong value = text.trimmed().toLongLong(&ok);
    if (!ok)
        return 0;
    return int(std::clamp<qlonglong>(value, INT32_MIN, INT32_MAX));
}

COLORREF ParseColorHex(const QString& text)
{
    bool ok = false;
    const uint rgb = text.trimmed().toUInt(&ok, 16);
    // Up to eight digits can parse, so the mask keeps the low six: 12FF0000 is read as FF0000.
    return ok ? PixelToColor(rgb & 0xFFFFFFu) : 0;
}

QString ColorHex(COLORREF color)
{
    // Padding to six digits keeps leading zeros: a pixel value of 0xFF gives 0000FF.
    return QStringLiteral("%1")
        .arg(ColorToPixel(color) & 0xFFFFFFu, 6, 16, QLatin1Char('0'))
        .toUpper();
}

CSliderEdit::CSliderEdit(int editId, int maximum, QWidget* parent)
    : QWidget(parent), m_slider(Named(new QSlider(Qt::Horizontal, this), editId - 1)),
      m_edit(Named(new QLineEdit(this), editId))
{
    m_slider->setRange(0, maximum);
    m_edit->setMaxLength(maximum >= 1000 ? 4 : 3);
    m_edit->setFixedWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("00000")) + 12);
    m_edit->setAlignment(Qt::AlignRight);
    m_edit->installEventFilter(this);
    setFocusProxy(m_slider);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_slider, 1);
    row->addWidget(m_edit);

    // A new slider already stands at 0, and setting it to 0 raises no valueChanged, so the first
    // text is written by hand.
    m_edit->setText(QString::number(m_slider->value()));
    connect(m_slider, &QSlider::valueChanged, this, [this](int v) {
        // While the user types, the slider follows the text; writing back at that moment would
        // replace a half-typed number.
        if (!m_edit->hasFocus())
            m_edit->setText(QString::number(v));
    });
    // These two signals come from user actions. setValue raises valueChanged instead, so loading a
    // value from code does not report a change.
    connect(m_slider, &QSlider::actionTriggered, this, [this] { emit changed(); });
    connect(m_slider, &QSlider::sliderMoved, this, [this] { emit changed(); });
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // With a maximum of 255, typing 300 puts the slider at 255 while the field still reads 300
        // until editing ends.
        m_slider->setValue(std::clamp(ParseDecimal(text), 0, m_slider->maximum()));
        emit changed();
    });
    connect(m_edit, &QLineEdit::editingFinished, this,
            [this] { m_edit->setText(QString::number(m_slider->value())); });
}

int CSliderEdit::value() const
{
    return m_slider->value();
}

void CSliderEdit::setValue(int value)
{
    m_slider->setValue(value);
    // Written directly because the valueChanged handler skips a focused field and does not run
    // when the value stays the same.
    m_edit->setText(QString::number(m_slider->value()));
}

bool CSliderEdit::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::FocusOut)
        m_edit->setText(QString::number(m_slider->value()));
    return QWidget::eventFilter(watched, event);
}

CColorTriple::CColorTriple(int buttonId, COLORREF color, QWidget* parent)
    : QWidget(parent), m_color(color), m_button(Named(new CColorButton(this), buttonId)),
      m_edit(Named(new QLineEdit(this), buttonId + 1))
{
    m_edit->setMaxLength(6);
    m_edit->setFixedWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("DDDDDDD")) + 12);
    m_edit->installEventFilter(this);

    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_button);
    row->addWidget(m_edit);
    row->addStretch(1);
    ShowColor(true);

    connect(m_button, &CColorButton::colorChanged, this, [this](const QColor& c) {
        // QRgb carries alpha in its top byte, which a COLORREF has no use for.
        m_color = PixelToColor(c.rgb() & 0xFFFFFFu);
        ShowColor(true);
        emit changed();
    });
    connect(m_edit, &QLineEdit::textEdited, this, [this](const QString& text) {
        m_color = ParseColorHex(text);
        // The text stays as typed, so FF already colours the button as 0000FF without digits being
        // added under the cursor.
        ShowColor(false);
        emit changed();
    });
}

void CColorTriple::setColor(COLORREF color)
{
    m_color = color & 0xFFFFFFu;
    ShowColor(true);
}

void CColorTriple::ShowColor(bool rewriteText)
{
    m_button->setColor(QColor::fromRgb(ColorToPixel(m_color) | 0xFF000000u));
    // setText does not raise textEdited, so redrawing cannot loop back into the parser.
    if (rewriteText)
        m_edit->setText(ColorHex(m_color));
}

bool CColorTriple::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::FocusOut)
        m_edit->setText(ColorHex(m_color));
    return QWidget::eventFilter(watched, event);
}
