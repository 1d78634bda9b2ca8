/*
 * Turns the argument vector into the fields of a command-line record. ParseCommandLine classifies
 * each token, takes the first character off a switch and calls the virtual ParseParam. The derived
 * version gathers flag bits, a usage or version request and unknown names, and hands what is left
 * to the base, which keeps the picture name. Nothing is printed or started here; the callers read
 * the record afterwards.
 */
#include "launch/CommandLine.h"

#include <algorithm>
#include <sys/stat.h>

namespace {

struct SwitchBits
{
    const char* name;
    std::uint32_t bits;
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

// The texts that ask for the usage or the version instead of a start. "--help" arrives
// as "-help" once its first "-" is taken off.
constexpr const char* kUsageSwitches[] = {"?", "h", "help", "-help"};
constexpr const char* kVersionSwitches[] = {"version", "-version"};

// The four-iterator std::equal compares lengths too, so "win" does not match "window". Only A to Z
// are folded, which keeps the result independent of the locale.
bool EqualsIgnoringCase(const std::string& text, const char* name)
{
    const std::string_view other(name);
    return std::equal(text.begin(), text.end(), other.begin(), other.end(), [](char a, char b) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
        return lower(a) == lower(b);
    });
}

template <std::size_t N> bool IsOneOf(const std::string& text, const char* const (&names)[N])
{
    return std::any_of(std::begin(names), std::end(names),
                       [&](const char* name) { return EqualsIgnoringCase(text, name); });
}

// stat follows symbolic links, so a link to a regular file counts, while a folder or a missing
// path does not.
bool IsFile(const std::string& path)
{
    struct stat st
    {
    };
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

} // namespace

// The first picture name wins; later ones are dropped.
void CCommandLineInfo::ParseParam(const std::string& text, bool isSwitch, bool /*isLast*/)
{
    // Other switches (printing, DDE) have no meaning here.
    if (isSwitch || !m_strFileName.empty())
        return;
    m_strFileName = text;
    m_nShellCommand = FileOpen;
}

void CCustomCommandLineInfo::ParseParam(const std::string& text, bool isSwitch, bool isLast)
{
    if (isSwitch) {
        for (const SwitchBits& s : kSwitches) {
            if (EqualsIgnoringCase(text, s.name)) {
                // Switches add up: "/tbswitch /window" gives 0x40 | 3 = 0x43, from which
                // ModeNumber() reads 3 and Has(CmdTbSwitch) is true.
                CommandLineFlags |= s.bits;
                return;
            }
        }
        // The usage wins over the version, whatever their order.
        if (IsOneOf(text, kUsageSwitches)) {
            m_request = Request::Usage;
            return;
        }
        if (IsOneOf(text, kVersionSwitches)) {
            if (m_request == Request::Run)
                m_request = Request::Version;
            return;
        }
        // No return here: the base gets the unknown switch as well and ignores it, because
        // isSwitch is set.
        m_unknownSwitches.push_back(text);
    }
    CCommandLineInfo::ParseParam(text, isSwitch, isLast);
}

void ParseCommandLine(CCommandLineInfo& info, const std::vector<std::string>& arguments)
{
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string& arg = arguments[i];
        // "/m" is a switch and "/home/a.png" a picture because of its second "/". "/a.png" is a
        // picture only if that file exists, otherwise the unknown switch "a.png". A token with "-"
        // is a switch even when a file has that name. IsFile comes last, so the disk is asked only
        // about "/" tokens without a second "/".
        const bool isSwitch = (!arg.empty() && arg[0] == '-') ||
                              (!arg.empty() && arg[0] == '/' &&
                               arg.find('/', 1) == std::string::npos && !IsFile(arg));
        info.ParseParam(isSwitch ? arg.substr(1) : arg, isSwitch, i + 1 == arguments.size());
    }
}

// The names repeat the rows of kSwitches and the 5 seconds repeat kReplyTimeoutMs in
// InstanceClient.cpp, so a change there must be made here by hand.
std::string UsageText()
{
    return "Usage: vellumo [switches] [picture]\n"
           "\n"
           "Takes screenshots. Only one Vellumo runs for each user: a later start hands its\n"
           "switches and picture to the running one and ends. Switches begin with \"/\" or\n"
           "\"-\" and may be written in any case.\n"
           "\n"
           "Capture at start (or in the running Vellumo):\n"
           "  /fullscreen, /desktop  the screen under the pointer\n"
           "  /application           the windows of the application in front\n"
           "  /window                the window in front\n"
           "  /object                a window or control picked with the mouse\n"
           "  /region                a region dragged out with the mouse\n"
           "  /tbswitch              first bring another application to the front\n"
           "\n"
           "Start and hand-over:\n"
           "  /startup, /minimized, /m  start hidden in the notification area, no snapshot\n"
           "  /delay                 wait 800 ms before starting\n"
           "  /wait, /w              wait until the running Vellumo has handled the switches\n"
           "                         (at most 5 seconds)\n"
           "  /exit, /x              end the running Vellumo (its settings are saved)\n"
           "  /nocheckrun            start even when Vellumo already runs\n"
           "  /nocheckver            skip the platform check\n"
           "\n"
           "  picture                open this picture (in the running Vellumo if there is one)\n"
           "  --help, -h, /?         show this text\n"
           "  --version              show the version\n";
}
