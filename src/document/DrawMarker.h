#pragma once

#include "document/DrawObj.h"

// A numbered step marker: a filled circle in the object colour with its number in it. The
// document numbers markers 1, 2, 3 ... and closes the gap when one is removed.
class CDrawMarker : public CDrawObj
{
public:
    explicit CDrawMarker(const Rect& rect = {}, int number = 1);
    // A circle of the default size step's diameter centred on a point.
    CDrawMarker(QPoint centre, int number);

    const char* ClassName() const override { return "CDrawMarker"; }
    void SetSize(int sizeIndex) override;
    void Draw(QPainter& painter) const override;
    Rect GetBounds(bool withHandles, bool withShadow) const override;
    void Store(ArchiveWriter& out) const override;
    bool Load(ArchiveReader& in) override;
    QByteArray AppearanceKey() const override;

    // Repaints; the caller marks the document modified.
    void SetNumber(int number);

    int m_number = 1;
};

// Diameter of a marker for size steps 0 to 4.
int MarkerDiameterForStep(int sizeIndex);
// Numbers the archive and the document accept.
constexpr int kMaxMarkerNumber = 99999;
