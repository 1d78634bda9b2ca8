/*
 * Declares a settings page that works on a caller's settings record through one slider control and
 * one colour control.
 */
#pragma once

#include "settingsui/SettingsPage.h"

class CColorTriple;
class CSliderEdit;

// The outline's width and colour.
class CPageOutline : public CSettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPageOutline)

public:
    explicit CPageOutline(AppSettings& settings, QWidget* parent = nullptr);
    void Apply() override;

private:
    CSliderEdit* m_width = nullptr;
    CColorTriple* m_color = nullptr;
};
