#pragma once

#include "imaging/Bitmap32.h"

#include <memory>

#include <QImage>
#include <QSize>

// The editor's picture at the size it is shown: each target pixel is the area average of
// the source pixels it covers (only shrinking; the same size copies). Format_RGB32 result.
//
// Writes rows [firstRow, endRow) of a target of targetSize (4 bytes a pixel, stride bytes a
// row). False when the source is not a 24-bit picture or the sizes do not fit.
bool StretchRows(const Bitmap32& source, std::uint8_t* target, qsizetype stride, QSize targetSize,
                 int firstRow, int endRow);
// The whole picture at size on this thread; null when StretchRows refuses it.
QImage StretchPicture(const Bitmap32& source, QSize size);

// Makes the shown picture on worker threads, so that the interface thread can go on (the
// window manager maps the window meanwhile) and pays only for what is left when it paints.
// The picture is shared read-only while the workers read it.
//
// UI thread only.
class PreviewStretch
{
public:
    PreviewStretch() = default;
    // Running workers finish on their own: each holds the picture and its target.
    ~PreviewStretch();
    PreviewStretch(const PreviewStretch&) = delete;
    PreviewStretch& operator=(const PreviewStretch&) = delete;

    // Starts scaling picture to size, dropping any earlier start. reuse is a former result
    // whose memory is written again when it has the size (fresh pages are dear here).
    void Start(std::shared_ptr<const Bitmap32> picture, QSize size, QImage reuse = QImage());
    bool Running() const { return m_job != nullptr; }
    // Drops the last start: its result is never taken.
    void Cancel();
    // The result of the last start, waiting for it; null when nothing was started or it
    // failed. The picture is let go.
    QImage Take();

private:
    struct Job;

    std::shared_ptr<Job> m_job;
};
