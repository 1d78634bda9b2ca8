#include "frame/DocumentAdapter.h"

#include "capture/Capture.h"
#include "document/VellDoc.h"
#include "frame/FrameIds.h"
#include "output/ClipboardOutput.h"

#include <QClipboard>
#include <QImageReader>
#include <QPointer>
#include <QWidget>

VellDocSnapshot::VellDocSnapshot(CVellDoc& doc) : m_doc(doc) {}

bool VellDocSnapshot::HasPicture() const
{
    return m_doc.HasPicture();
}

Bitmap32 VellDocSnapshot::RenderFinalImage(bool withAlpha) const
{
    return m_doc.RenderFinalImage(withAlpha);
}

QString VellDocSnapshot::GetPathName() const
{
    return m_doc.GetPathName();
}

void VellDocSnapshot::SetPathName(const QString& path)
{
    m_doc.SetPathName(path);
}

QString VellDocSnapshot::GetTitle() const
{
    return m_doc.GetTitle();
}

bool VellDocSnapshot::IsModified() const
{
    return m_doc.IsModified();
}

void VellDocSnapshot::SetModified(bool modified)
{
    m_doc.SetModified(modified);
}

bool VellDocSnapshot::saveAlpha() const
{
    return m_doc.m_bSaveAlpha;
}

void VellDocSnapshot::setSaveAlpha(bool saveAlpha)
{
    m_doc.m_bSaveAlpha = saveAlpha;
}

QString VellDocSnapshot::CaptureTitle() const
{
    return m_doc.m_pCapture ? m_doc.m_pCapture->title : QString();
}

QDateTime VellDocSnapshot::CaptureTime() const
{
    return m_doc.m_pCapture ? m_doc.m_pCapture->time : QDateTime::currentDateTime();
}

DocumentFrameAdapter::DocumentFrameAdapter(CVellDoc& doc, AppSettings& settings,
                                           QClipboard& clipboard, QWidget* dialogParent)
    : m_doc(doc), m_settings(settings), m_clipboard(clipboard), m_snapshot(doc),
      m_outputHost(dialogParent), m_saver(settings, m_snapshot, m_outputHost),
      m_tools(settings, m_snapshot, m_saver, m_outputHost, StartProgramDetached,
              [window = QPointer<QWidget>(dialogParent)] {
                  if (window)
                      window->showMinimized();
              })
{
    RegisterCommands();
}

void DocumentFrameAdapter::RegisterCommands()
{
    const auto needsPicture = [this](int) { return CommandState{m_doc.HasPicture(), false}; };
    for (int id :
         {DocCommand::Shadow, DocCommand::Reflection, DocCommand::Outline, DocCommand::Watermark,
          DocCommand::Colorize, DocCommand::IncludeCursor, DocCommand::IncludeCursorPane,
          DocCommand::ClearBackground, DocCommand::ClearBackgroundPane, DocCommand::NativeShadow,
          DocCommand::NativeShadowPane, DocCommand::DelayedCapture, DocCommand::DelayedCapturePane,
          DocCommand::ClearImage}) {
        m_commands.On(
            id, [this](int command) { m_doc.OnCommand(command); },
            [this](int command) {
                return CommandState{m_doc.IsCommandEnabled(command),
                                    m_doc.IsCommandChecked(command).value_or(false)};
            });
    }
    m_commands.On(
        cmd::Save, [this](int) { m_saver.Save(); }, needsPicture);
    m_commands.OnRange(
        cmd::CustomToolFirst, cmd::CustomToolLast,
        [this](int command) { m_tools.RunCustomTool(command); }, needsPicture);
    m_commands.On(
        cmd::SaveAs, [this](int) { m_saver.DoSave(std::nullopt, true); }, needsPicture);
    m_commands.On(
        cmd::CopyImage, [this](int) { CopyImage(); }, needsPicture);
    m_commands.On(
        cmd::PasteImage, [this](int) { PasteImage(); },
        [this](int) {
            return CommandState{CanPasteImage(m_clipboard.mimeData()), false};
        });
}

bool DocumentFrameAdapter::HasPicture() const
{
    return m_doc.HasPicture();
}

QString DocumentFrameAdapter::Title() const
{
    return m_doc.GetTitle();
}

QString DocumentFrameAdapter::PathName() const
{
    return m_doc.GetPathName();
}

bool DocumentFrameAdapter::IsModified() const
{
    return m_doc.IsModified();
}

bool DocumentFrameAdapter::SaveToPath()
{
    return SaveTo(m_doc.GetPathName());
}

bool DocumentFrameAdapter::SaveTo(const QString& path)
{
    if (path.isEmpty())
        return false;
    return m_saver.DoSave(path, true);
}

bool DocumentFrameAdapter::OpenImageFile(const QString& path)
{
    return m_doc.OpenImageFile(path);
}

bool DocumentFrameAdapter::AddImageObject(const QString& path, QPoint at, bool first)
{
    (void)first; // the view that keeps a selection does not exist yet
    QImage picture = ReadPictureFile(path);
    if (picture.isNull() || !m_doc.HasPicture())
        return false;
    // The preview shows the final image, whose top-left corner is the image extent's.
    const Rect extent = m_doc.GetImageExtent();
    const int x = at.x() + extent.left;
    const int y = at.y() + extent.top;
    m_doc.AddObject(std::make_unique<CDrawImage>(Rect(x, y, x, y), std::move(picture), 100));
    m_doc.NotifyViews(nullptr, HintRebuild);
    return true;
}

void DocumentFrameAdapter::AutoSave()
{
    m_saver.AutoSave();
}

void DocumentFrameAdapter::CopyImage()
{
    ::CopyImage(m_snapshot, m_settings, m_clipboard);
}

bool DocumentFrameAdapter::PasteImage()
{
    const QImage picture = ::PasteImage(m_clipboard.mimeData());
    if (picture.isNull() || !m_doc.m_pCapture)
        return false;
    m_doc.ClearContents();
    m_doc.m_pCapture->LoadFromImage(picture);
    m_doc.SetModified(true);
    m_doc.RebuildSnapshot();
    return true;
}

QImage DocumentFrameAdapter::Preview() const
{
    const Bitmap32 image = m_doc.RenderFinalImage(false);
    return image.IsEmpty() ? QImage() : image.handle().copy();
}
