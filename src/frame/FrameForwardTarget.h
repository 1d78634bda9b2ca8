#pragma once

#include "app/ForwardTarget.h"

#include <QtGlobal>

class CMainFrame;

// The frame's share of a forwarded command line, as the word the frame's own handler of
// the forwarded message takes: the mode number (1 ... 5), "tbswitch" and "exit".
quint32 ForwardedCaptureWord(int commandId, bool switchBeforeCapture);

// Hands what another instance asked for to the main frame. The sender is waiting for its
// reply while these run, so each one only posts the work to the frame's queue.
class FrameForwardTarget final : public ForwardTarget
{
public:
    // frame must outlive the object.
    explicit FrameForwardTarget(CMainFrame& frame);

    void ExitRequested() override;
    void PostCaptureCommand(int commandId, bool switchBeforeCapture) override;
    void ShowAndRaise() override;

private:
    CMainFrame& m_frame;
};
