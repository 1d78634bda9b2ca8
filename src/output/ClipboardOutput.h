#pragma once

#include "imaging/EffectSettings.h"

#include <memory>

#include <QImage>

class Bitmap32;
class QClipboard;
class QMimeData;
class SnapshotDocument;
struct AppSettings;

// The picture as clipboard data, in the order offered: "image/bmp" (the bitmap every
// program reads, transparency flattened onto background; first, because some clipboard
// managers drop the first format), "image/png" (flattened too unless withAlpha), and with
// withAlpha also "PNG" for office programs. The PNGs keep the picture's alpha only with
// withAlpha. The PNG is encoded on a worker from here on, the bitmap only when a program
// first asks for it; both are kept for later requests. The data also hands its bytes over
// without waiting (DeferredMimeData). Null for an empty picture.
std::unique_ptr<QMimeData> MakeImageMimeData(Bitmap32 image, COLORREF background, bool withAlpha);

// The auto-copy's picture made while its timer runs: what the copy will offer is rendered
// and its PNG encoded on a worker meanwhile; the copy takes both when the snapshot, its
// revision and the copy settings are still those of Prepare. UI thread only.
class CopyAhead
{
public:
    CopyAhead();
    ~CopyAhead();
    CopyAhead(const CopyAhead&) = delete;
    CopyAhead& operator=(const CopyAhead&) = delete;

    // The auto-copy timer started: encode the picture the copy would offer now.
    void Prepare(const SnapshotDocument& document, const AppSettings& settings);

    // The picture and its encode; defined beside the clipboard data.
    struct Prepared;

private:
    friend void CopyImage(const SnapshotDocument&, const AppSettings&, QClipboard&, CopyAhead*);
    std::unique_ptr<Prepared> m_prepared;
};

// The copy command and timer 435: renders the final image (with alpha when Flags bit 25
// is set) and puts it on the clipboard; its PNG is encoded on a worker at once (or taken
// from ahead when that made it for the same picture). Does nothing without a picture.
void CopyImage(const SnapshotDocument& document, const AppSettings& settings, QClipboard& clipboard,
               CopyAhead* ahead = nullptr);

// Whether Paste has something to take: a "PNG", a PNG or any image Qt can decode.
bool CanPasteImage(const QMimeData* data);
// The pasted picture, "PNG" first, then "image/png", then any other image; null when none
// decodes. Transparency is kept; the document flattens it when it loads the picture.
QImage PasteImage(const QMimeData* data);
