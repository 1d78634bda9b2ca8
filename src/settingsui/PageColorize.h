/*
 * Declares the page that edits the packed ClrEffect word through four controls.
 */
#pragma once

#include "settingsui/SettingsPage.h"

class CSliderEdit;
class QCheckBox;
class QComboBox;

// The colour filter, its two strengths and the blur.
class CPageColorize : public CSettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPageColorize)

public:
    explicit CPageColorize(AppSettings& settings, QWidget* parent = nullptr);
    void Apply() override;

private:
    QComboBox* m_filter = nullptr;
    QCheckBox* m_blur = nullptr;
    // Bits 16 to 23 of the word.
    CSliderEdit* m_first = nullptr;
    // Bits 24 to 31 of the word.
    CSliderEdit* m_second = nullptr;
};
