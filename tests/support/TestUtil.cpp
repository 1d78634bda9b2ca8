/*
 * Compares images within a tolerance, and points environment variables at temporary folders while
 * a guard object lives. Each guard saves the old values in its constructor and puts them back in
 * its destructor. The environment is shared by the whole process, so guards must end in the
 * reverse order of their making, and code that reads a variable before the guard exists sees the
 * old value.
 */
#include "support/TestUtil.h"

#include <cstdlib>

#include <QCoreApplication>
#include <QDir>

::testing::AssertionResult ImagesEqual(const QImage& expected, const QImage& actual, int tolerance)
{
    // Checked first because the loops below use the expected size for both images. Two null images
    // have equal sizes and no pixels, so they count as equal.
    if (expected.size() != actual.size())
        return ::testing::AssertionFailure()
               << "size " << actual.width() << "x" << actual.height() << ", expected "
               << expected.width() << "x" << expected.height();
    // One common format, so images stored differently can still match; a source without alpha gets
    // 255.
    const QImage e = expected.convertToFormat(QImage::Format_ARGB32);
    const QImage a = actual.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < e.height(); ++y) {
        for (int x = 0; x < e.width(); ++x) {
            const QRgb pe = e.pixel(x, y);
            const QRgb pa = a.pixel(x, y);
            // The limit is inclusive and holds per channel: with tolerance 2, 100 against 102
            // passes and 103 does not.
            const auto differs = [&](int ce, int ca) { return std::abs(ce - ca) > tolerance; };
            if (differs(qRed(pe), qRed(pa)) || differs(qGreen(pe), qGreen(pa)) ||
                differs(qBlue(pe), qBlue(pa)) || differs(qAlpha(pe), qAlpha(pa))) {
                const ::testing::TestInfo* info =
                    ::testing::UnitTest::GetInstance()->current_test_info();
                // Suite, test and process in the name: test programs run in parallel.
                const QString path =
                    QDir::tempPath() + QStringLiteral("/vellumo-actual-%1.%2-%3.png")
                                           .arg(QString::fromUtf8(info->test_suite_name()),
                                                QString::fromUtf8(info->name()))
                                           .arg(QCoreApplication::applicationPid());
                a.save(path);
                return ::testing::AssertionFailure()
                       << "first difference at (" << x << ", " << y << "): actual 0x" << std::hex
                       << pa << ", expected 0x" << pe << "; actual saved to " << path.toStdString();
            }
        }
    }
    return ::testing::AssertionSuccess();
}

ScopedXdgHome::ScopedXdgHome()
{
    // The flags keep an unset variable apart from one set to an empty value.
    m_hadConfig = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    m_oldConfig = qgetenv("XDG_CONFIG_HOME");
    m_hadRuntime = qEnvironmentVariableIsSet("XDG_RUNTIME_DIR");
    m_oldRuntime = qgetenv("XDG_RUNTIME_DIR");
    QDir().mkpath(configHome());
    QDir().mkpath(m_dir.path() + QStringLiteral("/runtime"));
    // The XDG rules want the runtime folder open to its owner alone, which mkpath does not ensure.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    qputenv("XDG_CONFIG_HOME", configHome().toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (m_dir.path() + QStringLiteral("/runtime")).toLocal8Bit());
}

ScopedXdgHome::~ScopedXdgHome()
{
    if (m_hadConfig)
        qputenv("XDG_CONFIG_HOME", m_oldConfig);
    else
        qunsetenv("XDG_CONFIG_HOME");
    if (m_hadRuntime)
        qputenv("XDG_RUNTIME_DIR", m_oldRuntime);
    else
        qunsetenv("XDG_RUNTIME_DIR");
}

ScopedHome::ScopedHome() : m_oldHome(qgetenv("HOME"))
{
    // The folder lies inside that of m_xdg, which is already built here.
    QDir().mkpath(home());
    qputenv("HOME", QFile::encodeName(home()));
}

ScopedHome::~ScopedHome()
{
    // HOME goes back first; m_xdg is destroyed after this body, restoring the XDG variables and
    // removing the folder.
    qputenv("HOME", m_oldHome);
}
