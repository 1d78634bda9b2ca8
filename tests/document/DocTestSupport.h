/*
 * Stands in for the frame, view and sound player around a document, and supplies the pictures and
 * objects that document tests feed it. The recording classes append what the document asks of them
 * to public members, and a few settable members decide what they answer, so a test acts and then
 * reads the record. The picture helpers build known pixels and check them after redaction.
 * EveryKindOfObject and Describe work as a pair: build objects, send them through a round trip and
 * compare the texts.
 */
#pragma once

#include "capture/Capture.h"
#include "document/DocumentHost.h"
#include "document/DocumentView.h"
#include "document/DrawMarker.h"
#include "document/DrawRedact.h"
#include "document/SoundPlayer.h"
#include "document/VellDoc.h"
#include "support/FakeWindowSystem.h"

#include <memory>
#include <string>
#include <vector>

#include <QBuffer>
#include <QImage>
#include <QStringList>

// A capture record over an empty in-memory desktop; tests fill it through LoadFromImage.
struct TestCapture
{
    // Declared before capture because capture is constructed from both: members are built in
    // declaration order and destroyed in reverse, so moving capture up would hand it objects not
    // yet constructed.
    FakeWindowSystem windowSystem;
    AppSettings settings;
    CCapture capture{windowSystem, settings};
};

// Records what the document asks of the frame, as "name(args)" lines.
class RecordingHost : public DocumentHost
{
public:
    void ShowMessage(const QString& text) override
    {
        calls << QStringLiteral("message(%1)").arg(text);
    }
    void RefreshTitle() override { calls << QStringLiteral("title"); }
    void SetImageSizeText(const QString& text) override
    {
        sizeText = text;
        calls << QStringLiteral("size(%1)").arg(text);
    }
    void StartTimer(int id, int ms) override
    {
        calls << QStringLiteral("timer(%1,%2)").arg(id).arg(ms);
    }
    void RefreshEffectCheckBoxes() override { calls << QStringLiteral("checkboxes"); }
    void SetShadowMarker(bool visible) override
    {
        calls << QStringLiteral("marker(%1)").arg(visible);
    }
    int CurrentCaptureMode() const override { return captureMode; }
    void ShowTrayIcon() override { calls << QStringLiteral("tray"); }
    void ShowAfterCapture(AfterCapture how) override
    {
        calls << QStringLiteral("show(%1)").arg(int(how));
    }
    bool IsCropToolActive() const override { return cropTool; }
    void SelectRectangleTool() override
    {
        // Changes the answer of IsCropToolActive as well as recording the call, so a document that
        // asks again sees the tool it has just selected.
        cropTool = false;
        calls << QStringLiteral("rectangle tool");
    }

    // Hands over the calls since the last Take and empties the list, so successive checks don't
    // see each other's lines. sizeText is left alone and keeps the latest size.
    QStringList Take()
    {
        QStringList taken = calls;
        calls.clear();
        return taken;
    }

    QStringList calls;
    QString sizeText;
    int captureMode = 0;
    bool cropTool = false;
};

class RecordingView : public DocumentView
{
public:
    void OnUpdate(DocumentView*, int hint, CDrawObj* object, const QList<CDrawObj*>*) override
    {
        hints.push_back({hint, object});
    }
    bool IsSelected(const CDrawObj* object) const override
    {
        return std::find(selection.begin(), selection.end(), object) != selection.end();
    }
    void Deselect(CDrawObj* object) override { std::erase(selection, object); }
    void ClearSelection() override { selection.clear(); }
    bool IsActiveView() const override { return true; }
    void HidePropertyWindow() override {}
    void InvalidateObject(CDrawObj*) override {}

    struct Hint
    {
        int hint;
        CDrawObj* object;
    };
    // Neither list owns its objects, so a recorded pointer must not be followed after the object
    // is destroyed.
    std::vector<Hint> hints;
    std::vector<const CDrawObj*> selection;
};

class RecordingSound : public SoundPlayer
{
public:
    void PlayAsync(const QByteArray& wav) override { played.push_back(wav); }
    std::vector<QByteArray> played;
};

inline QImage SolidImage(int w, int h, QRgb colour)
{
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// Neighbouring pixels always differ, so no average of two or more of them equals one.
constexpr QRgb kCheckerDark = 0xFF102030u;
// The channels lie 224, 192 and 160 apart, which puts their mean at least 80 from either colour.
// RedactionFault needs that gap to tell an averaged pixel from an original one.
constexpr QRgb kCheckerLight = 0xFFF0E0D0u;
inline QImage Checkerboard(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixel(x, y, (x + y) % 2 ? kCheckerLight : kCheckerDark);
    return image;
}
// The average of a block holding as many of each: halves rounded up.
inline QRgb CheckerMean()
{
    // Each pair of channels adds up to 256, so all three give (256 + 1) / 2 = 128 in integers.
    const auto half = [](int a, int b) { return (a + b + 1) / 2; };
    return qRgb(half(qRed(kCheckerDark), qRed(kCheckerLight)),
                half(qGreen(kCheckerDark), qGreen(kCheckerLight)),
                half(qBlue(kCheckerDark), qBlue(kCheckerLight)));
}

// What is wrong with a redacted area of a picture taken from a checkerboard snapshot (the
// first bad pixel), or empty: every pixel opaque, within tolerance of the block colour of
// equal halves and far from the original beneath. Tolerance 0 for lossless pictures.
inline std::string RedactionFault(const QImage& picture, const Rect& area, int tolerance)
{
    if (picture.isNull())
        return "no picture";
    // Rebuilt just large enough to be indexed by the picture's own coordinates, so area must lie
    // at non-negative positions and inside picture. A reversed or empty area runs no loop and
    // counts as faultless.
    const QImage checker = Checkerboard(area.right, area.bottom);
    const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
    const QRgb mean = CheckerMean();
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x) {
            const QRgb p = image.pixel(x, y);
            const QRgb o = checker.pixel(x, y);
            bool bad = qAlpha(p) != 255;
            for (const int shift : {0, 8, 16}) {
                const auto channel = [shift](QRgb c) { return int(c >> shift) & 0xFF; };
                // With a mean of 128 and originals of 16 and 240 in red, tolerance 10 accepts 118
                // to 138. The second test rejects a value within 40 of the original even if a
                // large tolerance would let it through.
                bad |= std::abs(channel(p) - channel(mean)) > tolerance;
                bad |= std::abs(channel(p) - channel(o)) <= 40;
            }
            if (bad)
                return QStringLiteral("pixel %1,%2 is %3")
                    .arg(x)
                    .arg(y)
                    .arg(p, 8, 16)
                    .toStdString();
        }
    return {};
}

// A 7 x 5 picture with varied colours and alpha.
inline QImage VariedPicture()
{
    QImage p(7, 5, QImage::Format_ARGB32);
    for (int y = 0; y < p.height(); ++y)
        for (int x = 0; x < p.width(); ++x)
            p.setPixel(x, y, qRgba(x * 30, y * 50, 200, 40 + x * 20));
    return p;
}

inline QByteArray Png(const QImage& image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png;
}

inline std::uint32_t Crc32(const QByteArray& bytes)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : bytes) {
        // The cast keeps bytes from 0x80 up from being sign-extended and disturbing the upper 24
        // bits.
        crc ^= std::uint8_t(ch);
        // One step per bit, lowest first: 0u - (crc & 1) is all ones when the low bit is set and
        // zero otherwise, so the polynomial is applied without a branch.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A real PNG whose header claims another size, with a correct checksum, so that only the
// size check can refuse it.
inline QByteArray PngClaiming(std::uint32_t width, std::uint32_t height)
{
    QByteArray png = Png(VariedPicture());
    const auto be = [](std::uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    // Eight signature bytes, a four-byte length and the type IHDR come first, so the width starts
    // at 16 and the height at 20.
    png.replace(16, 4, be(width));
    png.replace(20, 4, be(height));
    // The checksum covers type and data, 4 + 13 = 17 bytes from offset 12, and is stored right
    // after them at 29. It has to be computed after both sizes are replaced.
    png.replace(29, 4, be(Crc32(png.mid(12, 17))));
    return png;
}

// Every field an object travels with, as text, so round trips compare in one line.
inline std::string Describe(const CDrawObj& o)
{
    QString s = QStringLiteral("%1 (%2,%3,%4,%5) c=%6 s=%7")
                    .arg(QLatin1String(o.ClassName()))
                    .arg(o.m_rect.left)
                    .arg(o.m_rect.top)
                    .arg(o.m_rect.right)
                    .arg(o.m_rect.bottom)
                    .arg(o.m_color, 0, 16)
                    .arg(o.m_sizeIndex);
    // The casts are independent tests rather than an else chain, so an object whose class derives
    // from another one listed here gets each matching part.
    if (auto r = dynamic_cast<const CDrawRect*>(&o))
        s += QStringLiteral(" kind=%1 corner=%2").arg(r->m_shapeKind).arg(r->m_cornerSize);
    if (auto l = dynamic_cast<const CDrawLine*>(&o))
        s += QStringLiteral(" arrow=%1 pen=%2").arg(l->m_bArrow).arg(l->m_pen.width());
    if (auto t = dynamic_cast<const CDrawText*>(&o)) {
        const TextStyle& st = t->m_textStyle;
        // A text without a font still gets a description, with a dash for the family, size 0 and
        // no style bits. Text beyond 40 characters goes in as a hash, which keeps failure messages
        // short.
        s += QStringLiteral(" font=%1/%2/%3%4%5 align=%6 fill=%7 text=%8")
                 .arg(st.font ? st.font->family() : QStringLiteral("-"))
                 .arg(st.font ? st.font->pixelSize() : 0)
                 .arg(st.font && st.font->bold())
                 .arg(st.font && st.font->italic())
                 .arg(st.font && st.font->underline())
                 .arg(st.alignment)
                 .arg(st.topColor, 0, 16)
                 .arg(t->m_text.size() > 40 ? QString::number(qHash(t->m_text)) : t->m_text);
    }
    if (auto i = dynamic_cast<const CDrawImage*>(&o)) {
        // Converted to one pixel format first, so pictures that differ in storage alone compare
        // equal. Four bytes a pixel also means no padding at line ends, whose contents would upset
        // the hash.
        const QImage p = i->m_pPicture.convertToFormat(QImage::Format_ARGB32);
        s += QStringLiteral(" picture=%1x%2 %3 opacity=%4")
                 .arg(p.width())
                 .arg(p.height())
                 .arg(p.isNull() ? 0
                                 : qHash(QByteArray(reinterpret_cast<const char*>(p.constBits()),
                                                    p.sizeInBytes())))
                 .arg(i->m_opacity);
    }
    if (auto r = dynamic_cast<const CDrawRedact*>(&o))
        s += QStringLiteral(" redact=%1").arg(r->m_redactKind);
    if (auto m = dynamic_cast<const CDrawMarker*>(&o))
        s += QStringLiteral(" number=%1").arg(m->m_number);
    return s.toStdString();
}

// One of each kind with every field away from its default.
inline std::vector<std::unique_ptr<CDrawObj>> EveryKindOfObject()
{
    std::vector<std::unique_ptr<CDrawObj>> list;
    auto rect = std::make_unique<CDrawRect>(Rect(30, 40, -10, -20));
    rect->m_shapeKind = CDrawRect::RoundRectangle;
    rect->m_cornerSize = 17;
    rect->m_color = 0x00123456;
    rect->m_sizeIndex = 0;
    list.push_back(std::move(rect));
    auto ellipse = std::make_unique<CDrawRect>(Rect(1, 2, 3, 4));
    ellipse->m_shapeKind = CDrawRect::Ellipse;
    list.push_back(std::move(ellipse));
    auto arrow = std::make_unique<CDrawLine>(Rect(100, 100, 10, 10));
    arrow->SetArrow(true);
    arrow->SetSize(4);
    list.push_back(std::move(arrow));
    list.push_back(std::make_unique<CDrawLine>(Rect(-5, 7, 9, -11)));
    auto text = std::make_unique<CDrawText>(Rect(12, 13, 0, 0));
    text->SetText(QStringLiteral("two\nlines \u00e9\u4e2d"));
    text->SetFontSize(40);
    // Setting a style bit writes to TheObjectDefaults as well, so building this list changes what
    // later texts start with unless the test resets the defaults.
    text->SetFontStyleBit(FontItalic, true);
    text->SetFontStyleBit(FontUnderline, true);
    text->SetAlignment(1);
    text->SetColor(0x0000FF00);
    // Comes after SetText, which fits the box to the text and would overwrite these values.
    text->m_rect = Rect(12, 13, 500, 600); // stored as is, never re-fitted when read
    list.push_back(std::move(text));
    list.push_back(std::make_unique<CDrawImage>(Rect(50, 60, 0, 0), VariedPicture(), 100));
    list.push_back(std::make_unique<CDrawImage>(Rect(1, 1, 9, 9), QImage(), 100));
    auto redact = std::make_unique<CDrawRedact>(Rect(40, 30, 2, 3), CDrawRedact::Solid);
    redact->m_sizeIndex = 1;
    list.push_back(std::move(redact));
    list.push_back(std::make_unique<CDrawRedact>(Rect(0, 0, 16, 16)));
    // Pasted markers continue the document's numbers: in an empty document the first is 1.
    auto marker = std::make_unique<CDrawMarker>(QPoint(70, 80), 1);
    marker->m_color = 0x00FF00FF;
    list.push_back(std::move(marker));
    return list;
}
