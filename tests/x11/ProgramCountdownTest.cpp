// The delayed capture of the running program as seen from outside: the countdown window
// counts 3, 2, 1, disappears, and the picture follows; a second request cuts it short.
#include "app/AppSettings.h"
#include "frame/OsdWnd.h"
#include "support/ProgramHarness.h"

#include <array>
#include <vector>

#include <QBitmap>

#include <gtest/gtest.h>

namespace {

constexpr QSize kScreen(1920, 1080);
constexpr std::uint32_t kTargetColour = 0x44AA66;

int Area(const QRegion& region)
{
    int area = 0;
    for (const QRect& r : region)
        area += r.width() * r.height();
    return area;
}

// Watches the countdown window of the program and names the number it shows by its
// outline, against the outlines of the numbers drawn in the countdown style here.
class CountdownWatch
{
public:
    explicit CountdownWatch(ProgramHarness& program) : m_program(program)
    {
        for (int n = 1; n <= 3; ++n) {
            const QImage text = RenderCountdownText(QString::number(n));
            m_outlines[n - 1] = QRegion(QBitmap::fromImage(text.createAlphaMask()));
        }
    }

    // Looks once; records a change of the shown number (0 = hidden).
    void Look()
    {
        if (!m_window) {
            for (xcb_window_t w : m_program.Windows())
                if (m_program.Title(w) == QStringLiteral("OSD"))
                    m_window = w;
        }
        const int shown = m_window && m_program.IsViewable(m_window) ? Number() : 0;
        if (m_seen.empty() && shown == 0)
            return;
        if (shown != -1 && (m_seen.empty() || m_seen.back() != shown))
            m_seen.push_back(shown);
    }
    // The numbers shown so far in order, each followed by 0 when the window hid.
    const std::vector<int>& Seen() const { return m_seen; }
    int Current() const { return m_seen.empty() ? 0 : m_seen.back(); }
    QRect Geometry() { return m_window ? m_program.Desktop().clientRect(m_window) : QRect(); }

private:
    // The number whose outline matches the window's shape; -1 while it is being redrawn.
    int Number()
    {
        const QRegion shape = m_program.BoundingShape(m_window);
        for (int n = 1; n <= 3; ++n) {
            const QRegion& outline = m_outlines[n - 1];
            if (Area(shape.xored(outline)) * 100 <= Area(outline))
                return n;
        }
        return -1;
    }

    ProgramHarness& m_program;
    std::array<QRegion, 3> m_outlines;
    xcb_window_t m_window = 0;
    std::vector<int> m_seen;
};

class ProgramCountdown : public ::testing::Test
{
protected:
    void SetUp() override
    {
        program.SetFlags(FlagDelayedCapture, FlagNoCountdown);
        program.SetDword(QStringLiteral("TimerOsd"), 3);
        ASSERT_TRUE(program.Start());
        // An application window under the corner where the number stands.
        target = program.ShowAppWindow(QRect(1300, 650, 560, 380), kTargetColour);
        ASSERT_NE(target, 0u);
    }

    // Looks at the countdown until the first picture is saved; false on time-out.
    bool WatchUntilPicture(CountdownWatch& watch, QRect& lastOsd)
    {
        return WaitUntil(
            [&] {
                watch.Look();
                if (watch.Current() != 0)
                    lastOsd = watch.Geometry();
                return !program.Pictures().isEmpty();
            },
            20000);
    }

    ProgramHarness program;
    xcb_window_t target = 0;
};

TEST_F(ProgramCountdown, CountsThreeTwoOneAndThenCaptures)
{
    CountdownWatch watch(program);
    QRect lastOsd;
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("shift+Print")));
    ASSERT_TRUE(WatchUntilPicture(watch, lastOsd));
    watch.Look();

    EXPECT_EQ(watch.Seen(), (std::vector<int>{3, 2, 1, 0}))
        << "the number hides before the capture";
    const QImage picture = program.WaitForPicture(1);
    ASSERT_EQ(picture.size(), kScreen);
    // Where the number stood over the target, the picture shows only the target.
    const QRect covered = lastOsd.intersected(program.Desktop().clientRect(target));
    ASSERT_FALSE(covered.isEmpty());
    EXPECT_TRUE(HasColour(picture, covered, kTargetColour));
}

TEST_F(ProgramCountdown, SecondRequestDuringTheCountdownCapturesAtOnce)
{
    CountdownWatch watch(program);
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("shift+Print")));
    ASSERT_TRUE(WaitUntil(
        [&] {
            watch.Look();
            return watch.Current() == 3;
        },
        10000));
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("shift+Print")));

    QRect lastOsd;
    ASSERT_TRUE(WatchUntilPicture(watch, lastOsd));
    watch.Look();
    EXPECT_EQ(watch.Seen(), (std::vector<int>{3, 0})) << "no 2 and no 1 after the second request";
    EXPECT_EQ(program.WaitForPicture(1).size(), kScreen);
    ASSERT_TRUE(program.Sync());
    EXPECT_EQ(program.Pictures().size(), 1) << "the two requests make one capture";
}

} // namespace
