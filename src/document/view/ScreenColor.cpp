/*
 * Reads single screen pixels for the eyedroppers and converts colours between QColor and COLORREF.
 */
#include "document/view/ScreenColor.h"

#include "platform/WindowSystem.h"

namespace {

WindowSystem* g_eyedropperScreen = nullptr;

} // namespace

void SetEyedropperScreen(WindowSystem* windowSystem)
{
    g_eyedropperScreen = windowSystem;
}

std::optional<QColor> SampleScreenColor(QPoint globalPosition)
{
    if (!g_eyedropperScreen)
        return std::nullopt;
    const std::optional<QRgb> pixel = g_eyedropperScreen->screenPixel(globalPosition);
    if (!pixel)
        return std::nullopt;
    // Sets the alpha byte to opaque, whatever the pixel carried.
    return QColor::fromRgb(*pixel | 0xFF000000u);
}

QColor ColorFromColorref(COLORREF color)
{
    // The lowest byte is red: 0x00336699 gives red 0x99, green 0x66 and blue 0x33.
    return QColor(int(color & 0xFFu), int((color >> 8) & 0xFFu), int((color >> 16) & 0xFFu));
}

COLORREF ColorrefFromColor(const QColor& color)
{
    const QRgb rgb = color.rgb();
    return COLORREF(qRed(rgb)) | COLORREF(qGreen(rgb)) << 8 | COLORREF(qBlue(rgb)) << 16;
}
