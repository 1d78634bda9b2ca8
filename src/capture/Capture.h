#pragma once

#include "app/AppSettings.h"
#include "capture/RegionSelector.h"
#include "imaging/Bitmap32.h"
#include "imaging/Rect.h"
#include "platform/WindowSystem.h"

#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>
#include <QImage>
#include <QRegion>
#include <QString>

struct CursorState;

// The capture engine and its last result. One instance lives for the whole run; every
// capture, paste or open refills it. Valid when image is at least 1 x 1.
//
// Owned by the application; the document holds a non-owning pointer. UI thread only.
class CCapture
{
public:
    // windowSystem and settings must outlive the engine.
    CCapture(WindowSystem& windowSystem, const AppSettings& settings);
    ~CCapture();
    CCapture(const CCapture&) = delete;
    CCapture& operator=(const CCapture&) = delete;

    bool IsValid() const { return !image.IsEmpty() && image.width() >= 1 && image.height() >= 1; }

    void Reset();
    // Takes the capture (or runs the interactive selection) aside, ahead of Capture, so
    // that the caller can keep its snapshot when nothing comes back: false when the user
    // cancelled or the capture brought no picture. Capture then takes the prepared result.
    bool Prepare(CaptureMode mode);
    void Capture(CaptureMode mode);
    bool CaptureScreen(bool monitorOnly);
    bool CaptureWindows(bool application);
    void SetTitle(const QString& text);
    // Records the cursor of state with its top-left corner relative to (originX, originY).
    void SetCursorFrom(const CursorState& state, int originX, int originY);
    bool LoadFromBitmap(const QImage& bitmap);
    bool LoadFromImage(const QImage& image);
    bool LoadFromFile(const QString& path);
    bool Crop(const Rect& rect); // relative to shapeBox's top-left corner

    // The selection the Object and Region modes run; without one those modes capture nothing.
    void SetSelector(std::unique_ptr<RegionSelector> selector);

    // The result. Fields are public: the composition and the document read them directly.
    bool nativeShadow = false;
    QImage cursor; // ARGB32 premultiplied; null when no cursor was showing
    int cursorX = 0;
    int cursorY = 0;
    Bitmap32 image;    // Format24
    QImage alphaImage; // ARGB32, only with nativeShadow
    Bitmap32 effectCache;
    DWORD effectCacheKey = 0;
    std::optional<QRegion> shape; // none = the whole image
    Rect shapeBox;
    QDateTime time;
    QString title;

private:
    // Puts the windows' own pixels, read off screen, over the copy: every window when the
    // settings ask for covered windows, else the ones with an alpha channel of their own in
    // a capture with the native shadow.
    void TakeOwnPixels(const std::vector<WindowId>& list, const Rect& capture);
    // Moves the result fields of other into this capture.
    void TakeResult(CCapture& other);

    WindowSystem& m_windowSystem;
    const AppSettings& m_settings;
    std::unique_ptr<RegionSelector> m_selector;
    std::unique_ptr<CCapture> m_prepared; // a finished selection waiting for Capture
};
