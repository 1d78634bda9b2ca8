// The running program driven by its global hot keys, from the key press to the file that
// auto-save writes, and the report of a hot key that another client already holds.
#include "app/AppSettings.h"
#include "support/ProgramHarness.h"

#include <memory>

#include <gtest/gtest.h>
#include <xcb/xcb_keysyms.h>

namespace {

constexpr QRect kTargetClient(300, 200, 400, 300);
constexpr std::uint32_t kTargetColour = 0x3366CC;
constexpr xcb_keysym_t kPrintKeysym = 0xFF61;

// Holds a passive grab of a key with no modifiers, as another program's hot key would.
class ForeignGrab
{
public:
    ForeignGrab(xcb_connection_t* c, xcb_window_t root, xcb_keysym_t keysym) : m_c(c), m_root(root)
    {
        std::unique_ptr<xcb_key_symbols_t, decltype(&xcb_key_symbols_free)> symbols(
            xcb_key_symbols_alloc(c), &xcb_key_symbols_free);
        std::unique_ptr<xcb_keycode_t, decltype(&std::free)> codes(
            xcb_key_symbols_get_keycode(symbols.get(), keysym), &std::free);
        for (const xcb_keycode_t* code = codes.get(); code && *code != XCB_NO_SYMBOL; ++code) {
            xcb_generic_error_t* error =
                xcb_request_check(c, xcb_grab_key_checked(c, 0, root, 0, *code, XCB_GRAB_MODE_ASYNC,
                                                          XCB_GRAB_MODE_ASYNC));
            if (error)
                std::free(error);
            else
                m_codes.push_back(*code);
        }
    }
    ~ForeignGrab()
    {
        for (xcb_keycode_t code : m_codes)
            xcb_ungrab_key(m_c, code, m_root, 0);
        xcb_flush(m_c);
    }
    ForeignGrab(const ForeignGrab&) = delete;
    ForeignGrab& operator=(const ForeignGrab&) = delete;

    bool ok() const { return !m_codes.empty(); }

private:
    xcb_connection_t* m_c;
    xcb_window_t m_root;
    std::vector<xcb_keycode_t> m_codes;
};

class ProgramHotKeys : public ::testing::Test
{
protected:
    ProgramHarness program;
    xcb_window_t target = 0;
};

TEST_F(ProgramHotKeys, PrintScreenKeysWriteTheirPicturesWithAutoSave)
{
    // Print captures in the start mode, Window here; Shift+Print always the full screen.
    program.SetDword(QStringLiteral("StartMode"), int(CaptureMode::Window));
    ASSERT_TRUE(program.Start());
    target = program.ShowAppWindow(kTargetClient, kTargetColour);
    ASSERT_NE(target, 0u);

    X11TestDesktop& desktop = program.Desktop();
    const struct
    {
        const char* keys;
        ExpectedPicture picture;
    } presses[] = {
        {"Print", ExpectedPicture::WindowMode(desktop, target)},
        {"shift+Print", ExpectedPicture::FullScreen(desktop, target)},
        {"Print", ExpectedPicture::FullScreen(desktop, target)}, // the mode stays FullScreen
    };
    int count = 0;
    for (const auto& press : presses) {
        SCOPED_TRACE(press.keys);
        desktop.activate(target);
        ASSERT_TRUE(ProgramHarness::PressKeys(QString::fromLatin1(press.keys)));
        EXPECT_TRUE(IsPicture(program.WaitForPicture(++count), press.picture, kTargetColour));
    }
    EXPECT_TRUE(program.Stop());
    EXPECT_EQ(program.Pictures().size(), 3);
}

// With no Delay the capture follows the hiding at once; the window manager's frame of the
// shown main window must still be gone from every picture.
TEST_F(ProgramHotKeys, WithoutDelayTheShownMainWindowIsNeverInThePicture)
{
    program.SetDword(QStringLiteral("Delay"), 0);
    program.SetFlags(0, FlagAlwaysShowTrayIcon | FlagKeepHiddenOnAuto);
    ASSERT_TRUE(program.Start());
    target = program.ShowAppWindow(kTargetClient, kTargetColour);
    ASSERT_NE(target, 0u);
    X11TestDesktop& desktop = program.Desktop();
    desktop.activate(target);

    // The first picture is taken before the main window ever shows.
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("shift+Print")));
    const QImage clean = program.WaitForPicture(1);
    ASSERT_FALSE(clean.isNull());
    // Shown with the picture's file name as its title.
    const xcb_window_t main = program.WaitForWindow(QStringLiteral("shot-1.png"));
    ASSERT_NE(main, 0u);
    for (int count = 2; count <= 6; ++count) {
        SCOPED_TRACE(count);
        ASSERT_TRUE(WaitUntil([&] { return program.IsViewable(main); }));
        // The target's own frame may change with the focus; the rest of the main window's
        // place must look as it did without it.
        const QRegion place = QRegion(desktop.frameRect(main)) - QRegion(desktop.frameRect(target));
        ASSERT_FALSE(place.isEmpty());
        ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("shift+Print")));
        const QImage picture = program.WaitForPicture(count);
        ASSERT_EQ(picture.size(), clean.size());
        for (const QRect& r : place.intersected(clean.rect()))
            ASSERT_TRUE(SamePixels(clean.copy(r), picture.copy(r)))
                << "in " << r.x() << "," << r.y();
    }
    EXPECT_TRUE(program.Stop());
}

TEST_F(ProgramHotKeys, KeyHeldByAnotherClientIsReportedAndTheOthersStillWork)
{
    ForeignGrab grab(program.Desktop().connection(), program.Desktop().root(), kPrintKeysym);
    ASSERT_TRUE(grab.ok());
    program.SetFlags(0, FlagNoHotKeyWarning);
    ASSERT_TRUE(program.Start());

    const xcb_window_t dialog = program.WaitForWindow(QStringLiteral("Hot keys"));
    ASSERT_NE(dialog, 0u) << "the hot-key error dialog did not show";
    program.RequestClose(dialog);
    EXPECT_TRUE(WaitUntil([&] { return !program.IsViewable(dialog); }, 10000));

    target = program.ShowAppWindow(kTargetClient, kTargetColour);
    ASSERT_NE(target, 0u);
    ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("shift+Print")));
    EXPECT_TRUE(IsPicture(program.WaitForPicture(1),
                          ExpectedPicture::FullScreen(program.Desktop(), target), kTargetColour));

    // The status bits are stored as they stand: the dialog listed exactly the failed word.
    ASSERT_TRUE(program.Stop());
    const struct
    {
        const char* name;
        std::uint32_t word;
    } stored[] = {
        {"CurModeHK", HotKeyFailed | 0x002C},         {"FullScreenHK", HotKeyRegistered | 0x042C},
        {"ApplicationHK", HotKeyRegistered | 0x022C}, {"WindowHK", HotKeyRegistered | 0x012C},
        {"ObjectHK", HotKeyRegistered | 0x062C},      {"RegionHK", HotKeyRegistered | 0x032C},
    };
    for (const auto& s : stored) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(program.StoredDword(QString::fromLatin1(s.name)), s.word);
    }
}

} // namespace
