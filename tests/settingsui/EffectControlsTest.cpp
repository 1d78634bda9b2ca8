/*
 * Exercises the settings dialog's value controls (dial, slider with edit field, colour field) and
 * the pages for watermark, effects and colorize. Input arrives as mouse, key and focus events, and
 * the tests then read the control's value, its signals and its rewritten text. The page tests load
 * a record into the controls, call Apply() and check which bits come back. Text is read while it
 * is typed, but tidied only when the field loses the focus.
 */
#include "app/Settings.h"
#include "settingsui/AngleControl.h"
#include "settingsui/PageWatermark.h"
#include "settingsui/SettingsDlg.h"
#include "settingsui/ValueControls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Widget y grows downwards while angles grow upwards from the right. Fractions are dropped before
// the wrap: (35, 19) lies 3.8 degrees up and gives 3, and (35, 21) lies at -3.8, which becomes -3
// and then 357.
TEST(AngleControl, PointsAroundTheCentreGiveCounterClockwiseDegrees)
{
    const struct
    {
        const char* name;
        QPoint point;
        int angle;
    } cases[] = {
        {"right", {35, 20}, 0},
        {"above", {20, 5}, 90},
        {"left", {5, 20}, 180},
        {"below", {20, 35}, 270},
        {"upper right", {30, 10}, 45},
        {"upper left", {10, 10}, 135},
        {"lower left", {10, 30}, 225},
        {"lower right", {30, 30}, 315},
        {"just above right", {35, 19}, 3},
        {"just below right", {35, 21}, 357},
    };
    CAngleControl dial;
    dial.resize(41, 41); // centre (20, 20)
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Starts from an angle other than the expected one, since only a change is reported. It is
        // set before the spy exists, so the spy does not count it.
        dial.setAngle(c.angle == 0 ? 1 : 0);
        QSignalSpy spy(&dial, &CAngleControl::angleChanged);
        QTest::mousePress(&dial, Qt::LeftButton, {}, c.point);
        QTest::mouseRelease(&dial, Qt::LeftButton, {}, c.point);
        EXPECT_EQ(dial.angle(), c.angle);
        ASSERT_EQ(spy.count(), 1); // the release at the same point reports nothing new
        EXPECT_EQ(spy[0][0].toInt(), c.angle);
    }
    // The centre has no direction: the angle stays.
    dial.setAngle(77);
    QTest::mousePress(&dial, Qt::LeftButton, {}, {20, 20});
    EXPECT_EQ(dial.angle(), 77);
}

TEST(AngleControl, DraggingAndKeysTurnTheDial)
{
    CAngleControl dial;
    dial.resize(41, 41);
    QTest::mousePress(&dial, Qt::LeftButton, {}, {35, 20});
    // A move has no button of its own; the left button is passed as held, which is what marks it
    // as a drag.
    QMouseEvent move(QEvent::MouseMove, QPointF(20, 5), dial.mapToGlobal(QPointF(20, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(&dial, &move);
    EXPECT_EQ(dial.angle(), 90);
    // The release point counts too, even without a move event leading to it.
    QTest::mouseRelease(&dial, Qt::LeftButton, {}, {5, 20});
    EXPECT_EQ(dial.angle(), 180);

    const struct
    {
        int start;
        Qt::Key key;
        int angle;
    } keys[] = {
        {0, Qt::Key_Left, 359},      {359, Qt::Key_Up, 0},     {90, Qt::Key_Right, 91},
        {10, Qt::Key_PageDown, 355}, {350, Qt::Key_PageUp, 5}, {200, Qt::Key_Home, 0},
        {-90, Qt::Key_Up, 271},
    };
    // Arrow keys step by 1 and the page keys by 15, wrapping at 360: 10 - 15 gives 355 and 350 +
    // 15 gives 5. A start of -90 stands for 270, so one step up is 271.
    for (const auto& k : keys) {
        SCOPED_TRACE(k.start);
        dial.setAngle(k.start);
        QTest::keyClick(&dial, k.key);
        EXPECT_EQ(dial.angle(), k.angle);
    }
}

// A number above the maximum is clamped to it; empty, negative or unreadable text counts as 0. So
// "x1" gives 0, not 1.
TEST(SliderEdit, TypedNumbersMoveTheTrackbarAndLeavingTheFieldRewritesIt)
{
    const struct
    {
        const char* typed;
        int maximum;
        int value;
    } cases[] = {
        {"250", 100, 100}, {"37", 100, 37},    {"", 100, 0},         {"x1", 100, 0},
        {"-5", 100, 0},    {"999", 1000, 999}, {"1500", 1000, 1000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QWidget window;
        auto* pair = new CSliderEdit(1166, c.maximum, &window);
        auto* other = new QLineEdit(&window);
        window.show();
        // 50 is none of the expected values, so each case has to produce a change signal.
        pair->setValue(50);
        QSignalSpy spy(pair, &CSliderEdit::changed);
        pair->edit()->setFocus();
        pair->edit()->selectAll();
        // Needed for the empty case, where keyClicks sends nothing and the old text would stay.
        QTest::keyClick(pair->edit(), Qt::Key_Delete);
        QTest::keyClicks(pair->edit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(pair->slider()->value(), c.value);
        EXPECT_EQ(pair->value(), c.value);
        EXPECT_GE(spy.count(), 1);
        other->setFocus();
        // Sent directly, so the rewrite is checked even if the test window never became the active
        // one.
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(pair->edit(), &out);
        EXPECT_EQ(pair->edit()->text(), QString::number(c.value));
    }
}

// A COLORREF keeps red in its lowest byte, the reverse of the text order: 0x123456 reads "563412".
// Short input is padded on the left, so "1a" means 00001A, pure blue, stored as 0x1A0000. Text
// that is no hex number gives black.
TEST(ColorTriple, HexTextIsRedGreenBlueAndRewrittenInSixUpperCaseDigits)
{
    const struct
    {
        const char* typed;
        COLORREF color;
        const char* rewritten;
    } cases[] = {
        {"1a", 0x1A0000, "00001A"},
        {"FF0000", 0x0000FF, "FF0000"},
        {"00ff80", 0x80FF00, "00FF80"},
        {"zz", 0x000000, "000000"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        CColorTriple triple(1119, 0x123456);
        EXPECT_EQ(triple.edit()->text(), QStringLiteral("563412"));
        triple.edit()->selectAll();
        QTest::keyClicks(triple.edit(), QString::fromUtf8(c.typed));
        EXPECT_EQ(triple.color(), c.color);
        QFocusEvent out(QEvent::FocusOut);
        QApplication::sendEvent(triple.edit(), &out);
        EXPECT_EQ(triple.edit()->text(), QString::fromUtf8(c.rewritten));
    }
}

// Bits 0x10 and 0x20 choose the first or last group of three indexes, 0x40 and 0x80 the first or
// last place in a group; no bit means the middle. 0xA0 is therefore 2 * 3 + 2 = 8.
TEST(WatermarkPage, PlacementIndexAndBitsAgree)
{
    const struct
    {
        DWORD flags;
        int index;
    } cases[] = {
        {0x50, 0}, {0x10, 1}, {0x90, 2}, {0x40, 3}, {0x00, 4},
        {0x80, 5}, {0x60, 6}, {0x20, 7}, {0xA0, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // The added 0x1 is the text bit, which must not disturb the placement lookup.
        EXPECT_EQ(WatermarkPlacementIndex(c.flags | 0x1), c.index);
        EXPECT_EQ(WatermarkPlacementBits(c.index), c.flags);
    }
}

TEST(WatermarkPage, ApplyKeepsOnlyTheTextBitAndPlacementAndBothTexts)
{
    AppSettings s;
    s.StFlags = 0xFF00A1; // text, bottom right, and bits nobody knows
    s.StFile = QStringLiteral("/pictures/logo.png");
    CPageWatermark page(s);
    page.SetFontChoice(
        {QStringLiteral("A face name that is far longer than thirty-one"), 20, 6, 0x00FF00});
    page.Apply();
    // 0x01 for text and 0xA0 for the placement remain; 0xFF0000 is dropped.
    EXPECT_EQ(s.StFlags, 0xA1u);
    EXPECT_EQ(s.StFile, QStringLiteral("/pictures/logo.png"));
    // The face name is shortened to 31 characters, while size, style and colour pass unchanged.
    EXPECT_EQ(s.StTextFont.size(), 31);
    EXPECT_EQ(s.StTextSize, 20);
    EXPECT_EQ(s.StTextStyle, 6);
    EXPECT_EQ(s.StTextColor, 0x00FF00u);
}

TEST(EffectsPage, KeepingThePreviousEffectsDisablesTheBoxesButStillWritesThem)
{
    AppSettings s;
    s.Defaults = 0x0000FFFF; // bits outside the page's are dropped
    CSettingsDlg dialog(s, {});
    CSettingsPage& page = *dialog.page(CSettingsDlg::PageEffects);
    page.Control<QRadioButton>(1092)->click();
    for (int id = 1093; id <= 1097; ++id)
        EXPECT_FALSE(page.Control<QCheckBox>(id)->isEnabled()) << id;
    EXPECT_FALSE(page.Control<QCheckBox>(1322)->isEnabled());
    page.Apply();
    // The click on 1092 brings in 0x80000000. Of 0xFFFF only the five bits in 0x3B belong to the
    // boxes, and they are stored although the boxes are disabled.
    EXPECT_EQ(s.Defaults, 0x80000000u | 0x3Bu);
}

TEST(ColorizePage, FilterBeyondTheListShowsTheFirstAndUnknownBitsAreDropped)
{
    AppSettings s;
    s.ClrEffect = 0x1428FF0Eu; // filter 14, bits 5-15 set
    CSettingsDlg dialog(s, {});
    CSettingsPage& page = *dialog.page(CSettingsDlg::PageColorize);
    EXPECT_EQ(page.Control<QComboBox>(1317)->currentIndex(), 0);
    page.Apply();
    // The low four bits held 14, which has no list entry, so the first entry's 0 is stored. The
    // two upper bytes, 0x14 and 0x28, are kept.
    EXPECT_EQ(s.ClrEffect, 0x14280000u);
}

} // namespace
