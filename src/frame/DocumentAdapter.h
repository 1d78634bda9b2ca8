#pragma once

#include "frame/CommandRouter.h"
#include "frame/FrameHost.h"
#include "output/CustomTools.h"
#include "output/DocumentSaver.h"
#include "output/SnapshotDocument.h"
#include "output/WidgetOutputHost.h"

class CVellDoc;
class QClipboard;
struct AppSettings;

// The snapshot document as saving, copying and naming see it.
class VellDocSnapshot final : public SnapshotDocument
{
public:
    explicit VellDocSnapshot(CVellDoc& doc);

    bool HasPicture() const override;
    Bitmap32 RenderFinalImage(bool withAlpha) const override;
    QString GetPathName() const override;
    void SetPathName(const QString& path) override;
    QString GetTitle() const override;
    bool IsModified() const override;
    void SetModified(bool modified) override;
    bool saveAlpha() const override;
    void setSaveAlpha(bool saveAlpha) override;
    QString CaptureTitle() const override;
    QDateTime CaptureTime() const override;

private:
    CVellDoc& m_doc;
};

// The snapshot document as the main frame sees it: its commands, saving through the real
// dialogs, the clipboard and the picture shown in the window.
//
// doc, settings and clipboard must outlive the object; dialogParent is watched. UI thread
// only.
class DocumentFrameAdapter final : public FrameDocument
{
public:
    DocumentFrameAdapter(CVellDoc& doc, AppSettings& settings, QClipboard& clipboard,
                         QWidget* dialogParent);

    bool HasPicture() const override;
    QString Title() const override;
    QString PathName() const override;
    bool IsModified() const override;
    bool SaveToPath() override;
    bool OpenImageFile(const QString& path) override;
    bool AddImageObject(const QString& path, QPoint at, bool first) override;
    void AutoSave() override;
    void CopyImage() override;
    QImage Preview() const override;
    const CommandTarget* Commands() const override { return &m_commands; }

    // Saves to path without a dialog and makes it the document's file.
    bool SaveTo(const QString& path);
    // Paste as new snapshot: the clipboard's picture replaces the snapshot.
    bool PasteImage();

private:
    void RegisterCommands();

    CVellDoc& m_doc;
    AppSettings& m_settings;
    QClipboard& m_clipboard;
    VellDocSnapshot m_snapshot;
    WidgetOutputHost m_outputHost;
    DocumentSaver m_saver;
    CustomToolRunner m_tools;
    CommandTarget m_commands;
};
