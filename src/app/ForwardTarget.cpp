/*
 * Turns one decoded message from another start of the program into settings changes and calls on
 * the main window. Command-line switches arrive packed in one word: exit is looked at first, then
 * the on/off pairs, then the capture mode. Region messages store a pair of numbers in the
 * settings. The reply is 0 on every path.
 */
#include "app/ForwardTarget.h"

#include "app/Settings.h"
#include "launch/CommandLine.h"

#include <QFile>

namespace {

constexpr DWORD kRcRestorePosition = 1u << 29;
constexpr DWORD kRcFixedSize = 1u << 30;

// "On" wins over "off" when a sender sets both.
void ApplyPair(DWORD& rcFlags, DWORD word, DWORD onBit, DWORD offBit, DWORD target)
{
    // With neither bit set the stored flag stays as it is, so a switch the sender did not give
    // changes nothing.
    if (word & onBit)
        rcFlags |= target;
    else if (word & offBit)
        rcFlags &= ~target;
}

} // namespace

std::int32_t HandleInstanceMessage(const InstanceMessage& message, AppSettings& settings,
                                   ForwardTarget& target)
{
    switch (message.message) {
    case MSG_FORWARD_COMMANDLINE: {
        const DWORD word = message.wParam;
        // Exit returns before the pairs are applied, so other switches in the same word do not
        // alter the settings.
        if (word & CmdExit) {
            target.ExitRequested();
            return 0;
        }
        ApplyPair(settings.RcFlags, word, CmdFixedSizeOn, CmdFixedSizeOff, kRcFixedSize);
        ApplyPair(settings.RcFlags, word, CmdRestorePosOn, CmdRestorePosOff, kRcRestorePosition);
        const int mode = static_cast<int>(word & CmdModeMask);
        if (mode != 0) {
            // Modes 1 to 5 map onto consecutive command ids: mode 3 gives CaptureFullScreen + 2.
            // Larger values fall back to CaptureFullScreen.
            const int command =
                mode <= 5 ? cmd::CaptureFullScreen + mode - 1 : cmd::CaptureFullScreen;
            target.PostCaptureCommand(command, (word & CmdTbSwitch) != 0);
        } else {
            target.ShowAndRaise();
        }
        return 0;
    }
    case MSG_OPEN_PICTURE:
        target.OpenPicture(QFile::decodeName(QByteArray::fromStdString(message.path)));
        return 0;
    case MSG_SET_REGION_SIZE:
        // Another program's numbers: brought into their ranges before any arithmetic.
        settings.RcSizeX = int(ClampedSetting(u"RcSizeX", std::int32_t(message.wParam)));
        settings.RcSizeY = int(ClampedSetting(u"RcSizeY", message.lParam));
        return 0;
    case MSG_SET_REGION_POS:
        settings.RcPosX = int(ClampedSetting(u"RcPosX", std::int32_t(message.wParam)));
        settings.RcPosY = int(ClampedSetting(u"RcPosY", message.lParam));
        return 0;
    default:
        return 0;
    }
}
