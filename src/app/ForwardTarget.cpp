#include "app/ForwardTarget.h"

#include "app/CommandLine.h"

namespace {

constexpr DWORD kRcRestorePosition = 1u << 29;
constexpr DWORD kRcFixedSize = 1u << 30;

// "On" wins over "off" when a sender sets both.
void ApplyPair(DWORD& rcFlags, DWORD word, DWORD onBit, DWORD offBit, DWORD target)
{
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
        if (word & CmdExit) {
            target.ExitRequested();
            return 0;
        }
        ApplyPair(settings.RcFlags, word, CmdFixedSizeOn, CmdFixedSizeOff, kRcFixedSize);
        ApplyPair(settings.RcFlags, word, CmdRestorePosOn, CmdRestorePosOff, kRcRestorePosition);
        const int mode = static_cast<int>(word & CmdModeMask);
        if (mode != 0) {
            const int command =
                mode <= 5 ? cmd::CaptureFullScreen + mode - 1 : cmd::CaptureFullScreen;
            target.PostCaptureCommand(command, (word & CmdTbSwitch) != 0);
        } else {
            target.ShowAndRaise();
        }
        return 0;
    }
    case MSG_SET_REGION_SIZE:
        settings.RcSizeX = static_cast<int>(message.wParam);
        settings.RcSizeY = message.lParam;
        return 0;
    case MSG_SET_REGION_POS:
        settings.RcPosX = static_cast<int>(message.wParam);
        settings.RcPosY = message.lParam;
        return 0;
    default:
        return 0;
    }
}
