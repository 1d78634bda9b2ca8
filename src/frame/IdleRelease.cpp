/*
 * Waits for a quiet spell, then hands spare memory back. PictureBuffers reports to the static
 * hook, which queues touch on this object's thread; each touch restarts the single-shot timer, and
 * releaseNow runs when it expires.
 */
#include "frame/IdleRelease.h"

#include "document/GlyphCoverage.h"
#include "imaging/PictureBuffers.h"
#include "platform/WindowSystem.h"

#include <QMetaObject>

#ifdef __GLIBC__
#include <malloc.h>
#endif

IdleRelease::IdleRelease(WindowSystem& windowSystem, int idleMs) : m_windowSystem(windowSystem)
{
    m_timer.setSingleShot(true);
    m_timer.setInterval(idleMs);
    connect(&m_timer, &QTimer::timeout, this, &IdleRelease::releaseNow);
    PictureBuffers::setKeptHook(&IdleRelease::onKept, this);
}

IdleRelease::~IdleRelease()
{
    // The hook holds a raw pointer to this object, so it is withdrawn before the object goes.
    PictureBuffers::setKeptHook(nullptr, nullptr);
}

void IdleRelease::shareOneHeap()
{
#ifdef __GLIBC__
    mallopt(M_ARENA_MAX, 1);
#endif
}

void IdleRelease::touch()
{
    m_timer.start();
}

void IdleRelease::releaseNow()
{
    m_timer.stop();
    PictureBuffers::trim();
    m_windowSystem.releaseIdleResources();
    ReleaseGlyphCoverages();
#ifdef __GLIBC__
    // Smaller picture-sized blocks (Qt's images) freed into the heap go back too.
    malloc_trim(0);
#endif
}

void IdleRelease::onKept(void* self)
{
    auto* release = static_cast<IdleRelease*>(self);
    QMetaObject::invokeMethod(
        release, [release] { release->touch(); }, Qt::QueuedConnection);
}
