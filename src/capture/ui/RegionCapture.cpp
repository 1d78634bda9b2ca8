#include "capture/ui/RegionCapture.h"

#include "capture/Capture.h"
#include "capture/RegionSelection.h"
#include "capture/ui/SelectionWindow.h"
#include "platform/WindowSystem.h"

#include <QMessageBox>

CRegionCapture::CRegionCapture(WindowSystem& windowSystem, AppSettings& settings)
    : m_ws(windowSystem), m_settings(settings), m_message([](const QString& text) {
          QMessageBox::warning(nullptr, QStringLiteral("Vellumo"), text);
      })
{
}

bool CRegionCapture::Select(CaptureMode mode, CCapture& target)
{
    const bool objectMode = mode == CaptureMode::Object;
    const CursorState cursor = m_ws.cursor();
    const Rect screen = m_ws.virtualScreen();
    // Frozen before anything of ours is mapped, so that the picture shows the desktop only.
    QImage frozen;
    if (screen.isEmpty() || !m_ws.grabScreenImage(screen, frozen))
        return false;

    RegionSelection selection(m_ws, m_settings, objectMode, screen);
    if (const std::optional<QPoint> warp = selection.Begin(m_ws.pointer().position))
        m_ws.movePointer(*warp);

    const bool showCursor = (m_settings.Flags & FlagIncludeCursor) && cursor.showing;
    SelectionWindow window(m_ws, selection, frozen, showCursor ? &cursor : nullptr);
    QString error;
    const SelectionOutcome outcome = window.Run(&error);
    if (!error.isEmpty() && m_message)
        m_message(error);
    if (outcome != SelectionOutcome::Done)
        return false;
    selection.FillCapture(target, frozen, cursor);
    return true;
}
