/*
 * Shrinks a picture to preview size by averaging the source area under each target pixel, on pool
 * threads. Start splits the target into bands of rows, each computed by StretchRows in a task of
 * its own, and Take waits for the last band and hands the image over. The tasks and the
 * PreviewStretch share a Job, which holds the picture, the target and the count of unfinished
 * bands, so a cancelled job stays valid until its tasks are through. StretchPicture does the same
 * work in one call on the calling thread.
 */
#include "imaging/PreviewStretch.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <vector>

#include <QThread>
#include <QThreadPool>

namespace {

// Which source pixels make one target pixel along one axis, and how much of each.
struct Spans
{
    std::vector<int> first;     // per target pixel
    std::vector<int> count;     // per target pixel
    std::vector<int> offset;    // into weights, per target pixel
    std::vector<float> weights; // the parts of each covered pixel, summing to 1
};

// Target pixel i covers [i * from / to, (i + 1) * from / to) of the source.
Spans MakeSpans(int from, int to)
{
    Spans spans;
    spans.first.resize(std::size_t(to));
    spans.count.resize(std::size_t(to));
    spans.offset.resize(std::size_t(to));
    const double step = double(from) / double(to);
    for (int i = 0; i < to; ++i) {
        const double a = double(i) * step;
        // The last span ends exactly at the source's edge, whatever rounding the multiplication
        // would bring.
        const double b = i + 1 == to ? double(from) : double(i + 1) * step;
        const int first = std::min(int(a), from - 1);
        const int last = std::clamp(int(std::ceil(b)) - 1, first, from - 1);
        spans.first[std::size_t(i)] = first;
        spans.count[std::size_t(i)] = last - first + 1;
        spans.offset[std::size_t(i)] = int(spans.weights.size());
        for (int x = first; x <= last; ++x) {
            const double part = std::min(b, double(x + 1)) - std::max(a, double(x));
            spans.weights.push_back(float(part / (b - a)));
        }
    }
    return spans;
}

std::uint8_t ToByte(float value)
{
    // The clamp catches float sums that land slightly outside the byte range.
    return std::uint8_t(std::clamp(int(value + 0.5f), 0, 255));
}

} // namespace

// target points at row 0 of the whole image, not at firstRow. Only rows from firstRow up to endRow
// are written and the working buffers are local, so calls for separate bands can run at the same
// time. Enlarging in either direction is refused.
bool StretchRows(const Bitmap32& source, std::uint8_t* target, qsizetype stride, QSize targetSize,
                 int firstRow, int endRow)
{
    const int tw = targetSize.width();
    const int th = targetSize.height();
    if (source.IsEmpty() || source.format() != Bitmap32::Format24 || !target || tw < 1 || th < 1 ||
        tw > source.width() || th > source.height() || stride < qsizetype(tw) * 4 || firstRow < 0 ||
        endRow > th || firstRow >= endRow)
        return false;
    const Spans columns = MakeSpans(source.width(), tw);
    const Spans rows = MakeSpans(source.height(), th);
    const std::size_t rowValues = std::size_t(source.width()) * 3;
    std::vector<float> sum(rowValues);
    for (int y = firstRow; y < endRow; ++y) {
        // Down the covered rows first: one long run the compiler widens.
        const int top = rows.first[std::size_t(y)];
        const float* wy = rows.weights.data() + rows.offset[std::size_t(y)];
        for (int r = 0; r < rows.count[std::size_t(y)]; ++r) {
            const std::uint8_t* line = source.scanLine(top + r);
            const float w = wy[r];
            float* s = sum.data();
            // The first covered row overwrites the sums of the previous target row, so they need
            // no clearing; each span covers at least one row.
            if (r == 0)
                for (std::size_t i = 0; i < rowValues; ++i)
                    s[i] = w * float(line[i]);
            else
                for (std::size_t i = 0; i < rowValues; ++i)
                    s[i] += w * float(line[i]);
        }
        // Then across: bytes B, G, R of the source, B, G, R, 255 of the target.
        std::uint8_t* out = target + stride * y;
        for (int x = 0; x < tw; ++x) {
            const float* wx = columns.weights.data() + columns.offset[std::size_t(x)];
            const float* s = sum.data() + std::size_t(columns.first[std::size_t(x)]) * 3;
            float b = 0, g = 0, r = 0;
            for (int k = 0; k < columns.count[std::size_t(x)]; ++k, s += 3) {
                b += wx[k] * s[0];
                g += wx[k] * s[1];
                r += wx[k] * s[2];
            }
            out[0] = ToByte(b);
            out[1] = ToByte(g);
            out[2] = ToByte(r);
            out[3] = 255;
            out += 4;
        }
    }
    return true;
}

QImage StretchPicture(const Bitmap32& source, QSize size)
{
    QImage target(size, QImage::Format_RGB32);
    if (target.isNull() ||
        !StretchRows(source, target.bits(), target.bytesPerLine(), size, 0, size.height()))
        return QImage();
    return target;
}

// Each task holds a shared pointer to this, which keeps the picture and the target's pixels alive
// after the PreviewStretch has let go.
struct PreviewStretch::Job
{
    std::shared_ptr<const Bitmap32> picture;
    QImage target;
    std::mutex lock;
    std::condition_variable done;
    int remaining = 0;   // bands not yet finished, under lock
    bool failed = false; // under lock
    // Read by the tasks without the lock, and only as they begin: a band already running is
    // finished.
    std::atomic<bool> dropped = false;

    // Must be called exactly once per task, also by one that was dropped or failed, or Take would
    // wait forever.
    void Finish(bool ok)
    {
        std::lock_guard<std::mutex> hold(lock);
        failed |= !ok;
        if (--remaining == 0)
            done.notify_all();
    }
};

PreviewStretch::~PreviewStretch()
{
    Cancel();
}

// Does not wait for the tasks; it only gives up this object's share of the job.
void PreviewStretch::Cancel()
{
    if (m_job)
        m_job->dropped = true;
    m_job.reset();
}

// Replaces any earlier job. Returning without a new one, as for an empty picture, makes Take give
// a null image.
void PreviewStretch::Start(std::shared_ptr<const Bitmap32> picture, QSize size, QImage reuse)
{
    Cancel();
    if (!picture || picture->IsEmpty() || size.isEmpty())
        return;
    auto job = std::make_shared<Job>();
    job->picture = std::move(picture);
    const Bitmap32& source = *job->picture;

    if (source.format() != Bitmap32::Format24) {
        // Pixels with alpha: Qt's scaling, as before, only off this thread.
        job->remaining = 1;
        QThreadPool::globalInstance()->start([job, size] {
            if (job->dropped)
                return job->Finish(false);
            const QImage& canvas = job->picture->handle();
            QImage result =
                canvas.size() == size
                    ? canvas.convertToFormat(QImage::Format_RGB32)
                    : canvas.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_RGB32);
            {
                std::lock_guard<std::mutex> hold(job->lock);
                job->target = std::move(result);
            }
            job->Finish(!job->target.isNull());
        });
        m_job = std::move(job);
        return;
    }

    // A matching image from the caller saves an allocation; its old content does not matter, as
    // the bands write every pixel.
    if (reuse.size() == size && reuse.format() == QImage::Format_RGB32)
        job->target = std::move(reuse);
    else
        job->target = QImage(size, QImage::Format_RGB32);
    if (job->target.isNull())
        return;
    // Taken here: bits() may detach, which is not for several threads at once.
    std::uint8_t* bits = job->target.bits();
    const qsizetype stride = job->target.bytesPerLine();
    constexpr int kRowsPerBand = 48;
    // 1080 rows allow 22 bands, cut to 8 on 8 threads; fewer than 96 rows stay in one band.
    const int bands =
        std::clamp(size.height() / kRowsPerBand, 1, std::max(1, QThread::idealThreadCount()));
    // Set before the first task starts, since a band may finish while the loop is still adding
    // others.
    job->remaining = bands;
    for (int i = 0; i < bands; ++i) {
        // Neighbouring bands share their bound, so no row is missed or done twice: 1000 rows in 3
        // bands split at 333 and 666.
        const int first = int(qint64(size.height()) * i / bands);
        const int end = int(qint64(size.height()) * (i + 1) / bands);
        QThreadPool::globalInstance()->start([job, bits, stride, size, first, end] {
            job->Finish(!job->dropped &&
                        StretchRows(*job->picture, bits, stride, size, first, end));
        });
    }
    m_job = std::move(job);
}

QImage PreviewStretch::Take()
{
    if (!m_job)
        return QImage();
    // Moving the job out means it can be taken once; a second call gives a null image until the
    // next Start.
    std::shared_ptr<Job> job = std::move(m_job);
    std::unique_lock<std::mutex> hold(job->lock);
    job->done.wait(hold, [&] { return job->remaining == 0; });
    // A worker may still hold the job for a moment after its last Finish, so the picture is
    // released here and the target moved out, not left shared with it.
    job->picture.reset();
    return job->failed ? QImage() : std::move(job->target);
}
