#pragma once

#include <functional>
#include <optional>

#include <QString>
#include <QStringList>

class QMimeData;

// What the saved-file operations ask of the user. The widget side shows real dialogs; tests
// script the answers. UI thread only.
class SavedFileUi
{
public:
    virtual ~SavedFileUi() = default;
    // "Rename" / "Enter file name:" with the proposed name; none when cancelled.
    virtual std::optional<QString> AskNewName(const QString& proposed) = 0;
    // A Yes/No question with the warning icon; true for Yes.
    virtual bool AskYesNo(const QString& question) = 0;
    // A plain message box with an OK button.
    virtual void ShowMessage(const QString& text) = 0;
};

// The operations on the file the snapshot was last saved to: show it in the file manager,
// copy its path, move it to the trash, rename it. Model code: no widgets.
namespace savedfile {

// Starts a program detached; false when it could not be started.
using Launcher = std::function<bool(const QString& program, const QStringList& arguments)>;
bool StartDetached(const QString& program, const QStringList& arguments);

// Asks the file manager over the session bus (org.freedesktop.FileManager1.ShowItems) to
// open the folder with the file selected; without such a service, opens the folder with
// xdg-open. False when neither could be started.
bool ShowInFolder(const QString& path, const Launcher& launch = StartDetached);

// The path as plain text and as a file URI list, so file managers can paste the file.
QMimeData* PathMimeData(const QString& path);

enum class DeleteResult
{
    Trashed, // in the desktop trash, where the user can take it back
    Deleted, // no trash exists on the file's disk: removed for good
    Failed,
};
DeleteResult MoveToTrashOrDelete(const QString& path);

// Why a typed name cannot be used; empty when it can.
QString RefusedNameReason(const QString& name);

// The outcome of a rename: the path the document now has (empty: unchanged), or that the
// snapshot should be saved to newPath because the old file is gone.
struct RenameResult
{
    enum class Kind
    {
        Stopped,   // cancelled, refused or failed; the user was told where needed
        Unchanged, // the same name again
        Renamed,
        SaveInstead,
    };
    Kind kind = Kind::Stopped;
    QString newPath;
};

// Asks for a new name, gives it the extension of the file's format, and renames the file;
// an existing file of that name is replaced only after the user agreed, and atomically, so
// a failed rename leaves both files as they were.
RenameResult Rename(const QString& path, SavedFileUi& ui);

} // namespace savedfile
