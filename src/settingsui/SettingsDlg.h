#pragma once

#include "app/AppSettings.h"

#include <array>
#include <functional>

#include <QDialog>

class CSettingsPage;
class QPushButton;
class QStackedWidget;
class QTreeWidget;
class QTreeWidgetItem;

// What the dialog asks of the program around it. Every member may be empty.
struct SettingsDlgHooks
{
    // After Apply wrote every page: the program takes the new settings (snapshot, panes,
    // hot keys) and saves them.
    std::function<void()> applied;
    // The open snapshot's keep-transparency flag, when the auto-save options changed it.
    std::function<void(bool)> saveAlphaChanged;
    // Menus and tool bars reflect the settings again.
    std::function<void()> updateCommands;
    // Tells the user why the pages were not applied; a warning box when empty.
    std::function<void(QWidget* parent, const QString& message)> warn;
};

// The settings dialog: a tree of ten pages, OK, Cancel and Apply. OK and Apply write every
// page into the record; Cancel leaves the record as Apply last left it. The page shown
// last is remembered in SettPage. settings must outlive the dialog. Modal, UI thread.
class CSettingsDlg : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSettingsDlg)

public:
    enum PageIndex
    {
        PageGeneral,
        PageCapture,
        PageEffects,
        PageShadow,
        PageReflection,
        PageOutline,
        PageWatermark,
        PageColorize,
        PageSaving,
        PageHotkeys,
        PageCount
    };
    static constexpr int IdTree = 1061;
    static constexpr int IdApply = 1060;

    CSettingsDlg(AppSettings& settings, SettingsDlgHooks hooks, QWidget* parent = nullptr);

    CSettingsPage* page(int index) const { return m_pages.at(size_t(index)); }
    int currentPage() const;
    void SelectPage(int index);
    QTreeWidget* tree() const { return m_tree; }
    QPushButton* applyButton() const { return m_apply; }

public slots:
    void accept() override;
    void OnApply();

private:
    // Checks every page, then writes every page in the order OK and Apply use. False (and
    // the user told) when a page refuses its input; nothing is written then.
    bool ApplyAllPages();
    void AddPage(int index, CSettingsPage* page, const QString& title, QTreeWidgetItem* parent);

    AppSettings& m_settings;
    SettingsDlgHooks m_hooks;
    QTreeWidget* m_tree = nullptr;
    QStackedWidget* m_stack = nullptr;
    QPushButton* m_apply = nullptr;
    std::array<CSettingsPage*, PageCount> m_pages{};
    std::array<QTreeWidgetItem*, PageCount> m_items{};
};
