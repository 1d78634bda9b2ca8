#pragma once

#include "imaging/EffectSettings.h"

#include <QString>
#include <QStringList>

// CommandLineFlags bits. Bits 0-3 hold the capture mode number (CaptureMode + 1).
enum CommandLineBit : DWORD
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
    virtual void ParseParam(const QString& text, bool isSwitch, bool isLast);

    ShellCommand m_nShellCommand = FileNew;
    QString m_strFileName;
};

class CCustomCommandLineInfo : public CCommandLineInfo
{
public:
    void ParseParam(const QString& text, bool isSwitch, bool isLast) override;

    int ModeNumber() const { return static_cast<int>(CommandLineFlags & CmdModeMask); }
    bool Has(CommandLineBit bit) const { return (CommandLineFlags & bit) != 0; }

    DWORD CommandLineFlags = 0;
};

// Feeds the arguments (program name excluded) to info.ParseParam. A token beginning with
// "/" or "-" is a switch, except an absolute path: a "/" token that holds another "/" or
// names an existing file is a picture to open, since no switch contains a "/".
void ParseCommandLine(CCommandLineInfo& info, const QStringList& arguments);
