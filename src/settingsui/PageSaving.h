#pragma once

#include "settingsui/SettingsPage.h"

#include <functional>

class QComboBox;
class QLineEdit;

// Auto-save and auto-copy: folder, file name template, format and its options.
class CPageSaving : public CSettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPageSaving)

public:
    explicit CPageSaving(AppSettings& settings, QWidget* parent = nullptr);
    void Apply() override;
    bool Validate(QString* message) const override;

    // Called at Apply when the keep-transparency option changed, with its new state: the
    // open snapshot takes it at once.
    void SetSaveAlphaHandler(std::function<void(bool)> handler)
    {
        m_saveAlphaChanged = std::move(handler);
    }
    DWORD saveOptions() const { return m_saveOptions; }
    void OpenOptions();
    void BrowseFolder();

private:
    DWORD m_saveOptions = 85;
    std::function<void(bool)> m_saveAlphaChanged;
    QLineEdit* m_folder = nullptr;
    QComboBox* m_name = nullptr;
    QComboBox* m_format = nullptr;
    QLineEdit* m_command = nullptr;
};
