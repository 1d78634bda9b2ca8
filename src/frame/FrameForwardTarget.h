#pragma once

#include "app/ForwardTarget.h"
#include "app/QueuedOnce.h"

class CMainFrame;
class FrameDocument;

// Hands what another instance asked for to the main frame. The sender is waiting for its
// reply while these run, so each one only queues the call on the frame; a call still queued
// when the frame is deleted is dropped. Requests to show the window that come in a burst
// are served once.
class FrameForwardTarget final : public ForwardTarget
{
public:
    // frame and document must outlive the object.
    FrameForwardTarget(CMainFrame& frame, FrameDocument& document);

    void ExitRequested() override;
    void PostCaptureCommand(int commandId, bool switchBeforeCapture) override;
    void ShowAndRaise() override;
    void OpenPicture(const QString& path) override;

private:
    CMainFrame& m_frame;
    FrameDocument& m_document;
    QueuedOnce m_show;
};
