#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QString>

struct AppSettings;
class CommandTarget;
class HotKeys;
class QWidget;
class TrayIcon;

// What the frame asks of the snapshot document. A change to the picture or the name reaches
// the frame through the document's own notifications (DocumentHost, the view).
// UI thread only.
class FrameDocument
{
public:
    virtual ~FrameDocument() = default;
    virtual bool HasPicture() const = 0;
    virtual QString Title() const = 0;
    virtual QString PathName() const = 0;
    virtual bool IsModified() const = 0;
    // Saves under the current path name without a dialog.
    virtual bool SaveToPath() = 0;
    virtual bool OpenImageFile(const QString& path) = 0;
    virtual void AutoSave() = 0;
    // The auto-save whose file may be written after the call returns: saved gets the path
    // once the file is on disk. Not called when nothing was saved.
    virtual void AutoSaveThen(const std::function<void(const QString& path)>& saved)
    {
        AutoSave();
        if (!PathName().isEmpty() && !IsModified())
            saved(PathName());
    }
    // The auto-save timer started; the snapshot may be prepared for it meanwhile.
    virtual void PrepareAutoSave() {}
    // The auto-copy timer started; the picture may be encoded for it meanwhile.
    virtual void PrepareAutoCopy() {}
    virtual void CopyImage() = 0;
    // Recomposes the snapshot after the effect bits changed.
    virtual void ApplyEffectChange() {}
    // The settings changed: the watermark and the composition are made again from them.
    virtual void SettingsChanged() {}
    // The open snapshot's keep-transparency flag.
    virtual void SetSaveAlpha(bool) {}
    // The document's command owners, in routing order.
    virtual std::vector<const CommandTarget*> Commands() const = 0;
};

// Desktop facts and actions around a capture.
class DesktopWindows
{
public:
    virtual ~DesktopWindows() = default;
    virtual bool CompositorRunning() const = 0;
    // Some visible, not minimised window that is neither the desktop nor a panel is active.
    virtual bool ForegroundIsApplication() const = 0;
    // False when no other program has a window to bring forward.
    virtual bool ActivateOtherAppWindow() = 0;
    virtual void BringToFront(QWidget* window) = 0;
    // Waits until a window of ours just hidden is off the screen with its frame; false
    // after the time-out or where it cannot be told.
    virtual bool WaitUntilHidden(QWidget* /*window*/, int /*timeoutMs*/) { return false; }
    // A full-screen capture follows after a wait; see WindowSystem::prepareScreenGrab.
    virtual void PrepareScreenGrab() {}
};

// The application as the main frame sees it. Everything here outlives the frame.
class FrameHost
{
public:
    virtual ~FrameHost() = default;
    virtual AppSettings& Settings() = 0;
    virtual void SaveSettings() = 0;
    virtual bool IsCaptureBusy() const = 0;
    virtual void SetCaptureBusy(bool busy) = 0;
    // The new-document path: the document's StartNewCapture.
    virtual void RunNewCapture() = 0;
    virtual FrameDocument* Document() = 0;
    virtual DesktopWindows& Desktop() = 0;
    virtual std::unique_ptr<HotKeys> CreateHotKeys() = 0;
    virtual std::unique_ptr<TrayIcon> CreateTrayIcon() = 0;
    // The application's own commands (open, about), or null.
    virtual const CommandTarget* Commands() const = 0;
    // The frame has stored its state and is gone for good: end the run.
    virtual void FrameDestroyed() = 0;
    // A snapshot was saved to savedPath (empty: only copied; copied: also on the clipboard)
    // while the main window stayed out of sight: tell the user it happened.
    virtual void AnnounceSnapshot(const QString&, bool) {}
    // LastUpdate of the update check (8 bytes as stored); none when missing.
    virtual std::optional<QByteArray> ReadLastUpdate() const { return std::nullopt; }
    virtual void WriteLastUpdate(const QByteArray&) {}
};
