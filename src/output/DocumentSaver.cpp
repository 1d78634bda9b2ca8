/*
 * Saves the current snapshot on request, through the Save command, or as an auto-save. Most routes
 * end in DoSave, which has OnSaveDocument encode and write in the calling thread and then updates
 * the path name, the modified flag and the on-save command. An auto-save that asks nothing can
 * instead give its path to the encode begun by PrepareAutoSave, and AutoSaveWritten does that
 * bookkeeping once the write has ended. This works only if both build equal keys from document and
 * settings; otherwise DoSave encodes the picture again.
 */
#include "output/DocumentSaver.h"

#include "app/AppSettings.h"
#include "app/FileName.h"
#include "app/StandardFolders.h"
#include "document/SnapshotDocument.h"
#include "output/ImageEncoder.h"
#include "output/OutputHost.h"

#include <QDir>
#include <QFileInfo>

DocumentSaver::DocumentSaver(AppSettings& settings, SnapshotDocument& document, OutputHost& host,
                             ProgramLauncher launcher)
    : m_settings(settings), m_document(document), m_host(host), m_launch(std::move(launcher))
{
}

bool DocumentSaver::OnSaveDocument(const QString& path)
{
    // Cleared first because a missing or empty picture returns false without a reason; DoSave then
    // shows its message without path and cause.
    m_failure.clear();
    if (!m_document.HasPicture())
        return false;
    const int format = FormatFromExtension(path);
    if (format < 0) {
        m_failure = QStringLiteral("The name has no picture file extension.");
        return false;
    }
    const bool withAlpha = m_document.saveAlpha() && FormatKeepsAlpha(format);
    Bitmap32 rendered;
    // A null result means the picture must be rendered. The bitmap is declared outside the branch
    // so that the reference to it stays valid until the bytes are written.
    const Bitmap32* inPlace = m_document.FinalImageInPlace(withAlpha);
    if (!inPlace)
        rendered = m_document.RenderFinalImage(withAlpha);
    const Bitmap32& image = inPlace ? *inPlace : rendered;
    if (image.IsEmpty())
        return false;
    // An encoder failure arrives as empty bytes, which WriteEncodedPicture turns into a message,
    // so this one string covers encoding and disk errors.
    m_failure = WriteEncodedPicture(
        path, EncodeImage(image, format, JpegQualityFromOptions(m_settings.AutoFlags)));
    return m_failure.isEmpty();
}

EncodeAhead::Key DocumentSaver::AutoSaveKey(int format) const
{
    EncodeAhead::Key key;
    key.snapshot = m_document.Snapshot();
    key.revision = m_document.Revision();
    key.format = format;
    // Must follow the same alpha rule as OnSaveDocument, or a file encoded ahead would differ from
    // one saved directly. The quality counts for every format, so changing it also discards a PNG
    // made ahead.
    key.withAlpha = m_document.saveAlpha() && FormatKeepsAlpha(format);
    key.quality = JpegQualityFromOptions(m_settings.AutoFlags);
    return key;
}

void DocumentSaver::PrepareAutoSave()
{
    // Comes before the checks, so an encode of an earlier snapshot is gone even when no new one is
    // started.
    m_ahead.Cancel();
    const DWORD flags = m_settings.Flags;
    // A document that already has a path name is auto-saved through Save, and with the dialog the
    // format is not known until the user has chosen.
    if (!(flags & FlagAutoSave) || !(flags & FlagAutoSaveNoAsk) || !m_document.HasPicture() ||
        !m_document.GetPathName().isEmpty())
        return;
    // The format comes from the setting here but from the generated name's extension in AutoSave.
    // If the two differ, the keys do not match and the picture is saved directly.
    const EncodeAhead::Key key = AutoSaveKey(int(m_settings.AutoFormat));
    std::shared_ptr<const Bitmap32> picture = m_document.SharedFinalImage(key.withAlpha);
    if (picture && !picture->IsEmpty())
        m_ahead.Start(std::move(picture), key);
}

// Runs after AutoSave has returned, when the document may already hold another snapshot. The key
// and capture time therefore describe the picture in the file, not the document's present state.
void DocumentSaver::AutoSaveWritten(const QString& path, const QString& failure,
                                    const EncodeAhead::Key& key, const QDateTime& captured,
                                    const std::function<void(const QString&)>& saved)
{
    // The document keeps its old path name and modified flag, and neither the on-save command nor
    // the callback runs.
    if (!failure.isEmpty()) {
        m_host.ShowMessage(QStringLiteral("Failed to save the image file.\n") + path +
                               QStringLiteral(": ") + failure,
                           MessageIcon::Error);
        return;
    }
    // A new snapshot taken while the file was written is not the one in it.
    if (m_document.Snapshot() == key.snapshot) {
        // With key revision 5 and a document now at revision 6, the path name is set but the
        // document stays modified, so a later save writes the edit.
        m_document.SetPathName(path);
        // Edits made meanwhile are not in the file.
        if (m_document.Revision() == key.revision)
            m_document.SetModified(false);
    }
    RunOnSave(m_settings, path, captured, m_launch);
    if (saved)
        saved(path);
}

QString DocumentSaver::StartFolder() const
{
    // A missing folder would make the dialog open in the program's working folder.
    for (const QString& folder : {m_settings.LastSaveDir, m_settings.AutoDir, PicturesFolder()})
        if (!folder.isEmpty() && QFileInfo(folder).isDir())
            return folder;
    return QDir::homePath();
}

QString DocumentSaver::ProposedName() const
{
    // Save As on a document with a file proposes its full path again rather than a generated name.
    if (!m_document.GetPathName().isEmpty())
        return m_document.GetPathName();
    QString name = GenerateFileName(m_settings, std::nullopt, m_document.CaptureTime(),
                                    m_document.CaptureTitle(), std::nullopt, 0);
    if (name.isEmpty()) {
        // An empty template still deserves a name the user can edit.
        name = m_document.GetTitle();
        ChangeExtension(name, m_settings.AutoFormat);
    }
    return name;
}

bool DocumentSaver::DoSave(const std::optional<QString>& path, bool replace)
{
    if (!m_document.HasPicture())
        return false;
    QString target;
    if (path) {
        target = *path;
    } else {
        const std::optional<SaveDialogResult> chosen =
            m_host.AskSaveFileName(ProposedName(), StartFolder(), m_document.saveAlpha());
        // Cancelling the dialog is no error: no message appears, and document and settings are
        // unchanged.
        if (!chosen)
            return false;
        // Must be stored before OnSaveDocument, which reads it to choose the channels. This choice
        // and the folder are kept even if the write then fails.
        m_document.setSaveAlpha(chosen->saveAlpha);
        target = chosen->path;
        m_settings.LastSaveDir = chosen->folder;
    }
    if (!OnSaveDocument(target)) {
        QString text = QStringLiteral("Failed to save the image file.");
        if (!m_failure.isEmpty())
            text += QStringLiteral("\n") + target + QStringLiteral(": ") + m_failure;
        m_host.ShowMessage(text, MessageIcon::Error);
        return false;
    }
    // Without replace the document keeps its path name, yet it still counts as unmodified after
    // the write.
    if (replace)
        m_document.SetPathName(target);
    m_document.SetModified(false);
    RunOnSave(m_settings, target, m_document.CaptureTime(), m_launch);
    return true;
}

bool DocumentSaver::Save()
{
    const QString path = m_document.GetPathName();
    const QFileInfo info(path);
    if (path.isEmpty() || !info.isFile() || !info.isWritable())
        return DoSave(std::nullopt, true);
    return DoSave(path, true);
}

bool DocumentSaver::AutoSave(const std::function<void(const QString& path)>& saved)
{
    // Whatever happens here, an encode made ahead is used now or never.
    struct DropUnused
    {
        // Covers every return below. After Finish the job has left m_ahead, so this Cancel does
        // not stop the pending write.
        EncodeAhead& ahead;
        ~DropUnused() { ahead.Cancel(); }
    } dropUnused{m_ahead};
    // Passes the result through and calls back only when the document ends up with a path name and
    // no unsaved changes.
    const auto savedNow = [this, &saved](bool ok) {
        if (ok && saved && !m_document.GetPathName().isEmpty() && !m_document.IsModified())
            saved(m_document.GetPathName());
        return ok;
    };

    if (!m_document.HasPicture() || !(m_settings.Flags & FlagAutoSave))
        return false;
    // An unmodified document with a path name succeeds without writing, and the callback gets the
    // existing path.
    if (!m_document.GetPathName().isEmpty())
        return savedNow(!m_document.IsModified() || Save());

    if (!(m_settings.Flags & FlagAutoSaveNoAsk)) {
        // StartFolder tries LastSaveDir first, so the auto-save folder is lent to it for this
        // dialog. Restoring it afterwards also undoes the folder DoSave stores, so auto-saves do
        // not move the user's own Save As folder.
        const QString lastSaveDir = m_settings.LastSaveDir;
        m_settings.LastSaveDir = m_settings.AutoDir;
        m_document.setSaveAlpha((m_settings.AutoFlags & SaveOptionKeepAlpha) != 0);
        const bool ok = DoSave(std::nullopt, true);
        m_settings.LastSaveDir = lastSaveDir;
        return savedNow(ok);
    }

    MakeMissingStandardFolder(m_settings.AutoDir);
    if (!QFileInfo(m_settings.AutoDir).isDir()) {
        m_host.ShowMessage(QStringLiteral("Invalid Auto-Save directory:\n\n") + m_settings.AutoDir,
                           MessageIcon::None);
        return false;
    }
    const QString name =
        GenerateFileName(m_settings, m_settings.AutoName, m_document.CaptureTime(),
                         m_document.CaptureTitle(), m_settings.AutoDir, m_settings.AutoFormat);
    if (name.isEmpty()) {
        m_host.ShowMessage(QStringLiteral("Failed to generate the file name."), MessageIcon::None);
        return false;
    }
    const QString path = JoinFolder(m_settings.AutoDir, name);
    // OnSaveDocument also picks the format by extension, so a matching key means the same encoding
    // as a direct save.
    const EncodeAhead::Key key = AutoSaveKey(FormatFromExtension(path));
    if (!m_ahead.Matches(key))
        return savedNow(DoSave(path, true));
    // Key, capture time and callback are captured by value because the completion runs after this
    // call has returned. True here means only that the write is under way; a failure is shown
    // later by AutoSaveWritten.
    m_ahead.Finish(path, [this, key, captured = m_document.CaptureTime(),
                          saved](const QString& written, const QString& failure) {
        AutoSaveWritten(written, failure, key, captured, saved);
    });
    return true;
}
