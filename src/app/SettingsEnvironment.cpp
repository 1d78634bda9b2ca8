#include "app/SettingsEnvironment.h"

#include <QCoreApplication>
#include <QDir>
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
    if (qobject_cast<QGuiApplication*>(QCoreApplication::instance())) {
        if (const QScreen* screen = QGuiApplication::primaryScreen())
            env.screenSize = screen->size();
    }
    if (QCoreApplication::instance())
        env.programPath = QCoreApplication::applicationFilePath();
    env.picturesDir = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    env.desktopDir = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    env.autostartFile = ConfigHome() + QStringLiteral("/autostart/vellumo.desktop");
    return env;
}
