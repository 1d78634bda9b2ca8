/*
 * Starts picom as a child process and follows it through the X selection that a compositing
 * manager owns for screen 0. Start-up waits for that selection to gain an owner, and stopping
 * waits for it to lose one. The process state alone would not tell whether compositing is in
 * effect.
 */
#include "support/Compositor.h"

#include <QStandardPaths>

bool Compositor::Installed()
{
    return !QStandardPaths::findExecutable(QStringLiteral("picom")).isEmpty();
}

Compositor::Compositor(X11TestDesktop& desktop) : m_desktop(desktop)
{
    const QString radius = QString::number(kShadowRadius);
    // A radius of 8 gives offsets of -8 on both axes.
    const QString offset = QString::number(-kShadowRadius);
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start(QStringLiteral("picom"),
                    {"--config", "/dev/null", "--backend", "xrender", "-c", "-r", radius, "-l",
                     offset, "-t", offset, "-o", QString::number(kShadowOpacity)});
    m_running = m_process.waitForStarted(5000) && WaitUntil([&] { return owned(); }, 5000);
    // Let it paint the desktop once before anything is measured.
    if (m_running)
        WaitUntil([] { return false; }, 300);
}

void Compositor::stop()
{
    // Makes a second call harmless, as when the destructor follows an explicit stop.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    m_process.waitForFinished(5000);
    WaitUntil([&] { return !owned(); }, 5000);
    m_running = false;
}

bool Compositor::owned()
{
    xcb_connection_t* c = m_desktop.connection();
    const xcb_atom_t selection = m_desktop.atom("_NET_WM_CM_S0");
    Reply<xcb_get_selection_owner_reply_t> owner(
        xcb_get_selection_owner_reply(c, xcb_get_selection_owner(c, selection), nullptr));
    return owner && owner->owner != XCB_NONE;
}
