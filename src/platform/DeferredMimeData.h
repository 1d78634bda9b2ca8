#pragma once

#include <functional>

#include <QByteArray>
#include <QString>

// Clipboard data whose formats are made off the interface thread. A window system that
// serves other programs asks for a format's bytes and answers when they are ready, so the
// interface never waits for an encoder; the data itself answers QMimeData::data too.
class DeferredMimeData
{
public:
    using Ready = std::function<void(const QByteArray& bytes)>;

    // Calls ready once with the bytes of format (empty when they cannot be made): at once
    // when they are there, else later on a worker thread. Interface thread only.
    virtual void WhenReady(const QString& format, Ready ready) const = 0;

protected:
    DeferredMimeData() = default;
    ~DeferredMimeData() = default;
    DeferredMimeData(const DeferredMimeData&) = default;
    DeferredMimeData& operator=(const DeferredMimeData&) = default;
};
