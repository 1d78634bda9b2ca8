#pragma once

#include "command/Command.h"
#include "imaging/EffectSettings.h"

struct AppSettings;

// What the panes ask of the main window: commands go through its routing, so a pane button
// does exactly what the menu item of the same id does. Outlives the panes; UI thread only.
class PaneHost
{
public:
    virtual ~PaneHost() = default;

    virtual AppSettings& Settings() = 0;
    virtual bool ExecuteCommand(int id) = 0;
    virtual CommandState CommandStatus(int id) const = 0;
    // One of the frame's numbered timers (timer::PaneEffects, ...).
    virtual void StartTimer(int id, int milliseconds) = 0;
    // The document recomposes after the effect bits changed.
    virtual void ApplyEffectChange() = 0;
    // The active view's selection and what the object tool bar applies to it.
    virtual bool HasSelection() const = 0;
    virtual void ApplyObjectColor(COLORREF color) = 0;
    virtual void ApplyObjectSize(int sizeIndex) = 0;
};
