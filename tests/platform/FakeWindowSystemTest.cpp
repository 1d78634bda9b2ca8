/*
 * Checks the fake window system that other tests can rely on: which questions it records as
 * misuse, how a window disappears in the middle of a series of queries, and what a screen grab
 * paints.
 */
#include "support/FakeWindowSystem.h"

#include <gtest/gtest.h>

namespace {

TEST(FakeWindowSystem, FlagsQuestionsAboutWindowsThatNeverExisted)
{
    FakeWindowSystem ws;
    ws.add({.id = 1, .rect = {0, 0, 10, 10}});
    ws.remove(1);
    EXPECT_EQ(ws.windowRect(1), std::nullopt);
    EXPECT_TRUE(ws.misuses().isEmpty()) << "a vanished window is an ordinary answer";

    Bitmap32 target;
    EXPECT_EQ(ws.style(NoWindow), std::nullopt);
    EXPECT_EQ(ws.title(77), QString());
    EXPECT_FALSE(ws.grabScreen({5, 5, 5, 9}, target));
    // One misuse each for NoWindow, the unknown id 77 and the rectangle whose left and right edges
    // are both 5.
    EXPECT_EQ(ws.misuses().size(), 3);
}

TEST(FakeWindowSystem, WindowVanishesAfterScriptedQueriesWithItsChildren)
{
    FakeWindowSystem ws;
    ws.add({.id = 1, .rect = {0, 0, 10, 10}});
    ws.add({.id = 2, .rect = {1, 1, 5, 5}, .parent = 1});
    ws.setActive(1);
    // Two more queries are answered, the rectangle and the style; the third finds window 1 gone,
    // and its child 2 and the active state with it.
    ws.vanishAfter(1, 2);
    EXPECT_TRUE(ws.windowRect(1));
    EXPECT_TRUE(ws.style(1));
    EXPECT_FALSE(ws.style(1));
    EXPECT_FALSE(ws.windowRect(2));
    EXPECT_EQ(ws.activeWindow(), NoWindow);
    EXPECT_TRUE(ws.topLevelWindows().empty());
}

TEST(FakeWindowSystem, GrabPaintsWindowsInZOrderWithinTheirShapes)
{
    FakeWindowSystem ws;
    ws.setVirtualScreen({-10, 0, 30, 20});
    ws.add({.id = 1, .rect = {-10, 0, 10, 20}, .color = Qt::red});
    ws.add({.id = 2, .rect = {0, 0, 20, 20}, .shape = QRegion(0, 0, 5, 20), .color = Qt::green});
    Bitmap32 target;
    // The grab starts at x = -5, so pixel 12 is screen x = 7, and pixel 39 is 34, beyond the edge
    // at 30.
    ASSERT_TRUE(ws.grabScreen({-5, 0, 35, 10}, target));
    EXPECT_EQ(target.format(), Bitmap32::Format24);
    EXPECT_EQ(target.handle().pixelColor(0, 0), QColor(Qt::red));    // (-5, 0)
    EXPECT_EQ(target.handle().pixelColor(7, 0), QColor(Qt::green));  // (2, 0)
    EXPECT_EQ(target.handle().pixelColor(12, 0), QColor(Qt::red));   // (7, 0), outside 2's shape
    EXPECT_EQ(target.handle().pixelColor(39, 0), QColor(Qt::black)); // beyond the screen
}

} // namespace
