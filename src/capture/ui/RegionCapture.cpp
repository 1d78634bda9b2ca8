#include "capture/ui/RegionCapture.h"

#include "capture/Capture.h"
#include "capture/RegionSelection.h"
#include "capture/ui/SelectionWindow.h"
#include "imaging/PictureBuffers.h"
#include "platform/ControlLocator.h"
#include "platform/WindowSystem.h"

#include <cstddef>
#include <cstdint>

#include <QMessageBox>

namespace {

struct PooledBlock
{
    std::uint8_t* data;
    std::size_t bytes;
};

void GiveBack(void* info)
{
    auto* block = static_cast<PooledBlock*>(info);
    PictureBuffers::give(block->data, block->bytes);
    delete block;
}

// The frozen screen lives in a pooled buffer: the next selection on the same screen finds
// its pages mapped already instead of faulting in a fresh full-screen block. Null when the
// memory cannot be had.
QImage PooledScreenImage(const Rect& screen)
{
    const qsizetype stride = qsizetype(screen.width()) * 4;
    const std::size_t bytes = std::size_t(stride) * std::size_t(screen.height());
    std::uint8_t* data = PictureBuffers::take(bytes, false);
    if (data == nullptr)
        return QImage();
    auto* block = new PooledBlock{data, bytes};
    QImage image(data, screen.width(), screen.height(), stride, QImage::Format_RGB32, GiveBack,
                 block);
    if (image.isNull())
        GiveBack(block);
    return image;
}

} // namespace

CRegionCapture::CRegionCapture(WindowSystem& windowSystem, AppSettings& settings)
    : m_ws(windowSystem), m_settings(settings), m_message([](const QString& text) {
          QMessageBox::warning(nullptr, QStringLiteral("Vellumo"), text);
      })
{
    // As long as the other idle resources are kept.
    m_dropWindow.setSingleShot(true);
    m_dropWindow.setInterval(3000);
    QObject::connect(&m_dropWindow, &QTimer::timeout, [this] { m_window.reset(); });
}

CRegionCapture::~CRegionCapture() = default;

bool CRegionCapture::Select(CaptureMode mode, CCapture& target)
{
    const bool objectMode = mode == CaptureMode::Object;
    const CursorState cursor = m_ws.cursor();
    const Rect screen = m_ws.virtualScreen();
    if (screen.isEmpty())
        return false;

    RegionSelection selection(m_ws, m_settings, objectMode, screen);
    // Controls that toolkits draw without windows; asked for lazily, so a selection that
    // never points at one costs nothing.
    if (objectMode && !m_controls)
        m_controls = m_ws.controlLocator();
    if (objectMode && m_controls) {
        m_controls->Reset();
        selection.SetControlLocator(m_controls.get());
    }
    if (const std::optional<QPoint> warp = selection.Begin(m_ws.pointer().position))
        m_ws.movePointer(*warp);

    const bool showCursor = (m_settings.Flags & FlagIncludeCursor) && cursor.showing;
    m_dropWindow.stop();
    if (!m_window)
        m_window = std::make_unique<SelectionWindow>(m_ws);
    // Read when the window says: before anything of ours shows on the screen, or from the
    // copy it took as it showed the screen.
    QImage frozen;
    const auto read = [this, screen, &frozen](const SelectionWindow::ScreenCopy& copy) {
        frozen = PooledScreenImage(screen);
        if (frozen.isNull() || !(copy ? copy(frozen) : m_ws.grabScreenImage(screen, frozen)))
            frozen = QImage();
        return frozen;
    };
    m_window->Prepare(selection, read, showCursor ? &cursor : nullptr);
    if (m_controls)
        m_controls->setAnswerHandler([this] {
            if (m_window)
                m_window->Rehover();
        });
    QString error;
    const SelectionOutcome outcome = m_window->Run(&error);
    m_window->Clear();
    m_dropWindow.start();
    if (!error.isEmpty() && m_message)
        m_message(error);
    if (outcome != SelectionOutcome::Done || frozen.isNull())
        return false;
    selection.FillCapture(target, frozen, cursor);
    return true;
}
