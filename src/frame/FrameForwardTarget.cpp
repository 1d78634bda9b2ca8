#include "frame/FrameForwardTarget.h"

#include "app/CommandLine.h"
#include "frame/FrameIds.h"
#include "frame/MainFrame.h"

quint32 ForwardedCaptureWord(int commandId, bool switchBeforeCapture)
{
    const bool known = commandId >= cmd::CaptureFullScreen && commandId <= cmd::CaptureRegion;
    const quint32 mode = known ? quint32(commandId - cmd::CaptureFullScreen + 1) : 1u;
    return mode | (switchBeforeCapture ? quint32(CmdTbSwitch) : 0u);
}

FrameForwardTarget::FrameForwardTarget(CMainFrame& frame) : m_frame(frame) {}

void FrameForwardTarget::ExitRequested()
{
    m_frame.PostMessage(msg::ForwardCommandLine, CmdExit);
}

void FrameForwardTarget::PostCaptureCommand(int commandId, bool switchBeforeCapture)
{
    m_frame.PostMessage(msg::ForwardCommandLine,
                        ForwardedCaptureWord(commandId, switchBeforeCapture));
}

void FrameForwardTarget::ShowAndRaise()
{
    m_frame.PostMessage(msg::ForwardCommandLine, 0);
}
