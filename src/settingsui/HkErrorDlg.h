#pragma once

#include <QDialog>

struct AppSettings;
class QCheckBox;
class QTreeWidget;

// Lists the hot keys whose registration failed (status bit 31), with a check box that
// stops this warning (Flags bit 13, changed at once). Modal; settings must outlive it.
class CHkErrorDlg : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CHkErrorDlg)

public:
    explicit CHkErrorDlg(AppSettings& settings, QWidget* parent = nullptr);

    // Control ids of the dialog's items, kept as object names for tests and accessibility.
    static constexpr int IdIcon = 1307;
    static constexpr int IdText = 1305;
    static constexpr int IdList = 1308;
    static constexpr int IdDontShow = 1306;

    QTreeWidget* list() const { return m_list; }
    QCheckBox* dontShowCheck() const { return m_dontShow; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FitHotKeyColumn();

    AppSettings& m_settings;
    QTreeWidget* m_list;
    QCheckBox* m_dontShow;
};
