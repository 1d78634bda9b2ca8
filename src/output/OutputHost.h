#pragma once

#include <optional>

#include <QString>

enum class MessageIcon
{
    None,
    Warning,
    Error,
};

// What the Save As dialog hands back when the user confirms it.
struct SaveDialogResult
{
    QString path;
    bool saveAlpha = false;
    QString folder; // the dialog's folder, remembered as LastSaveDir
};

// Where output speaks to the user: message boxes and the Save As dialog. The widget
// implementation shows real dialogs; tests script the answers. UI thread only.
class OutputHost
{
public:
    virtual ~OutputHost() = default;

    // A message box with an OK button.
    virtual void ShowMessage(const QString& text, MessageIcon icon) = 0;
    // The Save As dialog opened in folder with the proposed name and the transparency flag;
    // none when the user cancels.
    virtual std::optional<SaveDialogResult>
    AskSaveFileName(const QString& proposedName, const QString& folder, bool saveAlpha) = 0;
};
