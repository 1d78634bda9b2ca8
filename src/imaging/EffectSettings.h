#pragma once

#include <cstdint>

#include <QString>

using COLORREF = std::uint32_t; // 0x00BBGGRR, as settings and objects hold colours
using DWORD = std::uint32_t;

// Effects bits (Defaults uses the same positions for the five effect bits).
enum EffectBits : DWORD
{
    EffectShadow = 0x01,
    EffectReflection = 0x02,
    EffectReflectionPercent = 0x04,
    EffectOutline = 0x08,
    EffectWatermark = 0x10,
    EffectColorize = 0x20,
    EffectMask = 0x3B,
};

// The run of settings that the composition and the watermark receive as one record.
// AppSettings derives from it, so the field order and names are those of the store.
struct EffectSettings
{
    COLORREF BgColor = 0xFFFFFF;
    DWORD Effects = 5;
    COLORREF ShColor = 0x000000;
    int ShDistance = 5;
    int ShSize = 16;
    int ShAngle = 135;
    int ShOpacity = 75;
    COLORREF OutColor = 0x606060;
    int Outline = 4;
    int ReflPixels = 80;
    int ReflPercent = 30;
    int ReflOffset = 0;
    int ReflOpacity = 40;
    DWORD StFlags = 0xA0;
    QString StFile;
    QString StText = QStringLiteral("www.vellumo.io");
    QString StTextFont = QStringLiteral("Arial");
    int StTextSize = 36;
    int StTextStyle = 1;
    COLORREF StTextColor = 0xC0C0C0;
    int StOpacity = 100;
    int StOffsetX = 12;
    int StOffsetY = 12;
    DWORD ClrEffect = 0x281E0011;
};

// COLORREF 0x00BBGGRR <-> pixel word 0xAARRGGBB: swap R and B, keep the top byte.
constexpr std::uint32_t ColorToPixel(COLORREF c)
{
    return (c & 0xFF00FF00u) | ((c >> 16) & 0xFFu) | ((c & 0xFFu) << 16);
}
constexpr COLORREF PixelToColor(std::uint32_t p)
{
    return ColorToPixel(p);
}
