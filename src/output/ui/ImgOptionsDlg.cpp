/*
 * Splits a save options word into a quality slider with a number field and a transparency box, and
 * joins them again on OK. The slider holds the quality that counts: typed text is parsed into it
 * at once, and accept() reads the slider, not the text.
 */
#include "output/ui/ImgOptionsDlg.h"

#include "output/ImageEncoder.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QSlider>
#include <QVBoxLayout>

CImgOptionsDlg::CImgOptionsDlg(QWidget* parent, DWORD options) : QDialog(parent), m_options(options)
{
    setWindowTitle(tr("Image Options"));
    m_slider = new QSlider(Qt::Horizontal, this);
    m_slider->setObjectName(QStringLiteral("1276"));
    m_slider->setRange(0, 100);
    m_edit = new QLineEdit(this);
    m_edit->setObjectName(QStringLiteral("1277"));
    m_edit->setMaxLength(3);
    m_alpha = new QCheckBox(tr("Keep &transparency (PNG and TIFF)"), this);
    m_alpha->setObjectName(QStringLiteral("1272"));

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* form = new QFormLayout;
    auto* quality = new QHBoxLayout;
    quality->addWidget(m_slider, 1);
    quality->addWidget(m_edit);
    form->addRow(tr("JPEG &quality:"), quality);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(m_alpha);
    main->addWidget(buttons);

    // The widgets are filled before the signals are connected, so no handler runs during setup.
    // The field takes its number from the slider, which has already held it within 0 to 100.
    m_slider->setValue(JpegQualityFromOptions(options));
    m_edit->setText(QString::number(m_slider->value()));
    m_alpha->setChecked(options & SaveOptionKeepAlpha);

    connect(m_slider, &QSlider::valueChanged, this,
            [this](int value) { m_edit->setText(QString::number(value)); });
    // Typing moves the slider but leaves the text alone until the field loses focus.
    connect(m_edit, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Without the blocker the slider's valueChanged would rewrite the field at each keystroke:
        // clearing it would at once put "0" there. Typing 150 sets the slider to 100 and leaves
        // 150 in the field until editing finishes, when it becomes 100.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(ParseQuality(text));
    });
    connect(m_edit, &QLineEdit::editingFinished, this,
            [this] { m_edit->setText(QString::number(ParseQuality(m_edit->text()))); });
    connect(buttons, &QDialogButtonBox::accepted, this, &CImgOptionsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CImgOptionsDlg::reject);
}

// Turns any text into a quality from 0 to 100: "85" gives 85, "999" gives 100, and an empty,
// non-numeric or negative text gives 0.
int CImgOptionsDlg::ParseQuality(const QString& text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok);
    if (!ok || value < 0)
        return 0;
    return std::min(value, 100);
}

void CImgOptionsDlg::accept()
{
    // The word starts afresh from the quality. The slider's range already ends at 100, so the
    // bound of 255 does not alter the value.
    m_options = DWORD(std::min(m_slider->value(), 255));
    if (m_alpha->isChecked())
        m_options |= SaveOptionKeepAlpha;
    QDialog::accept();
}
