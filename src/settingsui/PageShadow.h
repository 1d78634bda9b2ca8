/*
 * Declares the shadow settings page, in which a dial and a text field edit the same angle.
 */
#pragma once

#include "settingsui/SettingsPage.h"

class CAngleControl;
class CColorTriple;
class CSliderEdit;
class QLineEdit;

// The drop shadow: light angle, distance, size, opacity and colour.
class CPageShadow : public CSettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPageShadow)

public:
    explicit CPageShadow(AppSettings& settings, QWidget* parent = nullptr);
    void Apply() override;

    // The page's widget tree owns the dial, so the pointer must not be deleted or kept beyond the
    // page.
    CAngleControl* dial() const { return m_dial; }

private:
    CAngleControl* m_dial = nullptr;
    QLineEdit* m_angleEdit = nullptr;
    CSliderEdit* m_distance = nullptr;
    CSliderEdit* m_size = nullptr;
    CSliderEdit* m_opacity = nullptr;
    CColorTriple* m_color = nullptr;
};
