#pragma once

#include "app/ForwardTarget.h"

class CMainFrame;

// Hands what another instance asked for to the main frame. The sender is waiting for its
// reply while these run, so each one only queues the call on the frame; a call still queued
// when the frame is deleted is dropped.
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
