/*
 * Sorts arguments into switches and file names and feeds them one by one to the virtual
 * ParseParam. The derived class turns the switches it knows into flag bits and passes everything
 * else to the base class, which keeps the first file name and ignores the rest.
 */
#include "app/CommandLine.h"

#include <QFileInfo>

namespace {

struct SwitchBits
{
    const char* name;
    DWORD bits;
};

// Matched in this order; the first match wins.
constexpr SwitchBits kSwitches[] = {
    {"nocheckver", CmdNoCheckVer},
    {"nocheckrun", CmdNoCheckRun},
    {"startup", CmdStartup},
    {"minimized", CmdStartup},
    {"m", CmdStartup},
    {"exit", CmdExit},
    {"x", CmdExit},
    {"wait", CmdWait},
    {"w", CmdWait},
    {"delay", CmdDelay},
    {"fullscreen", 1},
    {"desktop", 1},
    {"application", 2},
    {"window", 3},
    {"object", 4},
    {"region", 5},
    {"tbswitch", CmdTbSwitch},
};

} // namespace

void CCommandLineInfo::ParseParam(const QString& text, bool isSwitch, bool /*isLast*/)
{
    // Other switches (printing, DDE) have no meaning here.
    if (isSwitch || !m_strFileName.isEmpty())
        return;
    m_strFileName = text;
    m_nShellCommand = FileOpen;
}

void CCustomCommandLineInfo::ParseParam(const QString& text, bool isSwitch, bool isLast)
{
    if (isSwitch) {
        for (const SwitchBits& s : kSwitches) {
            if (text.compare(QLatin1String(s.name), Qt::CaseInsensitive) == 0) {
                CommandLineFlags |= s.bits;
                return;
            }
        }
    }
    CCommandLineInfo::ParseParam(text, isSwitch, isLast);
}

void ParseCommandLine(CCommandLineInfo& info, const QStringList& arguments)
{
    for (qsizetype i = 0; i < arguments.size(); ++i) {
        const QString& arg = arguments[i];
        // "/startup" is a switch, while "/home/a.png" has a second slash and is a picture. The
        // file test catches a picture directly under the root, such as "/a.png".
        const bool isSwitch = arg.startsWith(QLatin1Char('-')) ||
                              (arg.startsWith(QLatin1Char('/')) &&
                               arg.indexOf(QLatin1Char('/'), 1) < 0 && !QFileInfo(arg).isFile());
        // Only one leading character goes, so "--exit" arrives as "-exit" and matches no switch.
        info.ParseParam(isSwitch ? arg.mid(1) : arg, isSwitch, i + 1 == arguments.size());
    }
}
