#include "output/EncodeAhead.h"

#include "app/AtomicFile.h"
#include "output/BackgroundPriority.h"
#include "output/ImageEncoder.h"

#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>
#include <utility>

// Shared by the interface thread and the worker; every field under lock.
struct EncodeAhead::Job
{
    std::mutex lock;
    bool dropped = false;
    bool encoded = false;
    QByteArray bytes;
    std::optional<QString> target;
    // Posts the outcome of the write to the interface thread.
    std::function<void(const QString& failure)> report;
};

QString WriteEncodedPicture(const QString& path, const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return QStringLiteral("The picture could not be encoded.");
    if (!AtomicWriteFile(path, bytes)) {
        const int error = errno;
        return error ? QString::fromLocal8Bit(std::strerror(error))
                     : QStringLiteral("The file could not be written.");
    }
    return {};
}

EncodeAhead::EncodeAhead()
{
    // One at a time: a dropped encode still running only delays the next one.
    m_pool.setMaxThreadCount(1);
}

EncodeAhead::~EncodeAhead()
{
    Cancel();
    m_pool.waitForDone();
}

void EncodeAhead::Start(std::shared_ptr<const Bitmap32> picture, const Key& key)
{
    Cancel();
    auto job = std::make_shared<Job>();
    m_job = job;
    m_key = key;
    m_pool.start([job, picture = std::move(picture), key]() mutable {
        LowerToBackgroundPriority();
        {
            std::lock_guard<std::mutex> guard(job->lock);
            if (job->dropped)
                return;
        }
        QByteArray bytes = EncodeImage(*picture, key.format, key.quality);
        // The pixels go back to their owner (or the pool) as soon as they are read.
        picture.reset();
        std::optional<QString> target;
        {
            std::lock_guard<std::mutex> guard(job->lock);
            job->encoded = true;
            if (!job->target) {
                job->bytes = std::move(bytes);
                return;
            }
            target = job->target;
        }
        job->report(WriteEncodedPicture(*target, bytes));
    });
}

void EncodeAhead::Cancel()
{
    if (!m_job)
        return;
    std::lock_guard<std::mutex> guard(m_job->lock);
    m_job->dropped = true;
    m_job->bytes.clear();
    m_job.reset();
}

bool EncodeAhead::Matches(const Key& key) const
{
    return m_job && m_key == key;
}

void EncodeAhead::Finish(const QString& path, Done done)
{
    std::shared_ptr<Job> job = std::move(m_job);
    if (!job)
        return;
    QObject* context = &m_context;
    auto report = [context, path, done = std::move(done)](const QString& failure) {
        QMetaObject::invokeMethod(
            context, [path, failure, done] { done(path, failure); }, Qt::QueuedConnection);
    };
    std::unique_lock<std::mutex> guard(job->lock);
    job->target = path;
    job->report = report;
    if (!job->encoded)
        return; // the worker writes when it has the bytes
    QByteArray bytes = std::move(job->bytes);
    guard.unlock();
    m_pool.start(
        [path, bytes = std::move(bytes), report] { report(WriteEncodedPicture(path, bytes)); });
}
