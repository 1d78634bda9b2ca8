#pragma once

#include <QString>

// What the snapshot document asks of the main window. The frame implements it; every
// call comes on the UI thread.
class DocumentHost
{
public:
    // How the main window is left after a new snapshot.
    enum class AfterCapture
    {
        Show,          // restore, show and bring to the front
        KeepHidden,    // auto modes keep the window away; next show: hidden
        KeepMinimized, // next show: minimised
    };

    virtual ~DocumentHost() = default;

    // A message box with an error text.
    virtual void ShowMessage(const QString& text) = 0;
    virtual void RefreshTitle() = 0;
    // The size field of the saving pane; empty when there is no picture.
    virtual void SetImageSizeText(const QString& text) = 0;
    // One-shot frame timers (timer::AutoSave, timer::AutoCopy).
    virtual void StartTimer(int id, int milliseconds) = 0;
    virtual void RefreshEffectCheckBoxes() = 0;
    // The bullet beside the pane's shadow check box.
    virtual void SetShadowMarker(bool visible) = 0;
    virtual int CurrentCaptureMode() const = 0;
    virtual void ShowTrayIcon() = 0;
    virtual void ShowAfterCapture(AfterCapture how) = 0;
    virtual bool IsCropToolActive() const = 0;
    virtual void SelectRectangleTool() = 0;
};
