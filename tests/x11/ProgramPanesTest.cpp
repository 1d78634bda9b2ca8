// The snapshot and saving panes of the running program, driven by the keyboard as a user
// would: two effect switches, then the pane's Save button and its dialog; the saved picture
// carries both effects around the captured window.
#include "support/ProgramHarness.h"

#include <QFileInfo>
#include <QProcess>

#include <gtest/gtest.h>

namespace {

constexpr QRect kTargetClient(700, 200, 300, 200);
constexpr std::uint32_t kTargetColour = 0x3366CC;

bool Type(const QString& text)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("type"), text}) == 0;
}

TEST(ProgramPanes, EffectSwitchesAndSaveButtonGiveThePicture)
{
    ProgramHarness program;
    program.SetDword(QStringLiteral("DrawTool"), 0); // select: a click draws nothing
    ASSERT_TRUE(program.Start());
    const xcb_window_t target = program.ShowAppWindow(kTargetClient, kTargetColour);
    ASSERT_NE(target, 0u);
    program.Desktop().activate(target);
    ASSERT_EQ(program.RunSecond({QStringLiteral("/window")}), 0);
    const QImage captured = program.WaitForPicture(1);
    ASSERT_FALSE(captured.isNull());
    ASSERT_EQ(BoxOf(captured, kTargetColour).size(), kTargetClient.size());

    // Titled after the auto-saved file.
    const xcb_window_t main = program.WaitForWindow(program.Pictures().first());
    ASSERT_NE(main, 0u);
    const QRect window = program.Desktop().clientRect(main);
    program.Desktop().fakeClick(window.center().x(), window.center().y());
    ASSERT_TRUE(program.Sync());

    // Outline and shadow in one burst: the pane's boxes by their mnemonics.
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("alt+u")));
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("alt+a")));
    ASSERT_TRUE(program.Sync());

    // The saving pane's Save button opens Save As; the picture goes to a new name.
    const QString path = program.PicturesDir() + QStringLiteral("/panes.png");
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("alt+s")));
    ASSERT_NE(program.WaitForWindow(QStringLiteral("Save As"), 10000), 0u);
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("ctrl+a")));
    ASSERT_TRUE(Type(path));
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("Return")));
    QImage saved;
    ASSERT_TRUE(WaitUntil([&] { return QFileInfo::exists(path) && saved.load(path); }, 10000));

    // The effects lie around the window: larger on every side, the window itself intact.
    EXPECT_GT(saved.width(), captured.width());
    EXPECT_GT(saved.height(), captured.height());
    EXPECT_EQ(BoxOf(saved, kTargetColour).size(), kTargetClient.size());
    EXPECT_TRUE(program.Stop());
    const std::optional<std::uint32_t> effects = program.StoredDword(QStringLiteral("Effects"));
    ASSERT_TRUE(effects.has_value());
    EXPECT_EQ(*effects & 0x09u, 0x09u) << "shadow and outline stay on";
}

} // namespace
