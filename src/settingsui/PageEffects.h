/*
 * Declares the page whose radio buttons, effect boxes and colour field edit Defaults and BgColor.
 */
#pragma once

#include "settingsui/SettingsPage.h"

#include <array>

class CColorTriple;
class QCheckBox;
class QRadioButton;

// Which effects a new snapshot starts with, and the background colour.
class CPageEffects : public CSettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPageEffects)

public:
    explicit CPageEffects(AppSettings& settings, QWidget* parent = nullptr);
    void Apply() override;

private:
    void UpdateEnabling();

    QRadioButton* m_remember = nullptr;
    QRadioButton* m_fixed = nullptr;
    QCheckBox* m_reset = nullptr;
    // Same order as kEffectBits in the source file; the index is the link between box and bit.
    std::array<QCheckBox*, 5> m_effects{};
    CColorTriple* m_background = nullptr;
};
