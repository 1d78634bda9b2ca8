#pragma once

#include "output/OutputHost.h"

#include <QPointer>
#include <QWidget>

// The real dialogs: QMessageBox and CSaveDialog, modal to the given window.
class WidgetOutputHost : public OutputHost
{
public:
    // parent may be null; it is watched, not owned.
    explicit WidgetOutputHost(QWidget* parent);
    void SetParent(QWidget* parent) { m_parent = parent; }
    QWidget* parent() const { return m_parent; }

    void ShowMessage(const QString& text, MessageIcon icon) override;
    std::optional<SaveDialogResult> AskSaveFileName(const QString& proposedName,
                                                    const QString& folder, bool saveAlpha) override;

private:
    QPointer<QWidget> m_parent;
};
