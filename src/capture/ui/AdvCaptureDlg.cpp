/*
 * Shows the advanced capture record in spin boxes, a check box and lists, and writes it back on
 * OK. The constructor builds the widgets and ends in Load, the path a chosen template also takes
 * into the fields. A user's edit goes through UserChanged, which greys fields that do not apply
 * and turns the template list to custom; m_loading keeps Load's own changes from doing the latter.
 * The caller's record and index stay untouched until accept, so Cancel has nothing to undo.
 */
#include "capture/ui/AdvCaptureDlg.h"

#include "app/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Limit of the spin boxes in both directions. QSpinBox clamps what it is given, so a stored 150
// shows as 100 and OK writes 100.
constexpr int kRange = 100;

template <class T> T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}

} // namespace

CAdvCaptureDlg::CAdvCaptureDlg(AdvCaptureRecord& record, int& templateIndex, QWidget* parent)
    : QDialog(parent), m_record(record), m_templateIndex(templateIndex)
{
    setWindowTitle(tr("Advanced Capture Settings"));
    auto* page = new QVBoxLayout(this);

    auto* note = Named(new QLabel(tr("These settings are only needed with non-standard visual "
                                     "styles or skinned windows."),
                                  this),
                       1234);
    note->setWordWrap(true);
    page->addWidget(note);

    // The boxes exist before the groups because both grids place some of them: 0 to 7 are margins,
    // 8 and 9 the corner ellipse. Their object names run from 1250 in steps of two to 1268.
    for (size_t i = 0; i < m_spins.size(); ++i) {
        m_spins[i] = Named(new QSpinBox(this), 1250 + 2 * int(i));
        m_spins[i]->setRange(-kRange, kRange);
        // Unlike clicked and activated below, valueChanged also fires when the program sets a
        // value, which is why Load needs m_loading.
        connect(m_spins[i], &QSpinBox::valueChanged, this, &CAdvCaptureDlg::UserChanged);
    }

    auto* frame = new QGroupBox(tr("Frame"), this);
    auto* frameGrid = new QGridLayout(frame);
    m_fixedFrame = Named(new QCheckBox(tr("Fixed sizes for windows and dialogs"), frame), 1235);
    connect(m_fixedFrame, &QCheckBox::clicked, this, &CAdvCaptureDlg::UserChanged);
    frameGrid->addWidget(m_fixedFrame, 0, 0, 1, 5);
    const QString sides[] = {tr("Left:"), tr("Top:"), tr("Right:"), tr("Bottom:")};
    const QString rows[] = {tr("Windows"), tr("Dialogs")};
    for (int row = 0; row < 2; ++row) {
        frameGrid->addWidget(new QLabel(rows[row], frame), row * 2 + 1, 0, 1, 5);
        for (int side = 0; side < 4; ++side) {
            // Windows take 0 to 3 and dialogs 4 to 7, so the right margin of dialogs is 1 * 4 + 2
            // = 6.
            const size_t i = size_t(row * 4 + side);
            auto* label = new QLabel(sides[side], frame);
            label->setBuddy(m_spins[i]);
            m_marginLabels[i] = label;
            auto* cell = new QHBoxLayout;
            cell->addWidget(label);
            cell->addWidget(m_spins[i]);
            frameGrid->addLayout(cell, row * 2 + 2, side);
        }
    }
    page->addWidget(frame);

    auto* shape = new QGroupBox(tr("Window shape"), this);
    auto* shapeGrid = new QGridLayout(shape);
    m_shape = Named(new QComboBox(shape), 1270);
    // The order matters: the item index is what the flag conversions work with, and UpdateEnabling
    // takes item 1 for the rectangle.
    m_shape->addItems({tr("Detect automatically"), tr("Rectangle"), tr("Rounded corners"),
                       tr("Rounded top corners")});
    connect(m_shape, &QComboBox::activated, this, &CAdvCaptureDlg::UserChanged);
    shapeGrid->addWidget(m_shape, 0, 0, 1, 4);
    m_roundLabels[0] = new QLabel(tr("Corner ellipse:"), shape);
    m_roundLabels[1] = new QLabel(tr("Width:"), shape);
    m_roundLabels[2] = new QLabel(tr("Height:"), shape);
    shapeGrid->addWidget(m_roundLabels[0], 1, 0);
    shapeGrid->addWidget(m_roundLabels[1], 1, 1);
    shapeGrid->addWidget(m_spins[8], 1, 2);
    shapeGrid->addWidget(m_roundLabels[2], 1, 3);
    shapeGrid->addWidget(m_spins[9], 1, 4);
    page->addWidget(shape);

    auto* templates = new QHBoxLayout;
    templates->addWidget(new QLabel(tr("Template:"), this));
    m_templates = Named(new QComboBox(this), 1271);
    for (size_t i = 0; i < kCaptureTemplates.size(); ++i)
        m_templates->addItem(QString::fromLatin1(kCaptureTemplates[i].name), int(i));
    m_templates->setPlaceholderText(tr("Custom"));
    connect(m_templates, &QComboBox::activated, this,
            [this](int index) { Load(TemplateRecord(index)); });
    templates->addWidget(m_templates, 1);
    page->addLayout(templates);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &CAdvCaptureDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CAdvCaptureDlg::reject);
    page->addWidget(buttons);

    // A remembered template is shown only while the record still matches it; otherwise -1 brings
    // up the placeholder. Setting the index here does not emit activated, so no template is loaded
    // over the record.
    m_templates->setCurrentIndex(MatchesTemplate(m_record, m_templateIndex) ? m_templateIndex : -1);
    Load(m_record);
}

void CAdvCaptureDlg::Load(const AdvCaptureRecord& record)
{
    m_loading = true;
    for (size_t i = 0; i < m_spins.size(); ++i)
        m_spins[i]->setValue(record.values[i]);
    m_fixedFrame->setChecked(record.flags & AdvFixedFrame);
    m_shape->setCurrentIndex(ShapeItemFromFlags(record.flags));
    // Called directly because setChecked and setCurrentIndex do not reach UserChanged, and a spin
    // box whose value stays the same emits nothing.
    UpdateEnabling();
    m_loading = false;
}

void CAdvCaptureDlg::UpdateEnabling()
{
    const bool margins = m_fixedFrame->isChecked();
    for (size_t i = 0; i < 8; ++i) {
        m_spins[i]->setEnabled(margins);
        m_marginLabels[i]->setEnabled(margins);
    }
    // The ellipse stays editable under automatic detection too; only the plain rectangle has no
    // use for it.
    const bool round = m_shape->currentIndex() != 1;
    for (QWidget* w : {static_cast<QWidget*>(m_spins[8]), static_cast<QWidget*>(m_spins[9]),
                       m_roundLabels[0], m_roundLabels[1], m_roundLabels[2]})
        w->setEnabled(round);
}

void CAdvCaptureDlg::UserChanged()
{
    UpdateEnabling();
    if (!m_loading)
        m_templates->setCurrentIndex(-1);
}

void CAdvCaptureDlg::accept()
{
    // Clearing first lets an unticked box or a changed shape drop its old bits, while bits outside
    // the mask survive.
    m_record.flags &= ~DWORD(AdvEditedMask);
    if (m_fixedFrame->isChecked())
        m_record.flags |= AdvFixedFrame;
    m_record.flags |= FlagsForShapeItem(m_shape->currentIndex());
    for (size_t i = 0; i < m_spins.size(); ++i)
        m_record.values[i] = m_spins[i]->value();
    // This is -1 after any manual edit, so the caller stores the values as custom.
    m_templateIndex = m_templates->currentIndex();
    QDialog::accept();
}
