/*
 * Collects what the settings defaults need from the running desktop: screen size, program and data
 * folders, the user's folders and an image editor. Parts that need an application object are
 * skipped when there is none, so the initial values of the struct stay, such as 1920 by 1080.
 */
#include "app/SettingsEnvironment.h"

#include "app/DesktopEntry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QScreen>
#include <QStandardPaths>

QString ConfigHome()
{
    const QString xdg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (!xdg.isEmpty() && QDir::isAbsolutePath(xdg))
        return QDir::cleanPath(xdg);
    return QDir::homePath() + QStringLiteral("/.config");
}

SettingsEnvironment SettingsEnvironment::FromSystem()
{
    SettingsEnvironment env;
    // A plain QCoreApplication has no screens, so the cast leaves the default size there.
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            env.screenSize = screen->size();
    }
    if (QCoreApplication::instance()) {
        env.programPath = QCoreApplication::applicationFilePath();
        // In a build tree the files sit beside the program; installed, in ../share/vellumo.
        const QString programDir = QCoreApplication::applicationDirPath();
        const QString installed = QDir::cleanPath(programDir + QStringLiteral("/../share/vellumo"));
        // A Watermarks folder beside the program wins even when the installed folder exists too;
        // the program's folder is also the fallback when neither is there.
        env.dataDir = QFileInfo(programDir + QStringLiteral("/Watermarks")).isDir() ||
                              !QFileInfo(installed).isDir()
                          ? programDir
                          : installed;
    }
    env.picturesDir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    env.desktopDir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    env.autostartFile = ConfigHome() + QStringLiteral("/autostart/vellumo.desktop");
    env.imageEditor = DefaultImageEditor(LoadApplicationEntries());
    return env;
}
