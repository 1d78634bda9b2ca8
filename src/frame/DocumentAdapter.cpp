#include "frame/DocumentAdapter.h"

#include "capture/Capture.h"
#include "command/CommandIds.h"
#include "document/VellDoc.h"
#include "output/ClipboardOutput.h"

#include <QClipboard>
#include <QWidget>

DocumentFrameAdapter::DocumentFrameAdapter(CVellDoc& doc, AppSettings& settings,
                                           QClipboard& clipboard, QWidget* dialogParent)
    : m_doc(doc), m_settings(settings), m_clipboard(clipboard), m_outputHost(dialogParent),
      m_saver(settings, doc, m_outputHost),
      m_tools(settings, doc, m_saver, m_outputHost, StartProgramDetached, [this] {
          if (QWidget* parent = m_outputHost.parent())
              parent->window()->showMinimized();
      })
{
    RegisterCommands();
}

void DocumentFrameAdapter::RegisterCommands()
{
    const auto needsPicture = [this](int) { return CommandState{m_doc.HasPicture(), false}; };
    m_commands.On(
        {cmd::Save, "&Save", "Ctrl+S"}, [this](int) { m_saver.Save(); }, needsPicture);
    m_commands.On(
        {cmd::SaveAs, "Save &As..."}, [this](int) { m_saver.DoSave(std::nullopt, true); },
        needsPicture);
    m_commands.On(
        {cmd::CopyImage, "Copy &Image", "Ctrl+Shift+C;Ctrl+Shift+Ins"},
        [this](int) { CopyImage(); }, needsPicture);
    m_commands.On(
        {cmd::PasteImage, "Paste as New &Snapshot", "Ctrl+Shift+V"}, [this](int) { PasteImage(); },
        [this](int) {
            return CommandState{CanPasteImage(m_clipboard.mimeData()), false};
        });
    // The Tools menu gives the tools' entries their titles.
    for (int id = cmd::CustomToolFirst; id <= cmd::CustomToolLast; ++id) {
        m_commands.On(
            {id}, [this](int command) { m_tools.RunCustomTool(command); }, needsPicture);
    }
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

void DocumentFrameAdapter::AutoSave()
{
    m_saver.AutoSave();
}

void DocumentFrameAdapter::ApplyEffectChange()
{
    m_doc.ApplyEffectChange();
}

void DocumentFrameAdapter::CopyImage()
{
    ::CopyImage(m_doc, m_settings, m_clipboard);
}

void DocumentFrameAdapter::SettingsChanged()
{
    m_doc.UpdateWatermarkObject(true);
    m_doc.RefreshComposition();
}

void DocumentFrameAdapter::SetSaveAlpha(bool saveAlpha)
{
    m_doc.setSaveAlpha(saveAlpha);
}

bool DocumentFrameAdapter::PasteImage()
{
    return m_doc.ReplacePicture(::PasteImage(m_clipboard.mimeData()));
}

std::vector<const CommandTarget*> DocumentFrameAdapter::Commands() const
{
    return {&m_doc.Commands(), &m_commands};
}
