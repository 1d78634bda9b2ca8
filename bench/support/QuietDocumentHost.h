#pragma once

#include "document/DocumentHost.h"

// A document host that shows nothing and starts nothing: benchmarks time the document and
// its view alone.
class QuietDocumentHost : public DocumentHost
{
public:
    void ShowMessage(const QString&) override {}
    void RefreshTitle() override {}
    void SetImageSizeText(const QString&) override {}
    void StartTimer(int, int) override {}
    void RefreshEffectCheckBoxes() override {}
    void SetShadowMarker(bool) override {}
    int CurrentCaptureMode() const override { return 0; }
    void ShowTrayIcon() override {}
    void ShowAfterCapture(AfterCapture) override {}
    bool IsCropToolActive() const override { return false; }
    void SelectRectangleTool() override {}
};
