#pragma once

#include "command/CommandIds.h"

#include <QString>

class ForwardTarget;

// How the main window is first shown.
enum class ShowCommand
{
    Normal,
    Hidden,    // started to the notification area only
    Maximized, // it was maximised when the program last closed
};

// The start-up steps that belong to the layers above the application core: the capture
// engine, the main frame, the document and the view. The frame layer implements it; the
// application object calls it from InitInstance, in this order, on the UI thread.
class AppShell
{
public:
    virtual ~AppShell() = default;

    // Creates the capture engine once (its backdrop windows exist when this returns).
    virtual void CreateCaptureEngine() = 0;
    // Takes the start-up snapshot before any window of the program exists. With
    // switchToOtherApp, first brings another application's top window to the front and
    // waits 250 ms.
    virtual void CaptureAtStart(int mode, bool switchToOtherApp) = 0;
    // Creates frame, document and view, opening pathToOpen when given (new document when
    // empty). Returns the frame's receiver of forwarded command lines (owned by the frame,
    // valid until it calls CVellApp::DetachMainWindow), or null when creation failed.
    virtual ForwardTarget* CreateMainWindow(ShowCommand show, const QString& pathToOpen) = 0;
    // Clears the document (keeping a fresh start-up capture), sets its save-alpha option,
    // attaches the capture engine and rebuilds the snapshot.
    virtual void AttachDocument(bool saveAlpha) = 0;
    // Sets the snapshot pane's mode selector.
    virtual void SetPaneMode(int mode) = 0;
    virtual void ShowMainWindow() = 0;
    // Starts a one-shot timer of the main frame (timer::AutoCopy, timer::AutoSave).
    virtual void StartOutputTimer(int timerId, int intervalMs) = 0;
    virtual void BuildToolsMenu() = 0;
};
