/*
 * Feeds HandleInstanceMessage single messages, without processes or sockets, and checks its two
 * effects: changes to an AppSettings object and calls on a ForwardTarget. RecordingTarget turns
 * the calls into text, so a test compares plain strings. A command line word can have both
 * effects, region messages change settings without a call, and a picture message makes a call and
 * leaves the flags alone.
 */
#include "app/ForwardTarget.h"

#include "app/Settings.h"

#include <QStringList>

#include <gtest/gtest.h>

namespace {

class RecordingTarget : public ForwardTarget
{
public:
    void ExitRequested() override { calls << QStringLiteral("exit"); }
    void PostCaptureCommand(int commandId, bool switchBefore) override
    {
        // The bool goes through int so that it reads as 0 or 1 in the expected strings.
        calls << QStringLiteral("command %1 switch=%2").arg(commandId).arg(int(switchBefore));
    }
    void ShowAndRaise() override { calls << QStringLiteral("show"); }
    void OpenPicture(const QString& path) override { calls << QStringLiteral("open ") + path; }

    QStringList calls;
};

// A bit of RcFlags: bit 0x10000 of the word sets it, 0x40000 clears it.
constexpr DWORD kFixed = 1u << 30;
// Set by bit 0x20000 of the word, cleared by 0x80000.
constexpr DWORD kRestore = 1u << 29;

} // namespace

TEST(ForwardedCommandLine, RunningInstanceActsOnTheWord)
{
    // The low bits of the word hold the mode: 1, 3, 4 and 5 give command 32773 plus the mode, so 5
    // gives 32778, while 0 shows the window. Bit 0x40 turns on the switch. The last row sets
    // kFixed, clears kRestore and still posts 32777 for mode 4.
    const struct
    {
        DWORD word;
        DWORD rcBefore;
        DWORD rcAfter;
        const char* call;
    } cases[] = {
        {5, 0x00800000, 0x00800000, "command 32778 switch=0"},
        {3, 0, 0, "command 32776 switch=0"},
        {0x41, 0, 0, "command 32774 switch=1"},
        {7, 0, 0, "command 32774 switch=0"}, // a mode without a command
        {0x0F, 0, 0, "command 32774 switch=0"},
        {0, 0, 0, "show"},
        {0x200, 0, 0, "show"}, // startup and delay mean nothing to a running instance
        {0x400, 0, 0, "show"},
        {0x800 | 5 | 0x10000, 0, 0, "exit"}, // exit ignores everything else
        {0x10000, 0, kFixed, "show"},
        {0x40000, kFixed | 1, 1, "show"},
        {0x10000 | 0x40000, 0, kFixed, "show"}, // on wins over off
        {0x20000, 0, kRestore, "show"},
        {0x80000, kRestore | kFixed, kFixed, "show"},
        {0x20000 | 0x80000, 0, kRestore, "show"},
        {0x10000 | 0x80000 | 4, kRestore, kFixed, "command 32777 switch=0"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.word);
        AppSettings settings;
        settings.RcFlags = c.rcBefore;
        RecordingTarget target;
        EXPECT_EQ(HandleInstanceMessage({MSG_FORWARD_COMMANDLINE, c.word, 0, {}}, settings, target),
                  0);
        EXPECT_EQ(settings.RcFlags, c.rcAfter);
        // Comparing the whole list also catches an extra call.
        EXPECT_EQ(target.calls, QStringList{QString::fromLatin1(c.call)});
    }
}

TEST(ForwardedRegion, SizeAndPositionAreStoredAsPairs)
{
    AppSettings settings;
    RecordingTarget target;
    EXPECT_EQ(HandleInstanceMessage({MSG_SET_REGION_SIZE, 640, 480, {}}, settings, target), 0);
    // wParam is unsigned, so -10 travels as 0xFFFFFFF6 and must come back negative.
    EXPECT_EQ(HandleInstanceMessage({MSG_SET_REGION_POS, static_cast<std::uint32_t>(-10), -20, {}},
                                    settings, target),
              0);
    EXPECT_EQ(settings.RcSizeX, 640);
    EXPECT_EQ(settings.RcSizeY, 480);
    EXPECT_EQ(settings.RcPosX, -10);
    EXPECT_EQ(settings.RcPosY, -20);
    EXPECT_TRUE(target.calls.isEmpty());

    // Any program of the user can send these: numbers that would overflow the region
    // arithmetic are brought into range.
    HandleInstanceMessage({MSG_SET_REGION_SIZE, 0x7fffffffu, -0x7fffffff, {}}, settings, target);
    HandleInstanceMessage({MSG_SET_REGION_POS, 0x80000000u, 0x7fffffff, {}}, settings, target);
    EXPECT_EQ(settings.RcSizeX, ClampedSetting(u"RcSizeX", 0x7fffffff));
    EXPECT_LE(settings.RcSizeX, 32767);
    EXPECT_GE(settings.RcSizeY, -32767);
    EXPECT_GE(settings.RcPosX, -32767);
    EXPECT_LE(settings.RcPosY, 32767);
}

TEST(ForwardedPicture, PathIsOpenedAsGivenAndChangesNoSetting)
{
    AppSettings settings;
    const AppSettings before = settings;
    RecordingTarget target;
    // The umlaut takes two bytes in UTF-8, and wParam counts bytes, not characters.
    const std::string path = "/home/ann/Bilder/\xc3\xa4pfel.png";
    EXPECT_EQ(HandleInstanceMessage({MSG_OPEN_PICTURE, std::uint32_t(path.size()), 0, path},
                                    settings, target),
              0);
    EXPECT_EQ(target.calls, QStringList{QStringLiteral("open /home/ann/Bilder/\u00e4pfel.png")});
    EXPECT_EQ(settings.RcFlags, before.RcFlags);
}
