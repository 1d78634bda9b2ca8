#pragma once

#include "settingsui/SettingsPage.h"

#include <array>

class CWinHotkeyCtrl;
class QCheckBox;
class QLabel;

// The six global hot keys and whether they are registered at all.
class CPageHotkeys : public CSettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPageHotkeys)

public:
    explicit CPageHotkeys(AppSettings& settings, QWidget* parent = nullptr);
    void Apply() override;

    CWinHotkeyCtrl* field(int index) const { return m_fields.at(size_t(index)); }
    // The warning box again from the record: the error dialog may have changed it.
    void ReloadWarningBox();

private:
    void UpdateEnabling();

    std::array<CWinHotkeyCtrl*, 6> m_fields{};
    std::array<QLabel*, 6> m_labels{};
    QCheckBox* m_warn = nullptr;
    QCheckBox* m_disable = nullptr;
};
