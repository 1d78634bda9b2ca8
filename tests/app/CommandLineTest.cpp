#include "app/CommandLine.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

TEST(CommandLine, SwitchesSetTheirBitsAndPlainArgumentsOpenAPicture)
{
    const struct
    {
        QStringList args;
        DWORD flags;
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
        {{"shot.png"}, 0, "shot.png"},
        {{"/region", "a.png", "b.png"}, 5, "a.png"},
        {{"/home/ann/shot.png", "/window"}, 3, "/home/ann/shot.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args.join(QLatin1Char(' ')).toStdString());
        CCustomCommandLineInfo info;
        ParseCommandLine(info, c.args);
        EXPECT_EQ(info.CommandLineFlags, c.flags);
        if (c.file) {
            EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileOpen);
            EXPECT_EQ(info.m_strFileName, QString::fromUtf8(c.file));
        } else {
            EXPECT_EQ(info.m_nShellCommand, CCommandLineInfo::FileNew);
            EXPECT_TRUE(info.m_strFileName.isEmpty());
        }
    }
}

TEST(CommandLine, ModeNumberIsTheLowNibble)
{
    CCustomCommandLineInfo info;
    ParseCommandLine(
        info, {QStringLiteral("/tbswitch"), QStringLiteral("/region"), QStringLiteral("/startup")});
    EXPECT_EQ(info.ModeNumber(), 5);
    EXPECT_TRUE(info.Has(CmdTbSwitch));
    EXPECT_TRUE(info.Has(CmdStartup));
    EXPECT_FALSE(info.Has(CmdExit));
}
