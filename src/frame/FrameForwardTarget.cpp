#include "frame/FrameForwardTarget.h"

#include "command/CommandIds.h"
#include "frame/MainFrame.h"

#include <QApplication>
#include <QDialog>

FrameForwardTarget::FrameForwardTarget(CMainFrame& frame) : m_frame(frame) {}

void FrameForwardTarget::ExitRequested()
{
    CMainFrame* frame = &m_frame;
    // Never inside a capture's or a dialog's nested event loop: the frame would be destroyed
    // under it. Our open dialogs are dismissed as cancelled, so their loops end and the exit
    // follows.
    QMetaObject::invokeMethod(
        frame,
        [frame] {
            for (int i = 0; i < 16; ++i) {
                QWidget* modal = QApplication::activeModalWidget();
                if (!modal)
                    break;
                if (auto* dialog = qobject_cast<QDialog*>(modal))
                    dialog->reject();
                else
                    modal->close();
            }
            frame->RunWhenIdle([frame] { frame->DestroyFrame(); });
        },
        Qt::QueuedConnection);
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
            frame->RunWhenIdle([frame, id, switchBeforeCapture] {
                if (switchBeforeCapture)
                    frame->Scheduler().setSwitchBeforeCapture(true);
                frame->ExecuteCommand(id);
            });
        },
        Qt::QueuedConnection);
}

void FrameForwardTarget::ShowAndRaise()
{
    CMainFrame* frame = &m_frame;
    QMetaObject::invokeMethod(
        frame, [frame] { frame->RunWhenIdle([frame] { frame->ShowAndRaise(); }); },
        Qt::QueuedConnection);
}
