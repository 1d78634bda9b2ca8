#pragma once

#include "imaging/Bitmap32.h"

#include <memory>

#include <QDateTime>
#include <QString>

// What saving, copying and naming need from the snapshot document. The document
// implements it; output tests use a small fake. UI thread only.
class SnapshotDocument
{
public:
    virtual ~SnapshotDocument() = default;

    virtual bool HasPicture() const = 0;
    // The picture as it leaves the program: Format24 opaque, or Format32 with straight
    // alpha when withAlpha is set. Empty when there is nothing to render.
    virtual Bitmap32 RenderFinalImage(bool withAlpha) const = 0;
    // The document's own bitmap when it already is what RenderFinalImage would make, so a
    // save can read it without a copy; null otherwise. Valid until the document changes.
    virtual const Bitmap32* FinalImageInPlace(bool withAlpha) const
    {
        (void)withAlpha;
        return nullptr;
    }

    // The final image for a reader on another thread: the document never changes these
    // pixels while the reader holds them. Null when there is nothing to render.
    virtual std::shared_ptr<const Bitmap32> SharedFinalImage(bool withAlpha) const
    {
        auto image = std::make_shared<Bitmap32>(RenderFinalImage(withAlpha));
        return image->IsEmpty() ? nullptr : image;
    }
    // The final image has no transparent pixel, so the opaque one stands for it with alpha.
    virtual bool FinalImageIsOpaque() const { return false; }
    // Changes with every new snapshot (capture, open, paste, clear).
    virtual quint64 Snapshot() const = 0;
    // Changes with everything that changes the final image of the same snapshot.
    virtual quint64 Revision() const = 0;

    virtual QString GetPathName() const = 0;
    // Also enters the path in the recent-file list.
    virtual void SetPathName(const QString& path) = 0;
    virtual QString GetTitle() const = 0;
    virtual bool IsModified() const = 0;
    virtual void SetModified(bool modified) = 0;

    // The save-with-transparency flag.
    virtual bool saveAlpha() const = 0;
    virtual void setSaveAlpha(bool saveAlpha) = 0;

    // Title and local time of the capture, for file name and command templates.
    virtual QString CaptureTitle() const = 0;
    virtual QDateTime CaptureTime() const = 0;
};
