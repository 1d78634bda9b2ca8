#pragma once

#include <cstdint>
#include <string>
#include <vector>

// CommandLineFlags bits. Bits 0-3 hold the capture mode number (CaptureMode + 1).
enum CommandLineBit : std::uint32_t
{
    CmdModeMask = 0x0F,
    CmdTbSwitch = 0x40,
    CmdNoCheckVer = 0x80,
    CmdNoCheckRun = 0x100,
    CmdStartup = 0x200,
    CmdDelay = 0x400,
    CmdExit = 0x800,
    CmdWait = 0x2000,
    // Understood by a running instance; no switch of this program sets them.
    CmdFixedSizeOn = 0x10000,
    CmdRestorePosOn = 0x20000,
    CmdFixedSizeOff = 0x40000,
    CmdRestorePosOff = 0x80000,
};

// The standard command-line record: a picture to open and the shell command.
class CCommandLineInfo
{
public:
    enum ShellCommand
    {
        FileNew,
        FileOpen,
    };

    virtual ~CCommandLineInfo() = default;

    // One call per token; a switch arrives without its leading "/" or "-".
    virtual void ParseParam(const std::string& text, bool isSwitch, bool isLast);

    ShellCommand m_nShellCommand = FileNew;
    std::string m_strFileName;
};

class CCustomCommandLineInfo : public CCommandLineInfo
{
public:
    // What the start is for: the program itself, or only a text on the terminal.
    enum class Request
    {
        Run,
        Usage,
        Version,
    };

    void ParseParam(const std::string& text, bool isSwitch, bool isLast) override;

    int ModeNumber() const { return static_cast<int>(CommandLineFlags & CmdModeMask); }
    bool Has(CommandLineBit bit) const { return (CommandLineFlags & bit) != 0; }

    std::uint32_t CommandLineFlags = 0;
    Request m_request = Request::Run;
    // Switches nobody understands, without their "/" or "-"; they are ignored.
    std::vector<std::string> m_unknownSwitches;
};

// Feeds the arguments (program name excluded) to info.ParseParam. A token beginning with
// "/" or "-" is a switch, except an absolute path: a "/" token that holds another "/" or
// names an existing file is a picture to open, since no switch contains a "/".
void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& arguments);

// The text of --help: every switch explained.
std::string UsageText();
