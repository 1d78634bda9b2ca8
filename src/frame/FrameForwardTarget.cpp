#include "frame/FrameForwardTarget.h"

#include "command/CommandIds.h"
#include "frame/MainFrame.h"

FrameForwardTarget::FrameForwardTarget(CMainFrame& frame) : m_frame(frame) {}

void FrameForwardTarget::ExitRequested()
{
    CMainFrame* frame = &m_frame;
    QMetaObject::invokeMethod(
        frame, [frame] { frame->DestroyFrame(); }, Qt::QueuedConnection);
}

void FrameForwardTarget::PostCaptureCommand(int commandId, bool switchBeforeCapture)
{
    // Only capture commands may come from outside; anything else captures the full screen.
    const bool capture = commandId >= cmd::CaptureFullScreen && commandId <= cmd::CaptureRegion;
    const int id = capture ? commandId : int(cmd::CaptureFullScreen);
    CMainFrame* frame = &m_frame;
    QMetaObject::invokeMethod(
        frame,
        [frame, id, switchBeforeCapture] {
            if (switchBeforeCapture)
                frame->Scheduler().setSwitchBeforeCapture(true);
            frame->ExecuteCommand(id);
        },
        Qt::QueuedConnection);
}

void FrameForwardTarget::ShowAndRaise()
{
    CMainFrame* frame = &m_frame;
    QMetaObject::invokeMethod(
        frame, [frame] { frame->ShowAndRaise(); }, Qt::QueuedConnection);
}
