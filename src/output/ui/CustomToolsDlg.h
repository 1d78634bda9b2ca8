#pragma once

#include "app/AppSettings.h"

#include <functional>
#include <optional>

#include <QDialog>

class OutputHost;
class QListWidget;
class QPushButton;

// The list of custom tools, edited in place (there is no cancel): New, Edit, Delete and
// the two moves. The caller refreshes the menu images and saves the settings afterwards.
// UI thread only.
class CCustomToolsDlg : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CCustomToolsDlg)

public:
    // Opens the edit dialog on a record; none when it was cancelled.
    using ToolEditor =
        std::function<std::optional<CUSTOMTOOL_DATA>(QWidget* parent, const CUSTOMTOOL_DATA& tool)>;
    static std::optional<CUSTOMTOOL_DATA> RunToolDialog(QWidget* parent,
                                                        const CUSTOMTOOL_DATA& tool);

    // settings.tools is edited; host speaks the limit message. Both must outlive the dialog.
    CCustomToolsDlg(QWidget* parent, AppSettings& settings, OutputHost& host,
                    ToolEditor editor = RunToolDialog);

    void OnNew();
    void OnEdit();
    void OnDelete();
    void OnMove(int step);

    QListWidget* list() const { return m_list; }
    QPushButton* editButton() const { return m_edit; }
    QPushButton* deleteButton() const { return m_delete; }
    QPushButton* upButton() const { return m_up; }
    QPushButton* downButton() const { return m_down; }

private:
    void Refill(int select);
    void UpdateButtons();

    AppSettings& m_settings;
    OutputHost& m_host;
    ToolEditor m_editor;
    QListWidget* m_list = nullptr;
    QPushButton* m_edit = nullptr;
    QPushButton* m_delete = nullptr;
    QPushButton* m_up = nullptr;
    QPushButton* m_down = nullptr;
};
