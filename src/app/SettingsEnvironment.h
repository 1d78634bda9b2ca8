#pragma once

#include <QSize>
#include <QString>

// What the settings defaults and the log-on entry take from the desktop. Filled from the
// running system by FromSystem; tests fill it by hand.
struct SettingsEnvironment
{
    QSize screenSize{1920, 1080}; // primary screen, for the centring rules
    QString programPath;          // full path of the program file
    QString picturesDir;          // default AutoDir and "Edit in Paint" folder
    QString desktopDir;           // "Save to Desktop" folder
    QString autostartFile;        // the log-on entry
    QString imageEditor;          // "Edit in Paint" program; empty: "xdg-open"
    QString dataDir;              // run-time files (Watermarks/); empty: the program's folder

    static SettingsEnvironment FromSystem();
};

// ${XDG_CONFIG_HOME:-$HOME/.config}; a relative XDG_CONFIG_HOME is ignored.
QString ConfigHome();
