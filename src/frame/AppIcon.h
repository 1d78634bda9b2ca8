#pragma once

#include <QIcon>

// The program's icon (window, notification area).
QIcon AppIcon();
