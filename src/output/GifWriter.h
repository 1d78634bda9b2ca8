#pragma once

#include <QByteArray>

class Bitmap32;

// Encodes a picture as a single-frame GIF. Pictures with at most 256 colours keep them
// exactly; others get a median-cut palette built from their own colours. Alpha is dropped.
// Returns an empty array on failure.
QByteArray EncodeGif(const Bitmap32& image);
