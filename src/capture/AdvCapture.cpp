/*
 * Moves the advanced capture values between the settings, the built-in templates and one record
 * that can be compared as a whole. The position in values links them all: kValueFields and
 * TemplateRecord must keep the same order.
 */
#include "capture/AdvCapture.h"

#include "app/Settings.h"

namespace {

// Positions 0 to 3 are the frame margins, 4 to 7 the dialog margins, 8 and 9 the rounding.
constexpr std::array<int AppSettings::*, 10> kValueFields = {
    &AppSettings::FixLeft,     &AppSettings::FixTop,       &AppSettings::FixRight,
    &AppSettings::FixBottom,   &AppSettings::FixDlgLeft,   &AppSettings::FixDlgTop,
    &AppSettings::FixDlgRight, &AppSettings::FixDlgBottom, &AppSettings::FixRoundX,
    &AppSettings::FixRoundY,
};

} // namespace

AdvCaptureRecord ReadAdvCapture(const AppSettings& s)
{
    AdvCaptureRecord r;
    r.flags = s.FlagsCap;
    for (size_t i = 0; i < kValueFields.size(); ++i)
        r.values[i] = s.*kValueFields[i];
    return r;
}

void WriteAdvCapture(const AdvCaptureRecord& r, AppSettings& s)
{
    s.FlagsCap = r.flags;
    for (size_t i = 0; i < kValueFields.size(); ++i)
        s.*kValueFields[i] = r.values[i];
}

AdvCaptureRecord TemplateRecord(int index)
{
    // at throws for an index outside the table, and a negative one turns huge as size_t, so the
    // index must be checked before, as MatchesTemplate does.
    const CaptureTemplate& t = kCaptureTemplates.at(size_t(index));
    AdvCaptureRecord r;
    r.flags = t.flagsCap;
    for (size_t i = 0; i < 8; ++i)
        r.values[i] = t.margins[i];
    r.values[8] = t.roundX;
    r.values[9] = t.roundY;
    return r;
}

bool MatchesTemplate(const AdvCaptureRecord& record, int index)
{
    if (index < 0 || index >= int(kCaptureTemplates.size()))
        return false;
    const AdvCaptureRecord t = TemplateRecord(index);
    // Bits outside 0x17 do not count: a record that differs only in bit 0x08 still matches.
    return (record.flags & AdvEditedMask) == (t.flags & AdvEditedMask) && record.values == t.values;
}

int ShapeItemFromFlags(DWORD flags)
{
    // Without the fixed-shape bit the rounding bits have no say. With it, top-only is tested
    // first: 0x06 gives 2, but 0x16 gives 3.
    if (!(flags & AdvFixedShape))
        return 0;
    if (flags & AdvRoundTopOnly)
        return 3;
    return (flags & AdvRoundCorners) ? 2 : 1;
}

// Gives the shape bits alone, 0x12 for item 3; AdvFixedFrame has to be added by the caller.
DWORD FlagsForShapeItem(int item)
{
    switch (item) {
    case 1:
        return AdvFixedShape;
    case 2:
        return AdvFixedShape | AdvRoundCorners;
    case 3:
        return AdvFixedShape | AdvRoundTopOnly;
    default:
        return 0;
    }
}
