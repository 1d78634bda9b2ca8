#pragma once

#include <QImage>
#include <QString>

// A picture of the whole desktop from the desktop portal (org.freedesktop.portal.Screenshot),
// for compositors that give no screen copy of their own. The desktop may ask the user the
// first time. Null with error set when there is no portal, the user refused, or no answer
// came in time.
QImage TakePortalScreenshot(QString* error);
