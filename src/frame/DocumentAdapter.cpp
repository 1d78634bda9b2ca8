/*
 * Connects the main frame to the snapshot document, mostly by forwarding: document questions go to
 * m_doc, saving to m_saver, and copying and pasting to the clipboard functions. The constructor
 * registers the commands that need these helpers, and Commands offers them together with the
 * document's own. The save, tool and rename dialogs take their parent from m_outputHost, so one
 * call of SetDialogParent moves them all.
 */
#include "frame/DocumentAdapter.h"

#include "capture/Capture.h"
#include "command/CommandIds.h"
#include "document/VellDoc.h"
#include "output/ClipboardOutput.h"
#include "output/SavedFile.h"

#include <QClipboard>
#include <QInputDialog>
#include <QMessageBox>
#include <QWidget>

// Members are built in the order the header declares them, not in the order of this list.
// m_outputHost must stay ahead of m_saver, and both ahead of m_tools, because each is passed on to
// the later ones.
DocumentFrameAdapter::DocumentFrameAdapter(CVellDoc& doc, AppSettings& settings,
                                           QClipboard& clipboard, QWidget* dialogParent)
    : m_doc(doc), m_settings(settings), m_clipboard(clipboard),
      m_canPasteImage(clipboard, &CanPasteImage), m_outputHost(dialogParent),
      m_saver(settings, doc, m_outputHost),
      m_tools(settings, doc, m_saver, m_outputHost, StartProgramDetached, [this] {
          // The parent is looked up when the callback runs, since it can be replaced or gone by
          // then.
          if (QWidget* parent = m_outputHost.parent())
              parent->window()->showMinimized();
      })
{
    RegisterCommands();
}

void DocumentFrameAdapter::RegisterCommands()
{
    const auto needsPicture = [this](int) { return CommandState{m_doc.HasPicture(), false}; };
    m_commands.On(
        {cmd::Save, "&Save", "Ctrl+S"}, [this](int) { m_saver.Save(); }, needsPicture);
    m_commands.On(
        {cmd::SaveAs, "Save &As..."}, [this](int) { m_saver.DoSave(std::nullopt, true); },
        needsPicture);
    m_commands.On(
        {cmd::CopyImage, "Copy &Image", "Ctrl+Shift+C;Ctrl+Shift+Ins"},
        [this](int) { CopyImage(); }, needsPicture);
    m_commands.On(
        {cmd::PasteImage, "Paste as New &Snapshot", "Ctrl+Shift+V"}, [this](int) { PasteImage(); },
        [this](int) {
            // Does not ask for a picture in the document, so pasting can also fill an empty one.
            return CommandState{m_canPasteImage(), false};
        });
    RegisterFileCommands();
    // The Tools menu gives the tools' entries their titles.
    for (int id = cmd::CustomToolFirst; id <= cmd::CustomToolLast; ++id) {
        // The handler uses the id it is called with, so the same lambda serves the whole range and
        // the runner can tell the tools apart.
        m_commands.On(
            {id}, [this](int command) { m_tools.RunCustomTool(command); }, needsPicture);
    }
}

namespace {

// The questions of the saved-file operations as real dialogs over the main window.
class DialogSavedFileUi final : public SavedFileUi
{
public:
    explicit DialogSavedFileUi(QWidget* parent) : m_parent(parent) {}

    // Cancelling gives nullopt, which differs from an accepted but empty name; that one is
    // returned as an empty string.
    std::optional<QString> AskNewName(const QString& proposed) override
    {
        bool ok = false;
        const QString name =
            QInputDialog::getText(m_parent, QObject::tr("Rename"), QObject::tr("Enter file name:"),
                                  QLineEdit::Normal, proposed, &ok);
        return ok ? std::optional<QString>(name) : std::nullopt;
    }
    // No is the default button, and closing the box without choosing counts as No as well.
    bool AskYesNo(const QString& question) override
    {
        return QMessageBox::warning(m_parent, QStringLiteral("Vellumo"), question,
                                    QMessageBox::Yes | QMessageBox::No,
                                    QMessageBox::No) == QMessageBox::Yes;
    }
    void ShowMessage(const QString& text) override
    {
        QMessageBox::information(m_parent, QStringLiteral("Vellumo"), text);
    }

private:
    QWidget* m_parent;
};

} // namespace

void DocumentFrameAdapter::RegisterFileCommands()
{
    // These commands depend on a saved file rather than on a picture: a document that has no path
    // yet has them disabled.
    const auto hasPath = [this](int) {
        return CommandState{!m_doc.GetPathName().isEmpty(), false};
    };
    m_commands.On(
        {cmd::OpenFileLocation, "Open File &Location"},
        [this](int) { savedfile::ShowInFolder(m_doc.GetPathName()); }, hasPath);
    // The clipboard takes ownership of the mime data, so it must not be deleted here.
    m_commands.On(
        {cmd::CopyFilePath, "&Copy File Path"},
        [this](int) { m_clipboard.setMimeData(savedfile::PathMimeData(m_doc.GetPathName())); },
        hasPath);
    m_commands.On(
        {cmd::DeleteSavedFile, "&Delete File"},
        [this](int) {
            // A failed delete still forgets the path: the picture stays and can be saved again.
            savedfile::MoveToTrashOrDelete(m_doc.GetPathName());
            m_doc.SetPathName(QString());
            // Without its file the picture counts as unsaved. The path cleared just before also
            // disables the four commands registered here, through hasPath.
            m_doc.SetModified(true);
        },
        hasPath);
    m_commands.On(
        {cmd::RenameSavedFile, "&Rename File..."},
        [this](int) {
            DialogSavedFileUi ui(m_outputHost.parent());
            const savedfile::RenameResult result = savedfile::Rename(m_doc.GetPathName(), ui);
            // A finished rename only needs the new path recorded, while SaveInstead writes the
            // picture under the new name. With another result the document stays as it was.
            if (result.kind == savedfile::RenameResult::Kind::Renamed)
                m_doc.SetPathName(result.newPath);
            else if (result.kind == savedfile::RenameResult::Kind::SaveInstead)
                m_saver.DoSave(result.newPath, true);
        },
        hasPath);
}

bool DocumentFrameAdapter::HasPicture() const
{
    return m_doc.HasPicture();
}

QString DocumentFrameAdapter::Title() const
{
    return m_doc.GetTitle();
}

QString DocumentFrameAdapter::PathName() const
{
    return m_doc.GetPathName();
}

bool DocumentFrameAdapter::IsModified() const
{
    return m_doc.IsModified();
}

bool DocumentFrameAdapter::SaveToPath()
{
    return SaveTo(m_doc.GetPathName());
}

// An empty path is refused before the saver is involved, so SaveToPath on a document that was
// never saved simply returns false.
bool DocumentFrameAdapter::SaveTo(const QString& path)
{
    if (path.isEmpty())
        return false;
    return m_saver.DoSave(path, true);
}

bool DocumentFrameAdapter::OpenImageFile(const QString& path)
{
    return m_doc.OpenImageFile(path);
}

void DocumentFrameAdapter::AutoSave()
{
    m_saver.AutoSave();
}

void DocumentFrameAdapter::AutoSaveThen(const std::function<void(const QString& path)>& saved)
{
    m_saver.AutoSave(saved);
}

void DocumentFrameAdapter::PrepareAutoSave()
{
    m_saver.PrepareAutoSave();
}

// Fills the same m_copyAhead that CopyImage later passes on, so work done here ahead of time can
// serve that copy.
void DocumentFrameAdapter::PrepareAutoCopy()
{
    m_copyAhead.Prepare(m_doc, m_settings);
}

void DocumentFrameAdapter::ApplyEffectChange()
{
    m_doc.ApplyEffectChange();
}

// The leading :: selects the free function; without it the name would find this method.
void DocumentFrameAdapter::CopyImage()
{
    ::CopyImage(m_doc, m_settings, m_clipboard, &m_copyAhead);
}

// The watermark is updated first so that the refresh after it composes with the new one.
void DocumentFrameAdapter::SettingsChanged()
{
    m_doc.UpdateWatermarkObject(true);
    m_doc.RefreshComposition();
}

void DocumentFrameAdapter::SetSaveAlpha(bool saveAlpha)
{
    m_doc.setSaveAlpha(saveAlpha);
}

// Returns the document's answer to the replacement; the paste command ignores it.
bool DocumentFrameAdapter::PasteImage()
{
    return m_doc.ReplacePicture(::PasteImage(m_clipboard.mimeData()));
}

// The document's commands come first, so in a chain that keeps this order they win over an equal
// id registered here. The pointers are not owned and hold only while the document and this adapter
// exist.
std::vector<const CommandTarget*> DocumentFrameAdapter::Commands() const
{
    return {&m_doc.Commands(), &m_commands};
}
