#pragma once

#include "imaging/Bitmap32.h"

#include <functional>
#include <memory>

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QThreadPool>

// Writes a picture's encoded bytes to path under a temporary name and renames it; says why
// it failed, empty on success (empty bytes: the encoder failed).
QString WriteEncodedPicture(const QString& path, const QByteArray& bytes);

// The auto-save's file made while its timer runs: the picture is encoded on a worker
// thread as soon as the snapshot is there, and the bytes are written, also off the
// interface thread, under the name made when the timer fires. Nothing is written before
// Finish. The picture is shared read-only: its owner must not change those pixels while
// the worker holds them (the document copies a shared canvas before changing it).
//
// UI thread only; completions run on the UI thread and are dropped with the object.
class EncodeAhead
{
public:
    // What the bytes were made from; a change to any of it makes them useless.
    struct Key
    {
        quint64 snapshot = 0;
        quint64 revision = 0;
        int format = 0;
        bool withAlpha = false;
        int quality = 0;
        bool operator==(const Key&) const = default;
    };
    // The path written, and why it failed (empty on success).
    using Done = std::function<void(const QString& path, const QString& failure)>;

    EncodeAhead();
    // Waits for a running encode or write: a started save is never cut short.
    ~EncodeAhead();
    EncodeAhead(const EncodeAhead&) = delete;
    EncodeAhead& operator=(const EncodeAhead&) = delete;

    // Encodes picture (never null) for key, dropping any earlier encode.
    void Start(std::shared_ptr<const Bitmap32> picture, const Key& key);
    // Drops the encode: its bytes are never written.
    void Cancel();
    // An encode for key was started and neither dropped nor finished.
    bool Matches(const Key& key) const;
    // Writes the bytes of the current encode to path under a temporary name once they are
    // ready, then calls done. The encode is used up. Requires an encode (Matches).
    void Finish(const QString& path, Done done);

private:
    struct Job;

    std::shared_ptr<Job> m_job;
    Key m_key;
    QObject m_context;
    QThreadPool m_pool;
};
