#pragma once

#include "settingsui/SettingsPage.h"

// Start-up, window and notification-area options, and the language.
class CPageGeneral : public CSettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPageGeneral)

public:
    explicit CPageGeneral(AppSettings& settings, QWidget* parent = nullptr);
    void Apply() override;
};
