#pragma once

#include "support/X11TestDesktop.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include <QImage>
#include <QProcess>
#include <QRegion>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

// Runs the real program on the test's X server in a private configuration, runtime and
// picture folder, with a settings file that the test writes first. The program is always
// ended: by a second start with "/exit", and killed when that does not end it in time.
class ProgramHarness
{
public:
    // Auto-save into picturesDir() without asking, no effects, no sound, no cursor in the
    // picture, no start-up capture, no hot-key warning.
    ProgramHarness();
    ~ProgramHarness();
    ProgramHarness(const ProgramHarness&) = delete;
    ProgramHarness& operator=(const ProgramHarness&) = delete;

    // Values of the settings key written before the start.
    void SetDword(const QString& name, std::uint32_t value);
    void SetString(const QString& name, const QString& value);
    void SetFlags(std::uint32_t set, std::uint32_t clear = 0);
    // An environment variable for the program (QT_SCALE_FACTOR, say).
    void SetEnvironment(const QString& name, const QString& value) { m_env[name] = value; }

    // Starts the program and waits until it serves: its instance socket answers, which
    // also means the start-up settings (tray icon, hot keys) have been applied.
    bool Start(const QStringList& arguments = {QStringLiteral("/startup")});
    // A later start with these switches (in this working folder), run to its end; its exit
    // code, -1 when it crashed or did not end.
    int RunSecond(const QStringList& arguments, const QString& workingDir = QString());
    // Ends the program ("/exit", then a kill after the deadline). True when it ended by
    // itself with exit code 0.
    bool Stop();
    bool IsRunning() const;
    qint64 Pid() const;
    // Sends the program a signal.
    bool SendSignal(int signal) const;
    // Waits until the program has ended by itself; its exit code, or -1 when it crashed or
    // did not end in time (then it is killed).
    int WaitForExit(int timeoutMs = 10000);
    // The socket that later starts hand their command line to.
    QString SocketPath() const;
    // A synchronous round trip through the running instance: every event queued before it
    // has been handled when this returns true.
    bool Sync();

    // The stored settings as the program left them (after Stop).
    std::optional<std::uint32_t> StoredDword(const QString& name) const;

    QString PicturesDir() const { return m_dir.path() + QStringLiteral("/shots"); }
    // Finished PNG files in the picture folder, by name.
    QStringList Pictures() const;
    // Waits until there are count pictures; one that no earlier call returned, or a null
    // image on time-out.
    QImage WaitForPicture(int count, int timeoutMs = 20000);

    // xdotool key with the given key names ("Print", "shift+Print").
    static bool PressKeys(const QString& keys);

    X11TestDesktop& Desktop() { return m_desktop; }

    // The program's client windows (managed or not), found among the root's children and
    // inside window manager frames.
    std::vector<xcb_window_t> Windows();
    QString Title(xcb_window_t window);
    bool IsViewable(xcb_window_t window);
    // The shown window of the program with this title (Qt may add the application's name
    // after a dash), or 0 after the time-out.
    xcb_window_t WaitForWindow(const QString& title, int timeoutMs = 20000);
    // The main window: the program's normal managed window.
    xcb_window_t MainWindow();
    // The main window once it is shown, or 0 after the time-out.
    xcb_window_t WaitForMainWindow(int timeoutMs = 10000);
    // The bounding shape of a window, in its own coordinates.
    QRegion BoundingShape(xcb_window_t window);
    // The notification-area icon is embedded in the tray and shown.
    bool TrayIconShown();
    // Makes the X server close the connection of the window's client, as when the
    // connection to the display is lost.
    void KillClientOf(xcb_window_t window);
    // Asks the window manager to close the window, as its close button does.
    void RequestClose(xcb_window_t window);
    // Shows an application window of another client with a plain colour and makes it the
    // active window; the client window, or 0.
    xcb_window_t ShowAppWindow(const QRect& clientRect, std::uint32_t rgb);

private:
    QProcessEnvironment Environment() const;
    void WriteSettings() const;
    std::optional<std::uint32_t> CardinalProperty(xcb_window_t window, const char* name);
    bool IsDock(xcb_window_t window);
    bool HoldsShownWindowOf(xcb_window_t parent, std::uint32_t pid, int depth);

    QTemporaryDir m_dir;
    // Kept in insertion order so the file reads like one the program wrote.
    std::vector<std::pair<QString, std::variant<std::uint32_t, QString>>> m_values;
    std::unique_ptr<QProcess> m_process;
    QSet<QString> m_seen;
    std::map<QString, QString> m_env;
    X11TestDesktop m_desktop;
};

// What a saved picture of an application window's surroundings must be: its size, and
// where the window's plain client area lies in it.
struct ExpectedPicture
{
    QSize size;
    QRect client;

    // A Window-mode picture of target: its frame, decorations included.
    static ExpectedPicture WindowMode(X11TestDesktop& desktop, xcb_window_t target);
    static ExpectedPicture FullScreen(X11TestDesktop& desktop, xcb_window_t target);
};

// The picture has the expected size and shows the client area in colour rgb.
::testing::AssertionResult IsPicture(const QImage& picture, const ExpectedPicture& expected,
                                     std::uint32_t rgb);

// Every pixel of rect in image has colour rgb (0xRRGGBB); otherwise names the first that
// does not.
::testing::AssertionResult HasColour(const QImage& image, const QRect& rect, QRgb rgb);

// Equal pixel for pixel in colour (alpha ignored); otherwise names the first difference.
::testing::AssertionResult SamePixels(const QImage& expected, const QImage& actual);
