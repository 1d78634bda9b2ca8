/*
 * Feeds argument lists to ParseCommandLine and checks the resulting flags, document choice,
 * request and unknown switches. Every case starts from a fresh info object because switches add
 * bits to what is already there. Output meant for a terminal is captured through a temporary
 * stream, so the answers to help and version requests and the report on unknown switches can be
 * compared as text.
 */
#include "launch/CommandLine.h"

#include "launch/Launcher.h"

#include <cstdio>

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CommandLine, SwitchesSetTheirBitsAndPlainArgumentsOpenAPicture)
{
    // Modes share the low four bits and are combined with OR: /object is 4 and /window is 3, so
    // both together give 7. The other switches add bits above them: /wait, /exit and /region give
    // 0x2000 + 0x800 + 5 = 0x2805. Either slash or dash introduces a switch, and letter case does
    // not matter.
    const struct
    {
        std::vector<std::string> args;
        std::uint32_t flags;
        const char* file; // nullptr: a new document
    } cases[] = {
        {{}, 0, nullptr},
        {{"/fullscreen"}, 1, nullptr},
        {{"-DESKTOP"}, 1, nullptr},
        {{"/Application"}, 2, nullptr},
        {{"/window"}, 3, nullptr},
        {{"/object"}, 4, nullptr},
        {{"/region"}, 5, nullptr},
        {{"/application", "/window"}, 3, nullptr}, // modes OR together
        {{"/object", "/window"}, 7, nullptr},
        {{"/tbswitch", "/fullscreen"}, 0x41, nullptr},
        {{"/nocheckver"}, 0x80, nullptr},
        {{"/nocheckrun"}, 0x100, nullptr},
        {{"/startup"}, 0x200, nullptr},
        {{"/minimized"}, 0x200, nullptr},
        {{"-m"}, 0x200, nullptr},
        {{"/delay"}, 0x400, nullptr},
        {{"/exit"}, 0x800, nullptr},
        {{"/X"}, 0x800, nullptr},
        {{"/wait"}, 0x2000, nullptr},
        {{"-w"}, 0x2000, nullptr},
        {{"/wait", "/exit", "/region"}, 0x2805, nullptr},
        // Unknown switches and near misses are nobody's business here.
        {{"/regions", "/p", "/", "-", "--region"}, 0, nullptr},
        {{"/region", "/?", "a.png"}, 5, "a.png"}, // the usage is no picture
        {{"shot.png"}, 0, "shot.png"},
        {{"/region", "a.png", "b.png"}, 5, "a.png"},
        {{"/home/ann/shot.png", "/window"}, 3, "/home/ann/shot.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CCustomCommandLineInfo info;
        ParseCommandLine(info, c.args);
        EXPECT_EQ(info.CommandLineFlags, c.flags);
        // The first plain argument becomes the picture; with a.png and b.png, the second is passed
        // over. An absolute path also starts with a slash and must still count as a file.
        if (c.file) {
            EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
            EXPECT_EQ(info.m_strFileName, c.file);
        } else {
            EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileNew);
            EXPECT_TRUE(info.m_strFileName.empty());
        }
    }
}

TEST(CommandLine, ModeNumberIsTheLowNibble)
{
    CCustomCommandLineInfo info;
    // The flags add up to 0x40 + 5 + 0x200 = 0x245, whose low nibble is 5; the higher bits must
    // not leak into the mode.
    ParseCommandLine(info, {"/tbswitch", "/region", "/startup"});
    EXPECT_EQ(info.ModeNumber(), 5);
    EXPECT_TRUE(info.Has(CmdTbSwitch));
    EXPECT_TRUE(info.Has(CmdStartup));
    EXPECT_FALSE(info.Has(CmdExit));
}

namespace {

// What a function printed to a stream.
template <typename Print> std::string Printed(Print print)
{
    // tmpfile is removed by the system when it is closed, so nothing is left to clean up.
    std::FILE* file = std::tmpfile();
    print(file);
    // Going back to the start is also what permits reading after writing on the same stream.
    std::rewind(file);
    std::string text;
    char buffer[512];
    // fread returns 0 at the end of the file, which ends the loop; a shorter last block is
    // appended with its real length.
    while (const std::size_t n = std::fread(buffer, 1, sizeof(buffer), file))
        text.append(buffer, n);
    std::fclose(file);
    return text;
}

} // namespace

TEST(CommandLine, UsageAndVersionEndTheStartAndUnknownSwitchesAreNamed)
{
    using Request = CCustomCommandLineInfo::Request;
    const struct
    {
        std::vector<std::string> args;
        Request request;
        // One leading character is stripped and the rest kept as typed: --region is reported as
        // -region, Q stays a capital, and a lone slash leaves an empty name.
        std::vector<std::string> unknown;
    } cases[] = {
        {{"--help"}, Request::Usage, {}},
        {{"-h"}, Request::Usage, {}},
        {{"/?"}, Request::Usage, {}},
        {{"-H"}, Request::Usage, {}},
        {{"--version"}, Request::Version, {}},
        {{"--version", "--help"}, Request::Usage, {}}, // the usage wins
        {{"/region", "--version"}, Request::Version, {}},
        {{"/bogus", "-Q", "--region", "/"}, Request::Run, {"bogus", "Q", "-region", ""}},
        {{"/region", "shot.png"}, Request::Run, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.args));
        CCustomCommandLineInfo info;
        ParseCommandLine(info, c.args);
        EXPECT_EQ(info.m_request, c.request);
        EXPECT_EQ(info.m_unknownSwitches, c.unknown);

        // Set inside the lambda, because Printed hands back the text and not the result of the
        // call.
        bool ended = false;
        const std::string out =
            Printed([&](std::FILE* f) { ended = AnswerInformationRequest(info, f); });
        // Usage and version requests are answered and end the start; a normal run must go on.
        EXPECT_EQ(ended, c.request != Request::Run);
        switch (c.request) {
        case Request::Usage:
            // A sample of switches is looked for, so the wording of the usage can change without
            // breaking the test.
            for (const char* line : {"/delay", "/wait", "/exit", "/region", "/nocheckrun"})
                EXPECT_NE(out.find(line), std::string::npos) << "the usage explains " << line;
            break;
        case Request::Version:
            EXPECT_EQ(out, "Vellumo " VELLUMO_VERSION_STRING "\n");
            break;
        case Request::Run:
            // A normal run must not print anything to this stream.
            EXPECT_EQ(out, "");
            break;
        }

        const std::string err = Printed([&](std::FILE* f) { ReportUnknownSwitches(info, f); });
        // The quotes are part of the search, so even the empty name from a lone slash has to
        // appear, as a pair of quotes.
        for (const std::string& name : c.unknown)
            EXPECT_NE(err.find("\"" + name + "\""), std::string::npos) << name;
        // Holds in both directions: with no unknown switches the report must stay silent.
        EXPECT_EQ(err.empty(), c.unknown.empty());
    }
}
