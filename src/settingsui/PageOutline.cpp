/*
 * Edits the outline's width and colour: the constructor loads both into controls and Apply copies
 * them back, so the settings stay unchanged until then.
 */
#include "settingsui/PageOutline.h"

#include "settingsui/ValueControls.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QVBoxLayout>

CPageOutline::CPageOutline(AppSettings& settings, QWidget* parent) : CSettingsPage(settings, parent)
{
    auto* page = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Outline"), this);
    auto* grid = new QGridLayout(group);
    // The ampersands in the labels mark the keyboard shortcut letters.
    m_width = AddSlider(grid, 0, tr("&Width:"), 1147, 100, settings.Outline);
    m_color = AddColor(grid, 1, tr("&Colour:"), 1148, settings.OutColor);
    grid->setColumnStretch(1, 1);
    page->addWidget(group);
    page->addStretch(1);
}

void CPageOutline::Apply()
{
    m_settings.OutColor = m_color->color();
    m_settings.Outline = m_width->value();
}
