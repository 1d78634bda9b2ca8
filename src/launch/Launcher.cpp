/*
 * Decides whether a start ends early: after printing a text, after handing its command line over,
 * or on "exit". AnswerInformationRequest has to be asked first, since HandOverOrContinue does not
 * look at m_request.
 */
#include "launch/Launcher.h"

#include "launch/CommandLine.h"
#include "launch/InstanceClient.h"

bool AnswerInformationRequest(const CCustomCommandLineInfo& info, std::FILE* out)
{
    switch (info.m_request) {
    case CCustomCommandLineInfo::Request::Usage:
        std::fputs(UsageText().c_str(), out);
        return true;
    case CCustomCommandLineInfo::Request::Version:
        std::fputs("Vellumo " VELLUMO_VERSION_STRING "\n", out);
        return true;
    case CCustomCommandLineInfo::Request::Run:
        break;
    }
    return false;
}

void ReportUnknownSwitches(const CCustomCommandLineInfo& info, std::FILE* err)
{
    for (const std::string& text : info.m_unknownSwitches)
        std::fprintf(err, "vellumo: unknown switch \"%s\" ignored (see --help)\n", text.c_str());
}

std::optional<int> HandOverOrContinue(const CCustomCommandLineInfo& info,
                                      const std::string& socketPath, std::FILE* err)
{
    // With CmdNoCheckRun neither the lock nor the socket is touched, so nothing reaches a running
    // instance.
    if (!info.Has(CmdNoCheckRun)) {
        switch (HandOverCommandLine(info, socketPath)) {
        case HandOverResult::HandedOver:
            return 0;
        case HandOverResult::Unreachable:
            std::fputs("vellumo: Vellumo is running but does not answer\n", err);
            return 1;
        case HandOverResult::NoInstance:
            break;
        }
    }
    // Reached when no instance was found or the check was skipped; "exit" then succeeds without
    // becoming an instance.
    if (info.Has(CmdExit))
        return 0;
    return std::nullopt;
}
