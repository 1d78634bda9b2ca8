#pragma once

#include "command/Command.h"
#include "frame/FrameHost.h"
#include "output/ClipboardAnswer.h"
#include "output/ClipboardOutput.h"
#include "output/CustomTools.h"
#include "output/DocumentSaver.h"
#include "output/ui/WidgetOutputHost.h"

class CVellDoc;
class QClipboard;
struct AppSettings;

// The snapshot document as the main frame sees it: saving through the real dialogs and the
// clipboard, with the commands that need them (save, copy, paste as new snapshot).
//
// doc, settings and clipboard must outlive the object; dialogParent is watched. UI thread
// only.
class DocumentFrameAdapter final : public FrameDocument
{
public:
    DocumentFrameAdapter(CVellDoc& doc, AppSettings& settings, QClipboard& clipboard,
                         QWidget* dialogParent);
    // The window that the save dialog and messages are modal to.
    void SetDialogParent(QWidget* parent) { m_outputHost.SetParent(parent); }

    bool HasPicture() const override;
    QString Title() const override;
    QString PathName() const override;
    bool IsModified() const override;
    bool SaveToPath() override;
    bool OpenImageFile(const QString& path) override;
    void AutoSave() override;
    void AutoSaveThen(const std::function<void(const QString& path)>& saved) override;
    void PrepareAutoSave() override;
    void PrepareAutoCopy() override;
    void CopyImage() override;
    void ApplyEffectChange() override;
    void SettingsChanged() override;
    void SetSaveAlpha(bool saveAlpha) override;
    std::vector<const CommandTarget*> Commands() const override;

    // Saves to path without a dialog and makes it the document's file.
    bool SaveTo(const QString& path);
    // Paste as new snapshot: the clipboard's picture replaces the snapshot.
    bool PasteImage();

private:
    void RegisterCommands();
    void RegisterFileCommands();

    CVellDoc& m_doc;
    AppSettings& m_settings;
    QClipboard& m_clipboard;
    ClipboardAnswer m_canPasteImage;
    WidgetOutputHost m_outputHost;
    DocumentSaver m_saver;
    CopyAhead m_copyAhead;
    CustomToolRunner m_tools;
    CommandTarget m_commands;
};
