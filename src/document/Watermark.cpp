/*
 * Turns the effect settings into a watermark picture and keeps the document's single watermark
 * object in step with them. UpdateWatermark drives the rest: it removes an outdated object, gets a
 * picture from the text or the file, falls back to the built-in one, and places the result. The
 * document's list owns the object, while m_pWatermarkObj only points to it, so the pointer must be
 * checked against the list before use.
 */
#include "document/Watermark.h"

#include "capture/Capture.h"
#include "document/DrawObj.h"
#include "document/StyledText.h"
#include "document/VellDoc.h"
#include "imaging/PictureFile.h"

#include <algorithm>
#include <cmath>

#include <QGuiApplication>
#include <QPainter>
#include <QScreen>

namespace {

// Used to turn points into pixels: 12 points at 96 dpi give 12 * 96 / 72 = 16 pixels.
constexpr int kPointsPerInch = 72;
constexpr int kFallbackDpi = 96;

int ScreenDpiY()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen ? int(std::lround(screen->logicalDotsPerInchY())) : kFallbackDpi;
}

} // namespace

QImage RenderWatermarkText(const EffectSettings& settings)
{
    if (settings.StText.isEmpty())
        return {};
    TextStyle style;
    // Points to pixels at the screen's resolution, rounded.
    const qreal em = std::round(qreal(settings.StTextSize) * ScreenDpiY() / kPointsPerInch);
    SetStyleFontByName(style, settings.StTextFont, em, settings.StTextStyle);
    style.topColor = style.bottomColor = ArgbFromColorref(settings.StTextColor);
    SetFormat(style, 0, 0);
    style.outlineWidth = 0;
    style.shadowOffset = 0;
    float width = 0, height = 0;
    if (!MeasureStyledText(style, nullptr, settings.StText, width, height) ||
        (width <= 0 && height <= 0))
        return {};
    // Rounds to the nearest pixel and adds one, so the picture is never smaller than the measured
    // text: 40.3 gives 41 and 40.6 gives 42.
    QImage picture(int(width + 1.5f), int(height + 1.5f), QImage::Format_ARGB32_Premultiplied);
    if (picture.isNull())
        return {};
    // A new QImage holds undefined pixels, so it must be cleared before text is blended onto it.
    picture.fill(0);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::TextAntialiasing);
    DrawStyledText(0, 0, picture.width(), picture.height(), style, painter, settings.StText);
    return picture;
}

QImage LoadWatermarkFile(const QString& path)
{
    if (path.isEmpty())
        return {};
    return ReadPictureFile(path);
}

QImage BuiltInWatermark()
{
    Q_INIT_RESOURCE(watermark);
    return ReadPictureFile(QStringLiteral(":/Watermarks/Vellumo_new.png"));
}

QPoint WatermarkPosition(const EffectSettings& s, QSize picture, QSize object)
{
    const DWORD f = s.StFlags;
    // Left wins when both side bits are set; with neither, the object is centred and the offset
    // ignored. For a picture 800 wide, an object 200 wide and an offset of 10, x is 10, 590 or
    // 300.
    const int x = (f & WatermarkLeft)    ? s.StOffsetX
                  : (f & WatermarkRight) ? picture.width() - object.width() - s.StOffsetX
                                         : (picture.width() - object.width()) / 2;
    const int y = (f & WatermarkTop)      ? s.StOffsetY
                  : (f & WatermarkBottom) ? picture.height() - object.height() - s.StOffsetY
                                          : (picture.height() - object.height()) / 2;
    return {x, y};
}

void UpdateWatermark(CVellDoc& doc, bool force)
{
    if (!doc.HasPicture())
        return;
    // The object may have left the list by another way, so a stale pointer is dropped before it
    // can be used.
    if (doc.m_pWatermarkObj && !doc.Contains(doc.m_pWatermarkObj))
        doc.m_pWatermarkObj = nullptr;
    const EffectSettings& s = doc.settings();
    const bool on = (s.Effects & EffectWatermark) != 0;
    if (doc.m_pWatermarkObj && (force || !on)) {
        doc.RemoveObject(doc.m_pWatermarkObj);
        doc.m_pWatermarkObj = nullptr;
    }
    // Without force an existing object stays as it is, even if the settings differ.
    if (doc.m_pWatermarkObj || !on)
        return;

    QImage picture;
    if (s.StFlags & WatermarkText)
        picture = RenderWatermarkText(s);
    else
        picture = LoadWatermarkFile(s.StFile);
    // Catches an empty text as well as an empty path or unusable file.
    if (picture.isNull())
        picture = BuiltInWatermark();
    if (picture.isNull())
        return;
    auto object = std::make_unique<CDrawImage>(Rect(), std::move(picture), s.StOpacity);
    // Only the size of the box counts; the placement is relative to the picture's own corner.
    const Rect box = doc.m_pCapture->shapeBox;
    const QPoint at = WatermarkPosition(s, QSize(box.width(), box.height()),
                                        QSize(object->m_rect.width(), object->m_rect.height()));
    object->m_rect = object->m_rect.translated(at.x(), at.y());
    doc.m_pWatermarkObj = doc.InsertObjectAtHead(std::move(object));
    doc.SetModified(true);
}
