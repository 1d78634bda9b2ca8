/*
 * Checks which windows BuildAppWindowList gathers for a capture of the foreground application, and
 * in what order. A FakeWindowSystem is filled from the bottom of the stack upwards, then the
 * builder gets the foreground window and a flag that asks for the related windows too. The
 * parameterized test looks for one candidate in the result, while the plain tests compare whole
 * lists, including a window that disappears during the walk.
 */
#include "capture/AppWindowList.h"

#include "support/FakeWindowSystem.h"

#include <gtest/gtest.h>

namespace {

// The foreground application: window 1 of process 10 (a tool window in some rows, the
// desktop shell in others); window 2 is another unowned window of the same process; window
// 3 belongs to process 20. Each row adds one candidate, 50, on top and asks whether an
// Application capture takes it.
enum class Foreground
{
    App,
    ToolApp,
    Shell
};

struct FilterCase
{
    // Also becomes the test's name suffix, so it must be unique and consist of letters, digits and
    // underscores.
    const char* name;
    Foreground foreground;
    FakeWindow candidate;
    bool accepted;
};

// Test names in the runner's list stay short.
void PrintTo(const FilterCase& c, std::ostream* os)
{
    *os << c.name;
}

constexpr std::uint32_t kPid = 10;
constexpr WindowId kCandidate = 50;

WindowStyle Visible(bool tool = false)
{
    return {.visible = true, .framed = true, .resizable = true, .toolWindow = tool};
}

// The rectangle is not empty, so a rejected row is turned down for its style, type, owner, process
// or class and not for its size. A pid of nullopt stands for a window whose process is unknown.
FakeWindow Candidate(WindowStyle style, WindowType type, WindowId owner,
                     std::optional<std::uint32_t> pid, QString windowClass = {})
{
    return {.id = kCandidate,
            .rect = {10, 10, 60, 60},
            .style = style,
            .type = type,
            .owner = owner,
            .pid = pid,
            .windowClass = std::move(windowClass)};
}

class AppFilterTest : public testing::TestWithParam<FilterCase>
{
};

TEST_P(AppFilterTest, AcceptsWhatBelongsWithTheForegroundApplication)
{
    const FilterCase& c = GetParam();
    FakeWindowSystem ws;
    // Added from bottom to top: 3, 2, the foreground window 1, then the candidate.
    ws.add({.id = 3, .rect = {0, 0, 500, 500}, .style = Visible(), .pid = 20});
    ws.add({.id = 2, .rect = {0, 0, 500, 500}, .style = Visible(), .pid = kPid});
    FakeWindow foreground{.id = 1, .rect = {0, 0, 400, 400}, .style = Visible(), .pid = kPid};
    if (c.foreground == Foreground::ToolApp)
        foreground.style.toolWindow = true;
    if (c.foreground == Foreground::Shell)
        foreground.type = WindowType::Desktop;
    ws.add(foreground);
    ws.add(c.candidate);

    const std::vector<WindowId> list = BuildAppWindowList(ws, 1, true);
    // Only the candidate matters here; the list may also hold windows 1 and 2.
    const bool taken = std::find(list.begin(), list.end(), kCandidate) != list.end();
    EXPECT_EQ(taken, c.accepted);
    EXPECT_TRUE(ws.misuses().isEmpty()) << ws.misuses().join(QLatin1Char('\n')).toStdString();
}

// Ownership by window 1 is enough even when the process is unknown, as the popup menu shows, while
// an unowned window needs the same process. Even then an unowned dialog is refused, and so is a
// window owned by 2. The shadow row differs from second_main_window only in its class name. For a
// tool window in the foreground, an owned normal window is refused but an owned dialog is taken.
// For the shell, menus and combo lists count and a normal window doesn't.
INSTANTIATE_TEST_SUITE_P(
    Rows, AppFilterTest,
    testing::Values(
        FilterCase{"owned_dialog", Foreground::App,
                   Candidate(Visible(), WindowType::Dialog, 1, kPid), true},
        FilterCase{"owned_tool_palette", Foreground::App,
                   Candidate(Visible(true), WindowType::Utility, 1, kPid), true},
        FilterCase{"popup_menu_of_another_pid", Foreground::App,
                   Candidate(Visible(true), WindowType::Menu, 1, std::nullopt), true},
        FilterCase{"hidden", Foreground::App,
                   Candidate({.visible = false}, WindowType::Normal, 1, kPid), false},
        FilterCase{"minimized", Foreground::App,
                   Candidate({.visible = true, .minimized = true}, WindowType::Normal, 1, kPid),
                   false},
        FilterCase{"other_process", Foreground::App,
                   Candidate(Visible(), WindowType::Normal, NoWindow, 20), false},
        FilterCase{"unknown_process", Foreground::App,
                   Candidate(Visible(), WindowType::Normal, NoWindow, std::nullopt), false},
        FilterCase{"second_main_window", Foreground::App,
                   Candidate(Visible(), WindowType::Normal, NoWindow, kPid), true},
        FilterCase{"unowned_tool_window_same_process", Foreground::App,
                   Candidate(Visible(true), WindowType::Utility, NoWindow, kPid), true},
        FilterCase{"unowned_dialog_same_process", Foreground::App,
                   Candidate(Visible(), WindowType::Dialog, NoWindow, kPid), false},
        FilterCase{"owned_by_the_other_main_window", Foreground::App,
                   Candidate(Visible(), WindowType::Normal, 2, kPid), false},
        FilterCase{
            "shadow_class", Foreground::App,
            Candidate(Visible(), WindowType::Normal, NoWindow, kPid, QStringLiteral("SysShadow")),
            false},
        FilterCase{"tool_app_owned_normal", Foreground::ToolApp,
                   Candidate(Visible(), WindowType::Normal, 1, kPid), false},
        FilterCase{"tool_app_owned_dialog", Foreground::ToolApp,
                   Candidate(Visible(), WindowType::Dialog, 1, kPid), true},
        FilterCase{"shell_menu", Foreground::Shell,
                   Candidate(Visible(true), WindowType::Menu, NoWindow, kPid), true},
        FilterCase{"shell_combo", Foreground::Shell,
                   Candidate(Visible(true), WindowType::Combo, NoWindow, kPid), true},
        FilterCase{"shell_other_window", Foreground::Shell,
                   Candidate(Visible(), WindowType::Normal, NoWindow, kPid), false}),
    [](const auto& info) { return std::string(info.param.name); });

// Window 5 is out because it belongs to process 20, and window 4 because its rectangle is empty.
TEST(AppWindowList, KeepsZOrderAndPutsAMissedForegroundFirst)
{
    FakeWindowSystem ws;
    ws.add({.id = 1, .rect = {0, 0, 400, 400}, .style = Visible(), .pid = kPid});
    ws.add({.id = 5, .rect = {0, 0, 10, 10}, .style = Visible(), .pid = 20});
    ws.add({.id = 2, .rect = {0, 0, 100, 100}, .style = Visible(), .owner = 1, .pid = kPid});
    ws.add({.id = 4, .rect = {0, 0, 0, 0}, .style = Visible(), .owner = 1, .pid = kPid});

    // Topmost first: 2 was added after 1, so it lies above it.
    EXPECT_EQ(BuildAppWindowList(ws, 1, true), (std::vector<WindowId>{2, 1}));
    // The walk passes over 4 for its empty rectangle, but as the foreground window it must be in
    // the list, so it is put in front of the others.
    EXPECT_EQ(BuildAppWindowList(ws, 4, true), (std::vector<WindowId>{4, 2, 1}));
    // With the flag off the result is the foreground window alone, even though its owner 1 would
    // qualify.
    EXPECT_EQ(BuildAppWindowList(ws, 2, false), (std::vector<WindowId>{2}));
}

TEST(AppWindowList, WindowGoneMidWalkIsLeftOut)
{
    FakeWindowSystem ws;
    ws.add({.id = 1, .rect = {0, 0, 400, 400}, .style = Visible(), .pid = kPid});
    ws.add({.id = 2, .rect = {0, 0, 100, 100}, .style = Visible(), .owner = 1, .pid = kPid});
    // Window 2 would otherwise be listed first, as in the test above. It vanishes during the walk,
    // and the builder must drop it and carry on to window 1.
    ws.vanishAfter(2, 1);
    EXPECT_EQ(BuildAppWindowList(ws, 1, true), (std::vector<WindowId>{1}));
    EXPECT_TRUE(ws.misuses().isEmpty());
}

} // namespace
