#pragma once

#include "capture/Capture.h"
#include "document/DocumentHost.h"
#include "document/DocumentView.h"
#include "document/SoundPlayer.h"
#include "document/VellDoc.h"
#include "support/FakeWindowSystem.h"

#include <vector>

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
    bool IsActiveView() const override { return true; }
    void HidePropertyWindow() override {}
    void InvalidateObject(CDrawObj*) override {}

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
