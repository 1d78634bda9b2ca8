#pragma once

#include "app/AppSettings.h"
#include "app/InstanceProtocol.h"
#include "command/CommandIds.h"

// What a forwarded command line asks of the main window. Implemented by the main frame;
// called on the UI thread while the message is handled, before the sender gets its reply,
// so implementations post their work rather than run a capture in place.
class ForwardTarget
{
public:
    virtual ~ForwardTarget() = default;

    // Destroy the main window without any prompt; the program then saves and ends.
    virtual void ExitRequested() = 0;
    // Run the capture command as a menu capture; switchBeforeCapture first brings another
    // application's window to the front.
    virtual void PostCaptureCommand(int commandId, bool switchBeforeCapture) = 0;
    virtual void ShowAndRaise() = 0;
};

// Applies one message from another instance to the settings and the main window and
// returns the reply.
std::int32_t HandleInstanceMessage(const InstanceMessage& message, AppSettings& settings,
                                   ForwardTarget& target);
