/*
 * Checks how the advanced capture dialog turns a record of flags and ten values into controls and
 * back. The dialog works on a copy: accept() writes to the caller's record and template index,
 * reject() leaves both alone. Index -1 stands for custom values, and a template is shown as
 * selected only while the values equal it.
 */
#include "capture/ui/AdvCaptureDlg.h"

#include "app/Settings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Without bit 0x02 the shape is item 0, whatever else is set, as 0x14 shows. With it, 0x10 wins
// over 0x04, so 0x16 gives item 3, which is written back as 0x12.
TEST(AdvCapture, ShapeItemsAndFlagsAgree)
{
    const struct
    {
        DWORD flags;
        int item;
    } cases[] = {{0x00, 0}, {0x02, 1}, {0x06, 2}, {0x12, 3}, {0x16, 3}, {0x14, 0}, {0x01, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.flags);
        EXPECT_EQ(ShapeItemFromFlags(c.flags), c.item);
    }
    EXPECT_EQ(FlagsForShapeItem(1), 0x02u);
    EXPECT_EQ(FlagsForShapeItem(2), 0x06u);
    EXPECT_EQ(FlagsForShapeItem(3), 0x12u);
    EXPECT_EQ(FlagsForShapeItem(0), 0x00u);
}

TEST(AdvCaptureDlg, TemplateShownOnlyWhenTheValuesMatchAndAnEditMakesThemCustom)
{
    AdvCaptureRecord record = TemplateRecord(2);
    record.flags |= 0x100; // a bit the dialog does not edit
    int index = 2;
    {
        CAdvCaptureDlg dialog(record, index);
        EXPECT_EQ(dialog.templateList()->currentIndex(), 2);
        dialog.valueSpin(0)->setValue(3);
        EXPECT_EQ(dialog.templateList()->currentIndex(), -1);
        dialog.accept();
    }
    EXPECT_EQ(index, -1);
    EXPECT_EQ(record.values[0], 3);
    // The edited bits are rewritten, but 0x100 has to survive.
    EXPECT_EQ(record.flags, 0x100u);

    index = 1; // the record no longer equals any template
    CAdvCaptureDlg dialog(record, index);
    EXPECT_EQ(dialog.templateList()->currentIndex(), -1);
}

TEST(AdvCaptureDlg, ChoosingATemplateLoadsItAndOkStoresShapeFlags)
{
    AdvCaptureRecord record;
    record.flags = 0x01;
    record.values = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    int index = -1;
    CAdvCaptureDlg dialog(record, index);
    EXPECT_TRUE(dialog.valueSpin(0)->isEnabled());
    dialog.templateList()->setCurrentIndex(3);
    // QComboBox emits activated only for a user's choice, not for setCurrentIndex, so the signal
    // is sent by hand.
    emit dialog.templateList()->activated(3);
    EXPECT_EQ(dialog.shapeList()->currentIndex(), 1);
    EXPECT_FALSE(dialog.valueSpin(8)->isEnabled());
    EXPECT_FALSE(dialog.valueSpin(9)->isEnabled());
    EXPECT_FALSE(dialog.valueSpin(0)->isEnabled()); // template 3 has no fixed frame
    EXPECT_EQ(dialog.templateList()->currentIndex(), 3);

    dialog.shapeList()->setCurrentIndex(3);
    emit dialog.shapeList()->activated(3);
    EXPECT_TRUE(dialog.valueSpin(8)->isEnabled());
    dialog.fixedFrameBox()->click();
    dialog.accept();
    // Shape item 3 gives 0x12 and the fixed frame box adds 0x01.
    EXPECT_EQ(record.flags, 0x13u);
    EXPECT_EQ(index, -1);
    EXPECT_EQ(record.values[8], kCaptureTemplates[3].roundX);
}

TEST(AdvCaptureDlg, SpinsStayWithinPlusMinusOneHundredAndCancelKeepsTheCopy)
{
    AdvCaptureRecord record;
    record.flags = 0x01;
    const AdvCaptureRecord before = record;
    int index = 0;
    CAdvCaptureDlg dialog(record, index);
    dialog.valueSpin(4)->setValue(250);
    EXPECT_EQ(dialog.valueSpin(4)->value(), 100);
    dialog.valueSpin(4)->setValue(-250);
    EXPECT_EQ(dialog.valueSpin(4)->value(), -100);
    dialog.reject();
    EXPECT_EQ(record, before);
    EXPECT_EQ(index, 0);
}

} // namespace
