/*
 * Answers the output code's questions with modal dialogs that block in exec() until the user
 * closes them. The parent is held in a QPointer, so a window destroyed between two calls reads as
 * null and the next dialog simply opens without a parent.
 */
#include "output/ui/WidgetOutputHost.h"

#include "output/ui/SaveDialog.h"

#include <QCoreApplication>
#include <QMessageBox>

WidgetOutputHost::WidgetOutputHost(QWidget* parent) : m_parent(parent) {}

void WidgetOutputHost::ShowMessage(const QString& text, MessageIcon icon)
{
    // Icons other than Error and Warning show a plain box.
    const QMessageBox::Icon boxIcon = icon == MessageIcon::Error     ? QMessageBox::Critical
                                      : icon == MessageIcon::Warning ? QMessageBox::Warning
                                                                     : QMessageBox::NoIcon;
    QMessageBox box(boxIcon, QStringLiteral("Vellumo"), text, QMessageBox::Ok, m_parent);
    box.exec();
}

std::optional<SaveDialogResult> WidgetOutputHost::AskSaveFileName(const QString& proposedName,
                                                                  const QString& folder,
                                                                  bool saveAlpha)
{
    CSaveDialog dialog(m_parent, proposedName, folder, saveAlpha);
    // Cancelling and an empty selection both give nullopt, so a returned result has a path that is
    // not empty.
    if (dialog.exec() != QDialog::Accepted || dialog.chosenPath().isEmpty())
        return std::nullopt;
    return SaveDialogResult{dialog.chosenPath(), dialog.saveAlpha(), dialog.folder()};
}
