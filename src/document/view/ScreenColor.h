#pragma once

#include "imaging/EffectSettings.h"

#include <optional>

#include <QColor>
#include <QPoint>

class WindowSystem;

// The desktop the eyedroppers read, one pixel per question. Set by the program shell for
// the run (not owned; nullptr when it goes) and used on the UI thread only.
void SetEyedropperScreen(WindowSystem* windowSystem);
// The colour of the screen pixel at a global position; none without a desktop, outside
// the screen or when the pixel cannot be read.
std::optional<QColor> SampleScreenColor(QPoint globalPosition);

// Objects and settings hold 0x00BBGGRR; widgets show QColor.
QColor ColorFromColorref(COLORREF color);
COLORREF ColorrefFromColor(const QColor& color);
