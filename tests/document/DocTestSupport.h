#pragma once

#include "capture/Capture.h"
#include "document/DocumentHost.h"
#include "document/DocumentView.h"
#include "document/SoundPlayer.h"
#include "document/VellDoc.h"
#include "platform/fake/FakeWindowSystem.h"

#include <vector>

#include <QBuffer>
#include <QImage>
#include <QStringList>

// A capture record over an empty in-memory desktop; tests fill it through LoadFromImage.
struct TestCapture
{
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
        cropTool = false;
        calls << QStringLiteral("rectangle tool");
    }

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

    struct Hint
    {
        int hint;
        CDrawObj* object;
    };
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

// A 7 x 5 picture with varied colours and alpha.
inline QImage TestPicture()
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
        crc ^= std::uint8_t(ch);
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1)));
    }
    return ~crc;
}

// A real PNG whose header claims another size, with a correct checksum, so that only the
// size check can refuse it.
inline QByteArray PngClaiming(std::uint32_t width, std::uint32_t height)
{
    QByteArray png = Png(TestPicture());
    const auto be = [](std::uint32_t v) {
        const char b[4] = {char(v >> 24), char(v >> 16), char(v >> 8), char(v)};
        return QByteArray(b, 4);
    };
    png.replace(16, 4, be(width));
    png.replace(20, 4, be(height));
    png.replace(29, 4, be(Crc32(png.mid(12, 17))));
    return png;
}
