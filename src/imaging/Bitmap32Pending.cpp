// Placeholders until the pixel routines land; each leaves the picture unchanged.
#include "imaging/Bitmap32.h"

bool Bitmap32::FromIcon(const QImage&, int, int)
{
    // Drops whatever pixels were held, so the false return comes with an empty record, as it does
    // from Create.
    Release();
    return false;
}
Bitmap32 Bitmap32::ComputeAlphaFromBackdrops(const Bitmap32&, const Bitmap32&)
{
    // Callers must test IsEmpty: an empty bitmap is the declared answer for failure.
    return {};
}
void Bitmap32::RecolorOpaque(const Rect&, std::uint32_t) {}
void Bitmap32::StackBlurImage(int) {}
void Bitmap32::StackBlurAlpha(const Rect&, int, std::uint32_t) {}
void Bitmap32::StackBlurGray(const Rect&, int) {}
void Bitmap32::StackBlurColor(const Rect&, int) {}
void Bitmap32::BlurShadowRect(COLORREF, COLORREF, const Rect&, int) {}
