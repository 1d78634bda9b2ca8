#pragma once

#include <QString>

// What the snapshot document asks of the main window. The frame implements it; every
// call comes on the UI thread. Defaults do nothing so that partial hosts stay small.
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
    virtual void RefreshTitle() {}
    // The size field of the saving pane; empty when there is no picture.
    virtual void SetImageSizeText(const QString& text) { (void)text; }
    // One-shot frame timers (434 auto-save, 435 auto-copy).
    virtual void StartTimer(int id, int milliseconds)
    {
        (void)id;
        (void)milliseconds;
    }
    virtual void RefreshEffectCheckBoxes() {}
    // The bullet beside the pane's shadow check box.
    virtual void SetShadowMarker(bool visible) { (void)visible; }
    virtual int CurrentCaptureMode() const { return 0; }
    virtual void ShowTrayIcon() {}
    virtual void ShowAfterCapture(AfterCapture how) { (void)how; }
    virtual bool IsCropToolActive() const { return false; }
    virtual void SelectRectangleTool() {}
};
