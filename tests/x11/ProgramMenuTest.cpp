/*
 * Drives the menu bar with real mouse clicks sent by xdotool and follows the File menu to the
 * program's end. The main window's client rectangle gives the place of the first click, and the
 * rectangle of the menu that opens gives the place of the second.
 */
#include "support/ProgramHarness.h"

#include <cstdlib>

#include <QProcess>

#include <gtest/gtest.h>

namespace {

// Moves and clicks in one xdotool call, so the click follows the move directly; true only if
// xdotool ran and returned 0.
bool ClickAt(QPoint at)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("mousemove"), QString::number(at.x()),
                              QString::number(at.y()), QStringLiteral("click"),
                              QStringLiteral("1")}) == 0;
}

// The window manager's configuration lets clicks through to the programs: the File menu
// opens from the menu bar under the mouse, and its last entry, Exit, ends the program.
TEST(ProgramMenu, MouseOpensTheFileMenuAndRunsExit)
{
    ProgramHarness program;
    ASSERT_TRUE(program.Start({}));
    const xcb_window_t main = program.WaitForMainWindow();
    ASSERT_NE(main, 0u);
    program.Desktop().activate(main);
    ASSERT_TRUE(program.Sync());

    const QRect client = program.Desktop().clientRect(main);
    ASSERT_TRUE(ClickAt(client.topLeft() + QPoint(16, 10))) << "on \"File\" in the menu bar";
    QRect menu;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (xcb_window_t w : program.Windows()) {
                const QRect r = program.Desktop().clientRect(w);
                // The menu is a window of its own: any viewable one besides the main window that
                // is taller than 60 pixels.
                if (w != main && program.IsViewable(w) && r.height() > 60) {
                    menu = r;
                    return true;
                }
            }
            return false;
        },
        10000))
        << "no menu opened";
    EXPECT_LT(std::abs(menu.left() - client.left()), 40) << "the menu drops from its title";

    // Ten pixels above the lower edge falls on the last entry.
    ASSERT_TRUE(ClickAt(QPoint(menu.left() + 30, menu.bottom() - 10)));
    EXPECT_EQ(program.WaitForExit(), 0) << "Exit ended the program";
    EXPECT_TRUE(program.StoredDword(QStringLiteral("Flags"))) << "and saved the settings";
}

} // namespace
