#pragma once

#include "app/AppSettings.h"

#include <array>

// The advanced capture values as one record, in the order of their settings fields:
// FlagsCap, FixLeft ... FixBottom, FixDlgLeft ... FixDlgBottom, FixRoundX, FixRoundY.
struct AdvCaptureRecord
{
    DWORD flags = 0;
    std::array<int, 10> values{};

    bool operator==(const AdvCaptureRecord&) const = default;
};

// Flag bits of FlagsCap that the advanced dialog edits.
enum AdvCaptureFlag : DWORD
{
    AdvFixedFrame = 0x01,
    AdvFixedShape = 0x02,
    AdvRoundCorners = 0x04,
    AdvRoundTopOnly = 0x10,
    AdvEditedMask = 0x17,
};

AdvCaptureRecord ReadAdvCapture(const AppSettings& settings);
void WriteAdvCapture(const AdvCaptureRecord& record, AppSettings& settings);
AdvCaptureRecord TemplateRecord(int index);

// Whether record holds exactly the values of template index (flags compared under the
// edited mask); false for an index outside the four templates.
bool MatchesTemplate(const AdvCaptureRecord& record, int index);

// The window shape choice: 0 automatic, 1 rectangle, 2 rounded corners, 3 rounded top.
int ShapeItemFromFlags(DWORD flags);
DWORD FlagsForShapeItem(int item);
