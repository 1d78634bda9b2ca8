#pragma once

#include "support/X11TestDesktop.h"

#include <QProcess>

// picom on the test display for one test (xrender backend, shadows on), stopped at its end.
class Compositor
{
public:
    // The shadow it is told to draw: centred on each window, this soft and this strong.
    static constexpr int kShadowRadius = 8;
    static constexpr double kShadowOpacity = 0.5;

    static bool Installed();

    // Starts picom and waits until it owns the screen's compositor selection and has
    // painted the desktop once.
    explicit Compositor(X11TestDesktop& desktop);
    ~Compositor() { stop(); }
    Compositor(const Compositor&) = delete;
    Compositor& operator=(const Compositor&) = delete;

    bool running() const { return m_running; }
    void stop();

private:
    bool owned();

    X11TestDesktop& m_desktop;
    QProcess m_process;
    bool m_running = false;
};
