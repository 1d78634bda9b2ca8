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
// withAlpha. Nothing is encoded here: each format is encoded when a program first asks
// for it, from this picture, and kept for later requests. Null for an empty picture.
std::unique_ptr<QMimeData> MakeImageMimeData(Bitmap32 image, COLORREF background, bool withAlpha);

// The copy command and timer 435: renders the final image (with alpha when Flags bit 25
// is set) and puts it on the clipboard. Does nothing without a picture.
void CopyImage(const SnapshotDocument& document, const AppSettings& settings,
               QClipboard& clipboard);

// Whether Paste has something to take: a "PNG", a PNG or any image Qt can decode.
bool CanPasteImage(const QMimeData* data);
// The pasted picture, "PNG" first, then "image/png", then any other image; null when none
// decodes. Transparency is kept; the document flattens it when it loads the picture.
QImage PasteImage(const QMimeData* data);
