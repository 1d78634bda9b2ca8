#pragma once

#include "capture/AdvCapture.h"
#include "settingsui/SettingsPage.h"

class QComboBox;
class QPushButton;
class QRadioButton;
class QSpinBox;

// Capture options, the start-up snapshot, the countdown and the advanced capture values.
// The page keeps its own copy of the advanced values, edited by the advanced dialog.
class CPageCapture : public CSettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPageCapture)

public:
    explicit CPageCapture(AppSettings& settings, QWidget* parent = nullptr);
    void Apply() override;

    const AdvCaptureRecord& advRecord() const { return m_adv; }
    int advTemplate() const { return m_advTemplate; }
    // Runs the advanced dialog on the page's copy; a change is reported only after OK.
    void OpenAdvanced();

private:
    void UpdateEnabling();

    AdvCaptureRecord m_adv;
    int m_advTemplate = 0;
    QComboBox* m_startMode = nullptr;
    QSpinBox* m_countdown = nullptr;
    QRadioButton* m_automatic = nullptr;
    QRadioButton* m_stored = nullptr;
    QPushButton* m_advanced = nullptr;
};
