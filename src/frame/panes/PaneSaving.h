#pragma once

#include <QWidget>

class PaneHost;
class QLabel;
class QMenu;
class QToolButton;

// The strip at the bottom of the main window: save and copy, the auto-save and auto-copy
// switches, the picture's size and the menu of saved-file operations. UI thread only; host
// outlives the pane.
class CPaneSaving : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPaneSaving)

public:
    explicit CPaneSaving(PaneHost& host, QWidget* parent = nullptr);

    // "width x height", or empty without a picture.
    void SetImageSize(const QString& text);
    void Refresh();

    QToolButton* SaveButton() const { return m_save; }
    QToolButton* CopyButton() const { return m_copy; }
    QToolButton* AutoSaveButton() const { return m_autoSave; }
    QToolButton* AutoCopyButton() const { return m_autoCopy; }
    QLabel* SizeLabel() const { return m_size; }
    QToolButton* FileMenuButton() const { return m_fileButton; }

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    PaneHost& m_host;
    QToolButton* m_save;
    QToolButton* m_copy;
    QToolButton* m_autoSave;
    QToolButton* m_autoCopy;
    QLabel* m_size;
    QToolButton* m_fileButton;
    QMenu* m_fileMenu;
};
