/*
 * Builds the controls that settings pages share and ties each one to the page. Flag boxes are
 * remembered as they are added, so a single later call can write their bits back to the record;
 * sliders and colour fields are handed to the caller and not remembered here. User changes in
 * these controls are passed on through the page's changed signal.
 */
#include "settingsui/SettingsPage.h"

#include "settingsui/ValueControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QSlider>

CSettingsPage::CSettingsPage(AppSettings& settings, QWidget* parent)
    : QWidget(parent), m_settings(settings)
{
}

QCheckBox* CSettingsPage::AddFlagBox(QLayout* layout, int id, const QString& text, DWORD bit,
                                     bool inverted)
{
    auto* box = Named(new QCheckBox(text, this), id);
    // The comparison flips the bit for inverted boxes: a set bit with inverted true gives true !=
    // true, so the box starts unchecked.
    box->setChecked(bool(m_settings.Flags & bit) != inverted);
    // clicked is not raised by setChecked, so loading a box reports no change.
    connect(box, &QCheckBox::clicked, this, &CSettingsPage::changed);
    layout->addWidget(box);
    m_flagBoxes.push_back({box, bit, inverted});
    return box;
}

void CSettingsPage::ApplyFlagBoxes()
{
    for (const FlagBox& f : m_flagBoxes) {
        // Mirrors the test in AddFlagBox. Bits of Flags that have no box here keep their value.
        if (f.box->isChecked() != f.inverted)
            m_settings.Flags |= f.bit;
        else
            m_settings.Flags &= ~f.bit;
    }
}

CSliderEdit* CSettingsPage::AddSlider(QGridLayout* grid, int row, const QString& label, int editId,
                                      int maximum, int value)
{
    auto* pair = new CSliderEdit(editId, maximum, this);
    pair->setValue(value);
    auto* text = new QLabel(label, this);
    text->setBuddy(pair->slider());
    grid->addWidget(text, row, 0);
    grid->addWidget(pair, row, 1);
    connect(pair, &CSliderEdit::changed, this, &CSettingsPage::changed);
    return pair;
}

CColorTriple* CSettingsPage::AddColor(QGridLayout* grid, int row, const QString& label,
                                      int buttonId, COLORREF color)
{
    auto* triple = new CColorTriple(buttonId, color, this);
    auto* text = new QLabel(label, this);
    text->setBuddy(triple->edit());
    grid->addWidget(text, row, 0);
    grid->addWidget(triple, row, 1);
    connect(triple, &CColorTriple::changed, this, &CSettingsPage::changed);
    return triple;
}
