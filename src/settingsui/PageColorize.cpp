/*
 * Unpacks the single ClrEffect word into a filter list, a blur box and two sliders, and packs them
 * again in Apply. The filter is in bits 0 to 3, blur in bit 4, and the strengths in bits 16 to 23
 * and 24 to 31.
 */
#include "settingsui/PageColorize.h"

#include "settingsui/ValueControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

namespace {

constexpr DWORD kFilterMask = 0x0F;
constexpr DWORD kBlurBit = 0x10;
// Must equal the number of entries in the filter list, whose order gives the stored numbers.
constexpr int kFilterCount = 6;

} // namespace

CPageColorize::CPageColorize(AppSettings& settings, QWidget* parent)
    : CSettingsPage(settings, parent)
{
    const DWORD word = settings.ClrEffect;
    auto* page = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Colorize"), this);
    auto* grid = new QGridLayout(group);
    auto* filterLabel = new QLabel(tr("&Filter:"), group);
    m_filter = Named(new QComboBox(group), 1317);
    m_filter->addItems(
        {tr("Grayscale"), tr("Darken"), tr("Lighten"), tr("Sepia"), tr("Invert"), tr("Blur only")});
    const int filter = int(word & kFilterMask);
    // Four bits can hold up to 15, so numbers from 6 on fall back to the first filter.
    m_filter->setCurrentIndex(filter < kFilterCount ? filter : 0);
    filterLabel->setBuddy(m_filter);
    connect(m_filter, &QComboBox::activated, this, &CSettingsPage::changed);
    grid->addWidget(filterLabel, 0, 0);
    grid->addWidget(m_filter, 0, 1);
    m_blur = Named(new QCheckBox(tr("Add a light &blur"), group), 1318);
    m_blur->setChecked(word & kBlurBit);
    connect(m_blur, &QCheckBox::clicked, this, &CSettingsPage::changed);
    grid->addWidget(m_blur, 1, 1);
    m_first = AddSlider(grid, 2, tr("&Darken:"), 1312, 100, int((word >> 16) & 0xFF));
    m_second = AddSlider(grid, 3, tr("&Lighten:"), 1316, 100, int((word >> 24) & 0xFF));
    grid->setColumnStretch(1, 1);
    page->addWidget(group);
    page->addStretch(1);
}

// Sepia (3) with blur and strengths 20 and 50 gives 0x32140013. The word is built from nothing, so
// bits 5 to 15 become 0.
void CPageColorize::Apply()
{
    m_settings.ClrEffect = DWORD(m_filter->currentIndex()) | (m_blur->isChecked() ? kBlurBit : 0) |
                           DWORD(m_first->value()) << 16 | DWORD(m_second->value()) << 24;
}
