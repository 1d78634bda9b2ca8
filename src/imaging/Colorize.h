#pragma once

#include "imaging/Bitmap32.h"
#include "imaging/EffectSettings.h"
#include "imaging/Rect.h"

// Colour filters of the colorize effect. Each works in place on Format24 and Format32
// pictures inside rect (clipped to the picture) and never touches alpha.
void FilterGrayscale(Bitmap32& picture, const Rect& rect);
void FilterSepia(Bitmap32& picture, const Rect& rect);
void FilterInvert(Bitmap32& picture, const Rect& rect);
void FilterDarken(Bitmap32& picture, const Rect& rect, int percent);
void FilterLighten(Bitmap32& picture, const Rect& rect, int percent);

// ClrEffect fields.
constexpr int ColorizeFilterIndex(DWORD word)
{
    return int(word & 0xF);
}
constexpr bool ColorizeAddsBlur(DWORD word)
{
    return (word & 0x10) != 0;
}
constexpr int ColorizeDarkenPercent(DWORD word)
{
    return int((word >> 16) & 0xFF);
}
constexpr int ColorizeLightenPercent(DWORD word)
{
    return int((word >> 24) & 0xFF);
}

// Keeps cache as the colorized copy of image for the colorize word (0 = effect off, no
// copy). key is the word the cache was made with; nothing is redone while it matches.
void ApplyColorize(const Bitmap32& image, const Rect& shapeBox, Bitmap32& cache, DWORD& key,
                   DWORD word);
