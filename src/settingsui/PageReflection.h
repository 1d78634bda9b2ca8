/*
 * Declares the reflection settings page, whose Apply stores both height values along with the
 * choice between them.
 */
#pragma once

#include "settingsui/SettingsPage.h"

class CSliderEdit;
class QRadioButton;

// The reflection: its height in percent or pixels, opacity and offset.
class CPageReflection : public CSettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPageReflection)

public:
    explicit CPageReflection(AppSettings& settings, QWidget* parent = nullptr);
    void Apply() override;

private:
    // Enables the height control that matches the checked radio button and disables the other,
    // labels included.
    void UpdateEnabling();

    QRadioButton* m_percentRadio = nullptr;
    QRadioButton* m_pixelsRadio = nullptr;
    CSliderEdit* m_percent = nullptr;
    CSliderEdit* m_pixels = nullptr;
    CSliderEdit* m_opacity = nullptr;
    CSliderEdit* m_offset = nullptr;
};
