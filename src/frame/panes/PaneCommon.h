#pragma once

#include <QIcon>

class PaneHost;
class QMenu;
class QWidget;

// The small menu of both panes: Save and the four saved-file operations, each enabled as
// the frame's routing says when the menu opens.
QMenu* CreateFileMenu(PaneHost& host, QWidget* parent);

// Drawn icons: drawing tool 0 ... 7 and capture mode 0 ... 4, at 24 x 24 logical pixels.
QIcon DrawToolIcon(int tool);
QIcon CaptureModeIcon(int mode);
