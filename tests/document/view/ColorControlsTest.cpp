/*
 * Tests the colour button, its eyedropper and swatch, and the size combo by sending them synthetic
 * input and watching their change signals. The eyedropper tests install a fake desktop as the
 * screen to read, then deliver mouse events straight to the button and compare the emitted colours
 * with the window colours. A shared rule runs through the tests: choices by the user emit a
 * signal, while setters stay silent. The fake screen and the object defaults are shared beyond a
 * single widget, so the tests that change them also set them back.
 */
#include "document/DrawObj.h"
#include "document/view/ColorButton.h"
#include "document/view/ScreenColor.h"
#include "document/view/SizeCombo.h"
#include "support/FakeWindowSystem.h"

#include <QApplication>
#include <QColorDialog>
#include <QMenu>
#include <QMouseEvent>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Takes the first argument of every recorded signal in order, so a comparison checks the number
// and the sequence of reports as well as the colours.
QList<QColor> Emitted(const QSignalSpy& spy)
{
    QList<QColor> colours;
    for (const QList<QVariant>& args : spy)
        colours << args.at(0).value<QColor>();
    return colours;
}

// Takes a position on the desktop and converts it for the widget, so the event can lie far outside
// the button, as it does while picking. sendEvent delivers at once, so the result can be checked
// on return.
void MoveTo(QWidget& widget, QPoint global)
{
    QMouseEvent move(QEvent::MouseMove, widget.mapFromGlobal(QPointF(global)), QPointF(global),
                     Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(&widget, &move);
}

void Press(QWidget& widget, Qt::MouseButton button)
{
    // The button is passed twice: as the one that caused the event and as the set of buttons held
    // down.
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(1, 1), widget.mapToGlobal(QPointF(1, 1)),
                      button, button, Qt::NoModifier);
    QApplication::sendEvent(&widget, &press);
}

// A desktop of two coloured windows on a grey background, read by the eyedroppers.
class EyedropperTest : public ::testing::Test
{
protected:
    // The desktop's right and bottom edges are exclusive: (399, 299) is the last pixel on it and x
    // = 400 is already outside.
    EyedropperTest()
    {
        ws.setVirtualScreen(Rect(0, 0, 400, 300));
        ws.setBackground(QColor(0x40, 0x40, 0x40));
        ws.add({.id = 1, .rect = Rect(10, 10, 110, 110), .color = QColor(0x12, 0x34, 0x56)});
        ws.add({.id = 2, .rect = Rect(200, 50, 300, 150), .color = QColor(0xFE, 0xDC, 0xBA)});
        SetEyedropperScreen(&ws);
        button.setColor(Qt::green);
        button.show();
    }
    // Unhooks the fake screen before the members are destroyed, so the eyedropper is not left with
    // a pointer to a dead object.
    ~EyedropperTest() override { SetEyedropperScreen(nullptr); }

    FakeWindowSystem ws;
    CColorButton button;
};

// Every pointer move reports the colour under it at once, one pixel read per move and no
// copy of the whole screen; a move off the screen reports nothing.
TEST_F(EyedropperTest, EveryMoveReportsThePixelUnderThePointer)
{
    QSignalSpy spy(&button, &CColorButton::colorChanged);
    button.StartPicking();
    ASSERT_TRUE(button.IsPicking());

    // The second move stays on the same colour and is still reported, so repeated colours are not
    // merged. The last one hits the window's top left pixel, which belongs to the window.
    const struct
    {
        QPoint at;
        QColor expected; // invalid: nothing reported
    } moves[] = {
        {{50, 50}, QColor(0x12, 0x34, 0x56)},
        {{51, 50}, QColor(0x12, 0x34, 0x56)},
        {{250, 100}, QColor(0xFE, 0xDC, 0xBA)},
        {{399, 299}, QColor(0x40, 0x40, 0x40)},
        {{400, 10}, QColor()},
        {{-1, -1}, QColor()},
        {{10, 10}, QColor(0x12, 0x34, 0x56)},
    };
    QList<QColor> expected;
    for (const auto& move : moves) {
        MoveTo(button, move.at);
        if (move.expected.isValid())
            expected << move.expected;
    }
    EXPECT_EQ(Emitted(spy), expected);
    // The reads equal the number of moves, those off the screen included: the attempt is made and
    // then gives no colour.
    EXPECT_EQ(ws.pixelReads(), int(std::size(moves)));
    EXPECT_EQ(ws.screenGrabs(), 0);
    // The moves off the screen left the colour alone, and the last valid move set it.
    EXPECT_EQ(button.color(), QColor(0x12, 0x34, 0x56));

    Press(button, Qt::LeftButton);
    EXPECT_FALSE(button.IsPicking());
    EXPECT_EQ(button.color(), QColor(0x12, 0x34, 0x56)) << "a click keeps the picked colour";
    // This position would have reported another colour while picking was active.
    MoveTo(button, {250, 100});
    EXPECT_EQ(spy.size(), expected.size()) << "no reports once picking ended";
}

// Picking changes the button's colour while the pointer moves, so ending it without a choice has
// to undo that. The restored colour is reported too, which lets listeners that followed the
// preview go back with it.
TEST_F(EyedropperTest, EscapeAndOtherButtonsBringBackTheColourFromBefore)
{
    const struct
    {
        const char* name;
        std::function<void(QWidget&)> end;
    } endings[] = {
        {"escape", [](QWidget& w) { QTest::keyClick(&w, Qt::Key_Escape); }},
        {"right button", [](QWidget& w) { Press(w, Qt::RightButton); }},
    };
    for (const auto& ending : endings) {
        SCOPED_TRACE(ending.name);
        button.setColor(Qt::green);
        QSignalSpy spy(&button, &CColorButton::colorChanged);
        button.StartPicking();
        MoveTo(button, {250, 100});
        ending.end(button);
        EXPECT_FALSE(button.IsPicking());
        EXPECT_EQ(button.color(), QColor(Qt::green));
        EXPECT_EQ(Emitted(spy), (QList<QColor>{QColor(0xFE, 0xDC, 0xBA), QColor(Qt::green)}));
    }
}

TEST_F(EyedropperTest, UnreadableScreenReportsNothing)
{
    // Two different failures are tried during one picking session: a screen that cannot be read,
    // and then no screen at all.
    ws.setGrabFails(true);
    QSignalSpy spy(&button, &CColorButton::colorChanged);
    button.StartPicking();
    MoveTo(button, {50, 50});
    SetEyedropperScreen(nullptr);
    MoveTo(button, {60, 50});
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(button.color(), QColor(Qt::green));
}

// The chooser is answered from a timer once it shows, as a user would.
TEST(ColorButtonTest, ChooserConfirmedChangesTheColourCancelledKeepsIt)
{
    const struct
    {
        const char* name;
        bool confirm;
        QColor expected;
        int emitted;
    } rows[] = {
        {"cancelled", false, QColor(0x11, 0x22, 0x33), 0},
        {"confirmed", true, QColor(0xAB, 0xCD, 0xEF), 1},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        CColorButton button;
        button.setColor(QColor(0x11, 0x22, 0x33));
        QSignalSpy spy(&button, &CColorButton::colorChanged);
        QColor preselected;
        // Queued before the chooser opens because ChooseButtonColor blocks until the dialog
        // closes; the timer fires inside the dialog's own event loop.
        QTimer::singleShot(0, [&] {
            auto* dialog = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            // Read before the new colour is set, as it shows what the dialog was opened with.
            preselected = dialog->currentColor();
            dialog->setCurrentColor(QColor(0xAB, 0xCD, 0xEF));
            row.confirm ? dialog->accept() : dialog->reject();
        });
        EXPECT_EQ(button.ChooseButtonColor(), row.confirm);
        EXPECT_EQ(preselected, QColor(0x11, 0x22, 0x33));
        EXPECT_EQ(button.color(), row.expected);
        // The dialog's current colour changes in both rows, so the cancelled row shows that the
        // button takes it over on acceptance and not while the user browses.
        EXPECT_EQ(spy.size(), row.emitted);
    }
}

TEST(ColorButtonTest, PaletteClickChoosesItsColourAndSetColorIsSilent)
{
    CColorButton button;
    QSignalSpy spy(&button, &CColorButton::colorChanged);
    button.setColor(Qt::blue);
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(button.color(), QColor(Qt::blue));

    // The palette lives in the button's menu as tool buttons. A cell is found by its accessible
    // name, which holds the colour as lower-case hex, so the test does not depend on the order of
    // the palette.
    const QList<QToolButton*> cells = button.menu()->findChildren<QToolButton*>();
    ASSERT_EQ(cells.size(), CColorButton::PaletteColors().size());
    QToolButton* yellow = nullptr;
    for (QToolButton* cell : cells)
        if (cell->accessibleName() == QStringLiteral("#ffff00"))
            yellow = cell;
    ASSERT_NE(yellow, nullptr);
    yellow->click();
    EXPECT_EQ(button.color(), QColor(Qt::yellow));
    EXPECT_EQ(Emitted(spy), QList<QColor>{QColor(Qt::yellow)});
}

// The swatch states: a colour framed in black, none struck through in red, disabled grey.
TEST(ColorButtonTest, SwatchShowsColourNoneAndDisabled)
{
    const struct
    {
        const char* name;
        QColor colour;
        bool enabled;
        QRgb inside;
        QRgb frame;
    } rows[] = {
        {"colour", QColor(0x20, 0x80, 0xC0), true, qRgb(0x20, 0x80, 0xC0), qRgb(0, 0, 0)},
        {"none", QColor(), true, qRgb(255, 255, 255), qRgb(0xA0, 0xA0, 0xA0)},
        {"disabled", QColor(0x20, 0x80, 0xC0), false, qRgb(0xB4, 0xB4, 0xB4),
         qRgb(0xA0, 0xA0, 0xA0)},
    };
    for (const auto& row : rows) {
        // Each state is drawn at normal and at double pixel density; the layout must be the same
        // in logical units.
        for (qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(testing::Message() << row.name << " at " << ratio);
            const QImage image = CColorButton::SwatchPixmap(row.colour, row.enabled, ratio)
                                     .toImage()
                                     .convertToFormat(QImage::Format_ARGB32);
            // Turns logical coordinates into device pixels: at ratio 2 the point (7, 7) is read at
            // (14, 14).
            const auto at = [&](int x, int y) {
                return image.pixel(int(x * ratio), int(y * ratio));
            };
            ASSERT_EQ(image.width(), int(16 * ratio));
            EXPECT_EQ(qAlpha(at(0, 0)), 0) << "the swatch is 14 x 14, centred in 16 x 16";
            // The 14 x 14 swatch covers 1 to 14 of 0 to 15, so (1, 1) is a corner of the frame and
            // (14, 8) lies on its right edge.
            EXPECT_EQ(at(1, 1), row.frame);
            EXPECT_EQ(at(14, 8), row.frame);
            EXPECT_EQ(at(4, 4), row.inside) << "upper left, away from the stroke";
            const QRgb centre = at(7, 7);
            // Only an enabled swatch without a colour has the stroke through its centre. The
            // limits are loose because smoothing may blend the red with the white ground.
            if (row.enabled && !row.colour.isValid()) {
                EXPECT_GT(qRed(centre), 200) << "struck through in red";
                EXPECT_LT(qGreen(centre), 100);
            } else {
                EXPECT_EQ(centre, row.inside);
            }
        }
    }
}

TEST(ColorButtonTest, ColorrefConversionSwapsRedAndBlue)
{
    // The lowest byte, 0x12, is red, and 0x56 in the third byte is blue.
    EXPECT_EQ(ColorFromColorref(0x00563412), QColor(0x12, 0x34, 0x56));
    EXPECT_EQ(ColorrefFromColor(QColor(0x12, 0x34, 0x56)), 0x00563412u);
    // Red 0x80 and blue 0xFF differ, so a round trip that swapped them just once would be noticed.
    EXPECT_EQ(ColorrefFromColor(ColorFromColorref(0x00FF0080)), 0x00FF0080u);
}

TEST(SizeComboTest, FiveStepsUserChoiceSignalsSetterClampsSilently)
{
    // Must be set before the combo is built, since the combo takes its first step from here.
    TheObjectDefaults().sizeIndex = 3;
    CSizeCombo combo;
    EXPECT_EQ(combo.count(), 5);
    EXPECT_EQ(combo.sizeIndex(), 3) << "starts at the step new objects get";

    QSignalSpy spy(&combo, &CSizeCombo::sizeIndexChanged);
    const struct
    {
        int set;
        int expected;
    } rows[] = {{0, 0}, {4, 4}, {-3, 0}, {9, 4}, {2, 2}};
    // Values outside 0 to 4 go to the nearer end: -3 becomes 0 and 9 becomes 4. The last row
    // leaves the combo at 2, the start for the key press below.
    for (const auto& row : rows) {
        combo.setSizeIndex(row.set);
        EXPECT_EQ(combo.sizeIndex(), row.expected) << row.set;
    }
    EXPECT_EQ(spy.size(), 0);

    combo.show();
    combo.setFocus();
    // Moves from step 2 to step 3 as a user would, and this path does emit the signal.
    QTest::keyClick(&combo, Qt::Key_Down);
    EXPECT_EQ(combo.sizeIndex(), 3);
    ASSERT_EQ(spy.size(), 1);
    EXPECT_EQ(spy.at(0).at(0).toInt(), 3);
    // The defaults are shared, and size combos built later would otherwise start at 3.
    TheObjectDefaults().sizeIndex = 2;
}

} // namespace
