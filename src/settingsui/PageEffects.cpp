/*
 * Edits the Defaults word, which decides how a new snapshot gets its effects, and the background
 * colour. Two radio buttons choose between a fixed set of effects and those of the previous
 * snapshot; UpdateEnabling makes the effect boxes usable only for the fixed set. Apply gathers the
 * controls into a fresh word, so nothing reaches the settings before it.
 */
#include "settingsui/PageEffects.h"

#include "settingsui/ValueControls.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// The order ties three lists together: entry i belongs to names[i] and m_effects[i], so all of
// them must change together.
constexpr std::array<DWORD, 5> kEffectBits = {EffectShadow, EffectReflection, EffectOutline,
                                              EffectWatermark, EffectColorize};

} // namespace

CPageEffects::CPageEffects(AppSettings& settings, QWidget* parent) : CSettingsPage(settings, parent)
{
    const DWORD defaults = settings.Defaults;
    auto* page = new QVBoxLayout(this);
    auto* start = new QGroupBox(tr("Effects of a new snapshot"), this);
    auto* boxes = new QVBoxLayout(start);
    m_fixed = Named(new QRadioButton(tr("Start with these effects:"), start), 1091);
    m_remember =
        Named(new QRadioButton(tr("Keep the effects of the previous snapshot"), start), 1092);
    (defaults & DefaultsRememberLast ? m_remember : m_fixed)->setChecked(true);
    boxes->addWidget(m_fixed);
    auto* effects = new QGridLayout;
    // The left margin indents the boxes under the radio button they depend on.
    effects->setContentsMargins(24, 0, 0, 0);
    const QString names[] = {tr("Shadow"), tr("Reflection"), tr("Outline"), tr("Watermark"),
                             tr("Colorize")};
    for (size_t i = 0; i < m_effects.size(); ++i) {
        m_effects[i] = Named(new QCheckBox(names[i], start), 1093 + int(i));
        m_effects[i]->setChecked(defaults & kEffectBits[i]);
        connect(m_effects[i], &QCheckBox::clicked, this, &CSettingsPage::changed);
        // Three boxes to a row: index 3 lands in row 1, column 0. Five boxes fill rows 0 and 1,
        // which leaves row 2 for the reset box; a seventh effect would collide with it.
        effects->addWidget(m_effects[i], int(i) / 3, int(i) % 3);
    }
    m_reset = Named(new QCheckBox(tr("Set them again for every new snapshot"), start), 1322);
    m_reset->setChecked(defaults & DefaultsResetEachSnapshot);
    connect(m_reset, &QCheckBox::clicked, this, &CSettingsPage::changed);
    effects->addWidget(m_reset, 2, 0, 1, 3);
    boxes->addLayout(effects);
    boxes->addWidget(m_remember);
    for (QRadioButton* radio : {m_fixed, m_remember}) {
        connect(radio, &QRadioButton::clicked, this, [this] {
            UpdateEnabling();
            emit changed();
        });
    }
    page->addWidget(start);

    auto* colours = new QGroupBox(tr("Background"), this);
    auto* grid = new QGridLayout(colours);
    m_background = AddColor(grid, 0, tr("Background colour:"), 1191, settings.BgColor);
    grid->setColumnStretch(1, 1);
    page->addWidget(colours);
    page->addStretch(1);
    // Nothing has been clicked yet, so the enabled state must be set once by hand.
    UpdateEnabling();
}

// Disabling leaves the check marks alone, so switching back to the fixed set restores the earlier
// choice.
void CPageEffects::UpdateEnabling()
{
    const bool fixed = m_fixed->isChecked();
    for (QCheckBox* box : m_effects)
        box->setEnabled(fixed);
    m_reset->setEnabled(fixed);
}

// Disabled boxes are read as well, so the chosen effects are stored even while the previous
// snapshot's effects are used. Starting from 0 clears any bit of Defaults that has no control
// here.
void CPageEffects::Apply()
{
    DWORD defaults = 0;
    if (m_remember->isChecked())
        defaults |= DefaultsRememberLast;
    if (m_reset->isChecked())
        defaults |= DefaultsResetEachSnapshot;
    for (size_t i = 0; i < m_effects.size(); ++i) {
        if (m_effects[i]->isChecked())
            defaults |= kEffectBits[i];
    }
    m_settings.Defaults = defaults;
    m_settings.BgColor = m_background->color();
}
