#pragma once

#include <QImage>
#include <QString>
#include <QTemporaryDir>

#include <gtest/gtest.h>

// Compares two images pixel by pixel; on a difference reports the first differing pixel
// and saves the actual image in the temporary folder, named after the test.
::testing::AssertionResult ImagesEqual(const QImage& expected, const QImage& actual,
                                       int tolerance = 0);

// Sets XDG_CONFIG_HOME (and related folders) to a fresh temporary folder for the
// lifetime of the object, restoring the old values afterwards.
class ScopedXdgHome
{
public:
    ScopedXdgHome();
    ~ScopedXdgHome();
    ScopedXdgHome(const ScopedXdgHome&) = delete;
    ScopedXdgHome& operator=(const ScopedXdgHome&) = delete;

    QString path() const { return m_dir.path(); }
    QString configHome() const { return m_dir.path() + QStringLiteral("/config"); }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldConfig;
    QByteArray m_oldRuntime;
    bool m_hadConfig = false;
    bool m_hadRuntime = false;
};

// A fresh home folder (HOME and the XDG folders) for the lifetime of the object; it has no
// Pictures folder until a test makes one.
class ScopedHome
{
public:
    ScopedHome();
    ~ScopedHome();
    ScopedHome(const ScopedHome&) = delete;
    ScopedHome& operator=(const ScopedHome&) = delete;

    QString home() const { return m_xdg.path() + QStringLiteral("/home"); }
    QString pictures() const { return home() + QStringLiteral("/Pictures"); }

private:
    ScopedXdgHome m_xdg;
    QByteArray m_oldHome;
};
