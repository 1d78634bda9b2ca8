// Minimal bodies of the capture record until the capture engine lands.
#include "capture/Capture.h"

CCapture::CCapture(WindowSystem& windowSystem, const AppSettings& settings)
    : m_windowSystem(windowSystem), m_settings(settings)
{
}

CCapture::~CCapture() = default;

void CCapture::Reset()
{
    nativeShadow = false;
    cursor = QImage();
    cursorX = cursorY = 0;
    image.Release();
    alphaImage = QImage();
    effectCache.Release();
    effectCacheKey = 0;
    shape.reset();
    shapeBox = Rect();
    time = QDateTime();
    title.clear();
}

void CCapture::Capture(int)
{
    Reset();
}

bool CCapture::LoadFromImage(const QImage& picture)
{
    // Cleared before the conversion, so a picture that cannot be converted leaves an empty
    // capture, not the previous one.
    Reset();
    if (!image.FromBitmapHandle(picture))
        return false;
    shapeBox = image.rect();
    time = QDateTime::currentDateTime();
    return true;
}

bool CCapture::LoadFromBitmap(const QImage& bitmap)
{
    return LoadFromImage(bitmap);
}

bool CCapture::LoadFromFile(const QString& path)
{
    QImage picture;
    // A file that cannot be decoded stops here, before LoadFromImage resets anything, so the old
    // capture survives.
    return picture.load(path) && LoadFromImage(picture);
}

bool CCapture::Crop(const Rect& rect)
{
    // With shapeBox at (10, 20), a rect starting at (5, 5) cuts the image from (15, 25). A refused
    // crop returns before the fields below change.
    const Rect r = rect.translated(shapeBox.left, shapeBox.top);
    if (!image.Crop(r))
        return false;
    shape.reset();
    nativeShadow = false;
    alphaImage = QImage();
    shapeBox = image.rect();
    effectCache.Release();
    effectCacheKey = 0;
    return true;
}
