#pragma once

#include "app/AppSettings.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

// Edits one custom tool: title, program, parameters, folder, file name template, format,
// save options and the two flags. OK refuses an empty title. UI thread only.
class CExternalToolDlg : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CExternalToolDlg)

public:
    CExternalToolDlg(QWidget* parent, const CUSTOMTOOL_DATA& tool);

    // The edited record; valid after OK.
    const CUSTOMTOOL_DATA& tool() const { return m_tool; }

    // Takes a program chosen by browsing: the path, and the title from its desktop entry.
    void SetChosenProgram(const QString& path);

    QLineEdit* titleEdit() const { return m_title; }
    QLineEdit* programEdit() const { return m_program; }
    QLineEdit* parametersEdit() const { return m_parameters; }
    QComboBox* formatCombo() const { return m_format; }
    QCheckBox* minimiseBox() const { return m_minimise; }
    QCheckBox* noAskBox() const { return m_noAsk; }

public slots:
    void accept() override;

private:
    void BrowseProgram();
    void BrowseFolder();
    void EditOptions();

    CUSTOMTOOL_DATA m_tool;
    DWORD m_options = 0;
    QLineEdit* m_title = nullptr;
    QLineEdit* m_program = nullptr;
    QLineEdit* m_parameters = nullptr;
    QLineEdit* m_folder = nullptr;
    QLineEdit* m_name = nullptr;
    QComboBox* m_format = nullptr;
    QCheckBox* m_minimise = nullptr;
    QCheckBox* m_noAsk = nullptr;
};
