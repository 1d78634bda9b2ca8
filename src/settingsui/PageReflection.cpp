/*
 * Fills the reflection page from the settings record and writes its controls back on Apply. The
 * percent and pixel heights are both kept and both saved; a radio pair, stored as one bit in
 * Effects, decides which of them can be edited. UpdateEnabling carries that choice to the sliders
 * and their labels, and runs once at the end of the constructor, when the controls it reads exist.
 */
#include "settingsui/PageReflection.h"

#include "settingsui/ValueControls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QSlider>
#include <QVBoxLayout>

CPageReflection::CPageReflection(AppSettings& settings, QWidget* parent)
    : CSettingsPage(settings, parent)
{
    auto* page = new QVBoxLayout(this);
    auto* height = new QGroupBox(tr("Height"), this);
    auto* heightGrid = new QGridLayout(height);
    m_percentRadio = Named(new QRadioButton(tr("In percent of the picture"), height), 1123);
    m_pixelsRadio = Named(new QRadioButton(tr("In pixels"), height), 1124);
    (settings.Effects & EffectReflectionPercent ? m_percentRadio : m_pixelsRadio)->setChecked(true);
    heightGrid->addWidget(m_percentRadio, 0, 0, 1, 2);
    m_percent = AddSlider(heightGrid, 1, tr("&Percent:"), 1134, 100, settings.ReflPercent);
    heightGrid->addWidget(m_pixelsRadio, 2, 0, 1, 2);
    m_pixels = AddSlider(heightGrid, 3, tr("Pi&xels:"), 1136, 1000, settings.ReflPixels);
    heightGrid->setColumnStretch(1, 1);
    for (QRadioButton* radio : {m_percentRadio, m_pixelsRadio}) {
        // clicked fires for user actions but not for setChecked, so filling the page does not
        // count as an edit.
        connect(radio, &QRadioButton::clicked, this, [this] {
            UpdateEnabling();
            emit changed();
        });
    }
    page->addWidget(height);

    auto* look = new QGroupBox(tr("Appearance"), this);
    auto* lookGrid = new QGridLayout(look);
    m_opacity = AddSlider(lookGrid, 0, tr("&Opacity:"), 1138, 100, settings.ReflOpacity);
    m_offset = AddSlider(lookGrid, 1, tr("O&ffset:"), 1140, 100, settings.ReflOffset);
    lookGrid->setColumnStretch(1, 1);
    page->addWidget(look);
    page->addStretch(1);
    UpdateEnabling();
}

void CPageReflection::UpdateEnabling()
{
    const bool percent = m_percentRadio->isChecked();
    m_percent->setEnabled(percent);
    m_pixels->setEnabled(!percent);
    // Labels have no members here, so each is recognised by its buddy, the slider inside the
    // control; labels with another buddy or none are left alone.
    for (QLabel* label : findChildren<QLabel*>()) {
        if (label->buddy() == m_percent->slider())
            label->setEnabled(percent);
        else if (label->buddy() == m_pixels->slider())
            label->setEnabled(!percent);
    }
}

void CPageReflection::Apply()
{
    m_settings.ReflPercent = m_percent->value();
    m_settings.ReflPixels = m_pixels->value();
    m_settings.ReflOpacity = m_opacity->value();
    m_settings.ReflOffset = m_offset->value();
    // Only this one bit changes, so the other flags in Effects keep their values.
    if (m_percentRadio->isChecked())
        m_settings.Effects |= EffectReflectionPercent;
    else
        m_settings.Effects &= ~DWORD(EffectReflectionPercent);
}
