#include "frame/FrameForwardTarget.h"

#include "command/CommandIds.h"
#include "frame/FrameHost.h"
#include "frame/MainFrame.h"

#include <QApplication>
#include <QDialog>

FrameForwardTarget::FrameForwardTarget(CMainFrame& frame, FrameDocument& document)
    : m_frame(frame), m_document(document),
      m_show(frame, [&frame] { frame.RunWhenIdle([&frame] { frame.ShowAndRaise(); }); })
{
}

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
    m_show.Request();
}

void FrameForwardTarget::OpenPicture(const QString& path)
{
    CMainFrame* frame = &m_frame;
    FrameDocument* document = &m_document;
    QMetaObject::invokeMethod(
        frame,
        [frame, document, path] {
            frame->RunWhenIdle([frame, document, path] {
                // Shown first, so a picture that cannot be read is reported over the window.
                frame->ShowAndRaise();
                document->OpenImageFile(path);
            });
        },
        Qt::QueuedConnection);
}
