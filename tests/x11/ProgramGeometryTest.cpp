/*
 * Runs the program once for each stored window rectangle and scale factor, then checks where the
 * window manager has put the main window. Environment, flags and position values go into the
 * harness before Start, because the program takes them up as it starts. Frame and client rectangle
 * are then polled from the X desktop and compared with the 1920x1080 screen in X pixels, whatever
 * the scale.
 */
#include "app/AppSettings.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

namespace {

// A window remembered as large as the screen, or from a 1x session started again at 2x:
// once framed, its title and borders lie on the screen.
TEST(ProgramGeometry, RememberedWindowIsFramedInsideTheScreen)
{
    const struct
    {
        const char* scale;
        // At 1x this ends at 40 + 1880 = 1920 and is 1080 high, so no room is left for a title. At
        // 2x, 960x540 already fills the screen, and 562 + 795 = 1357 runs past the right edge.
        QRect remembered; // in the program's coordinates at that scale
    } cases[] = {
        {"1", QRect(40, 0, 1880, 1080)},
        {"2", QRect(562, 249, 795, 581)},
        {"2", QRect(0, 0, 960, 540)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.scale << "x " << c.remembered.x() << "," << c.remembered.y() << " "
                     << c.remembered.width() << "x" << c.remembered.height());
        ProgramHarness program;
        program.SetEnvironment(QStringLiteral("QT_SCALE_FACTOR"), QString::fromLatin1(c.scale));
        program.SetFlags(FlagRememberWindow);
        program.SetDword(QStringLiteral("MainPosX"), std::uint32_t(c.remembered.x()));
        program.SetDword(QStringLiteral("MainPosY"), std::uint32_t(c.remembered.y()));
        program.SetDword(QStringLiteral("MainWidth"), std::uint32_t(c.remembered.width()));
        program.SetDword(QStringLiteral("MainHeight"), std::uint32_t(c.remembered.height()));
        ASSERT_TRUE(program.Start({}));
        const xcb_window_t main = program.WaitForMainWindow();
        ASSERT_NE(main, 0u);

        const QRect screen(0, 0, 1920, 1080);
        QRect frame;
        QRect client;
        // Framing happens some time after the window shows, so both rectangles are read again on
        // each try. The inequality keeps a window that has no frame yet from passing on its client
        // area alone.
        const bool inside = WaitUntil(
            [&] {
                frame = program.Desktop().frameRect(main);
                client = program.Desktop().clientRect(main);
                return frame != client && screen.contains(frame);
            },
            5000);
        EXPECT_TRUE(inside) << "frame " << frame.x() << "," << frame.y() << " " << frame.width()
                            << "x" << frame.height();
        EXPECT_GT(client.top(), frame.top()) << "a title above the client";
        EXPECT_TRUE(program.Stop());
    }
}

} // namespace
