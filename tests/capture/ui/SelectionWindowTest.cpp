/*
 * Drives the modal selection window with synthetic mouse and key events on a fake screen of 800 x
 * 600. Select blocks in its own event loop, so a test queues its input with WhenShown first, and
 * the input then runs inside that loop. Whatever has to be looked at while the window is open is
 * copied into locals, which are checked after Select has returned. Each input must end the
 * selection, or the test would hang.
 */
#include "capture/ui/SelectionWindow.h"

#include "capture/Capture.h"
#include "capture/ui/RegionCapture.h"
#include "capture/ui/SelectionHelpers.h"
#include "imaging/PictureBuffers.h"
#include "support/FakeWindowSystem.h"

#include <functional>

#include <QApplication>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

namespace {

// Serves two purposes: it finds the window to send input to, and after Select it shows by
// returning null that no visible selection window is left.
SelectionWindow* OpenSelectionWindow()
{
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* window = qobject_cast<SelectionWindow*>(w); window && window->isVisible())
            return window;
    return nullptr;
}

// Runs user input against the selection window once the modal loop runs.
void WhenShown(std::function<void(SelectionWindow&)> input)
{
    // A zero timer fires as soon as an event loop runs, so it must be queued before Select. The
    // lambda owns the input, because this function returns before the timer fires. If no window is
    // open the input is dropped silently, so a test has to notice that its results are unset.
    QTimer::singleShot(0, [input = std::move(input)] {
        if (SelectionWindow* window = OpenSelectionWindow())
            input(*window);
    });
}

constexpr WindowId kNotes = 1001;

class SelectionWindowTest : public testing::Test
{
protected:
    SelectionWindowTest()
    {
        ws.setMonitors({{{0, 0, 800, 600}, true}});
        ws.setVirtualScreen({0, 0, 800, 600});
        ws.setBackground(QColor(10, 20, 30));
        // Far from the ids the test platform gives its own windows, which the selection
        // leaves out of its picks.
        ws.add({.id = kNotes, .rect = {100, 100, 300, 200}, .color = QColor(200, 40, 60)});
        ws.setPointer({{50, 60}, false});
        settings.RcFlags = RcHelperHidden;
        // Collects the texts the selector reports, so that a test can count them.
        selector.SetMessageHandler([this](const QString& text) { messages << text; });
        // A previous snapshot that a cancelled selection must leave alone.
        capture.LoadFromImage(QImage(7, 5, QImage::Format_RGB32));
    }
    // Members are built in this order. capture and selector are constructed from ws and settings,
    // so those two have to come first.
    FakeWindowSystem ws;
    AppSettings settings;
    CCapture capture{ws, settings};
    CRegionCapture selector{ws, settings};
    QStringList messages;
};

// Whatever ends the selection, no input grab and no visible window may remain, and a cancelled or
// failed selection keeps the earlier 7 x 5 picture.
TEST_F(SelectionWindowTest, EveryWayOutReleasesTheGrab)
{
    using Input = std::function<void(SelectionWindow&)>;
    // Both end points belong to the shape: 120 - 20 + 1 by 80 - 30 + 1 gives the expected 101 x
    // 51. The point in between must not influence the size.
    const auto drag = [](SelectionWindow& w) {
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(20, 30));
        QTest::mouseMove(&w, QPoint(60, 50));
        QTest::mouseRelease(&w, Qt::LeftButton, {}, QPoint(120, 80));
    };
    struct Case
    {
        const char* name;
        // An empty input marks rows in which Select has to return without help from the user.
        Input input;
        bool held;      // another client holds the grabs
        bool grabFails; // the screen cannot be read
        // The return value of Select. It can be true although nothing was captured, as the row at
        // the screen's edge shows.
        bool done;
        QSize picture; // of the capture afterwards
    };
    const Case cases[] = {
        {"a drag", drag, false, false, true, {101, 51}},
        {"Esc",
         [](SelectionWindow& w) { QTest::keyClick(&w, Qt::Key_Escape); },
         false,
         false,
         false,
         {7, 5}},
        {"Alt+Tab to another window",
         [](SelectionWindow& w) { QTest::keyClick(&w, Qt::Key_Tab, Qt::AltModifier); },
         false,
         false,
         false,
         {7, 5}},
        {"a shape at the screen's right edge has no area: done, nothing captured",
         [](SelectionWindow& w) {
             // Column 799 is the last one of the screen. The selection counts as done, so the
             // earlier picture is replaced by an empty one and not kept.
             QTest::mouseMove(&w, QPoint(799, 10));
             QTest::keyClick(&w, Qt::Key_Right);
             QTest::keyClick(&w, Qt::Key_Return);
             QTest::keyClick(&w, Qt::Key_Return);
         },
         false,
         false,
         true,
         {0, 0}},
        {"the grab is held by another client", Input(), true, false, false, {7, 5}},
        {"the screen cannot be read", Input(), false, true, false, {7, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The fixture is shared by all rows, and a finished row leaves its own picture behind.
        // Without this reset the 7 x 5 check of the next row would mean nothing.
        capture.LoadFromImage(QImage(7, 5, QImage::Format_RGB32));
        // Trims the pool beforehand, so that the bytes counted at the end come from this pass.
        PictureBuffers::trim();
        messages.clear();
        // Both failure switches are written on every pass, which also clears what the row before
        // had set.
        ws.setInputGrabHeld(c.held);
        ws.setGrabFails(c.grabFails);
        if (c.input)
            WhenShown(c.input);
        else
            QTimer::singleShot(0, [] {
                if (SelectionWindow* w = OpenSelectionWindow())
                    w->Finish(SelectionOutcome::Cancelled); // never hang the test
            });
        EXPECT_EQ(selector.Select(CaptureMode::Region, capture), c.done);
        EXPECT_EQ(ws.activeInputGrabs(), 0);
        EXPECT_EQ(OpenSelectionWindow(), nullptr);
        EXPECT_EQ(QSize(capture.image.width(), capture.image.height()), c.picture);
        // Only a grab held by someone else is reported to the user; an unreadable screen ends the
        // selection without a text.
        EXPECT_EQ(messages.size(), c.held ? 1 : 0);
        // The frozen screen's buffer is back in the pool for the next selection.
        EXPECT_GE(PictureBuffers::keptBytes(), std::size_t(800 * 600 * 4));
        // If Select returned without running its loop, the cancelling timer is still pending. It
        // has to fire now, while no window is open, or it would cancel the selection of the next
        // row.
        QApplication::processEvents();
    }
}

TEST_F(SelectionWindowTest, OverlayInvertsTheFrozenPictureAndOverlapsInvertBack)
{
    settings.RcFlags = DWORD(RcHelperHidden) | ShapeRectangle;
    QImage during;
    WhenShown([&](SelectionWindow& w) {
        // One added rectangle, then a second shape over it, still being drawn.
        QTest::mousePress(&w, Qt::LeftButton, Qt::ControlModifier, QPoint(100, 100));
        // Releasing with Ctrl adds the shape and leaves the selection open for another one.
        QTest::mouseRelease(&w, Qt::LeftButton, Qt::ControlModifier, QPoint(200, 150));
        QTest::mouseMove(&w, QPoint(300, 250));
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(300, 250));
        // There is no release after this move, so the second shape is still being drawn when the
        // picture is taken.
        QTest::mouseMove(&w, QPoint(150, 120));
        // Has to be taken before Esc, which closes the window.
        during = w.Rendered();
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    selector.Select(CaptureMode::Region, capture);
    // Also catches the case that the queued input never ran.
    ASSERT_FALSE(during.isNull());
    const QImage screen = ws.render();
    // Compares the colour bits only, because the complement flips the alpha byte too. The
    // background 0x0A141E, for example, has to appear as 0xF5EBE1.
    const auto inverted = [&](int x, int y) {
        return (during.pixel(x, y) & 0xFFFFFF) == (~screen.pixel(x, y) & 0xFFFFFF);
    };
    const auto same = [&](int x, int y) {
        return (during.pixel(x, y) & 0xFFFFFF) == (screen.pixel(x, y) & 0xFFFFFF);
    };
    // The added rectangle spans (100, 100) to (200, 150) and the new one (150, 120) to (300, 250).
    // The added one is inverted over its area, the new one only along its outline, so (150, 130)
    // is hit by both and looks untouched.
    EXPECT_TRUE(inverted(120, 110)) << "inside the added rectangle";
    EXPECT_TRUE(same(250, 200)) << "inside the shape being drawn, outside the selection";
    EXPECT_TRUE(inverted(300, 200)) << "the new shape's outline";
    EXPECT_TRUE(same(150, 130)) << "outline over the selection: inverted twice";
    EXPECT_TRUE(same(500, 400)) << "untouched screen";
    EXPECT_EQ(QSize(capture.image.width(), capture.image.height()), QSize(7, 5));
}

TEST_F(SelectionWindowTest, HelperPanelsShowThePositionAndTheHoveredObject)
{
    // Clears RcHelperHidden, which the fixture sets, so that the helper panel appears.
    settings.RcFlags = 0;
    QStringList regionTexts;
    WhenShown([&](SelectionWindow& w) {
        QTest::mouseMove(&w, QPoint(10, 10));
        QTest::mousePress(&w, Qt::LeftButton, {}, QPoint(10, 10));
        QTest::mouseMove(&w, QPoint(19, 14));
        // Without a panel the list stays empty, and the size check after Select reports it.
        if (w.helper())
            regionTexts = w.helper()->Texts();
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    selector.Select(CaptureMode::Region, capture);
    ASSERT_EQ(regionTexts.size(), 2);
    // Positions are shown counting from 1, so (19, 14) reads 20 and 15. The size includes both
    // ends: 19 - 10 + 1 by 14 - 10 + 1.
    EXPECT_EQ(regionTexts[1], QStringLiteral("x: 20  y: 15    w: 10  h: 5"));

    ws.window(kNotes).title = QStringLiteral("Notes");
    ws.window(kNotes).windowClass = QStringLiteral("notes");
    ws.window(kNotes).program = QStringLiteral("notepad");
    ws.window(kNotes).pid = 5;
    QStringList objectTexts;
    bool hiddenAfterF1 = false;
    WhenShown([&](SelectionWindow& w) {
        QTest::mouseMove(&w, QPoint(150, 150));
        if (w.helper())
            objectTexts = w.helper()->Texts();
        QTest::keyClick(&w, Qt::Key_F1);
        // Read while the window is open, since the panel can't be asked after Select has returned.
        hiddenAfterF1 = w.helper() && !w.helper()->isVisible();
        QTest::keyClick(&w, Qt::Key_Escape);
    });
    selector.Select(CaptureMode::Object, capture);
    EXPECT_EQ(objectTexts, (QStringList{QStringLiteral("Notes"), QStringLiteral("notes"),
                                        QStringLiteral("notepad")}));
    EXPECT_TRUE(hiddenAfterF1);
    // The flags were 0 at the start, so the bit can only come from F1: hiding the panel is
    // remembered in the settings.
    EXPECT_TRUE(settings.RcFlags & RcHelperHidden);
}

} // namespace
