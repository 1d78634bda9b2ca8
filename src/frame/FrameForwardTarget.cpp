#include "frame/FrameForwardTarget.h"

#include "command/CommandIds.h"
#include "frame/FrameHost.h"
#include "frame/MainFrame.h"

FrameForwardTarget::FrameForwardTarget(CMainFrame& frame, FrameDocument& document)
    : m_frame(frame), m_document(document), m_show(frame, [&frame] { frame.ShowAndRaise(); })
{
}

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
    m_show.Request();
}

void FrameForwardTarget::OpenPicture(const QString& path)
{
    CMainFrame* frame = &m_frame;
    FrameDocument* document = &m_document;
    QMetaObject::invokeMethod(
        frame,
        [frame, document, path] {
            // Shown first, so a picture that cannot be read is reported over the window.
            frame->ShowAndRaise();
            document->OpenImageFile(path);
        },
        Qt::QueuedConnection);
}
