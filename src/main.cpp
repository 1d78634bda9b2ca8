// The program as the user starts it. A later start only parses its command line and hands
// it over the instance socket, so it links no Qt and costs about as much as a plain client;
// the first start goes on into the program proper, which sits beside this file.
#include "launch/CommandLine.h"
#include "launch/InstanceWire.h"
#include "launch/Launcher.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <limits.h>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr char kProgramName[] = "vellumo-gui";

std::string ProgramBesideThis()
{
    char self[PATH_MAX];
    const ssize_t n = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    if (n <= 0)
        return {};
    const std::string path(self, static_cast<std::size_t>(n));
    return path.substr(0, path.rfind('/') + 1) + kProgramName;
}

} // namespace

int main(int argc, char** argv)
{
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    CCustomCommandLineInfo info;
    ParseCommandLine(info, arguments);
    if (AnswerInformationRequest(info, stdout))
        return 0;
    ReportUnknownSwitches(info, stderr);
    if (const std::optional<int> code = HandOverOrContinue(info, InstanceSocketPath(), stderr))
        return *code;

    // Nobody runs: this start becomes the instance, under the same process id.
    const std::string program = ProgramBesideThis();
    ::execv(program.c_str(), argv);
    std::fprintf(stderr, "vellumo: cannot start %s: %s\n", program.c_str(), std::strerror(errno));
    return 1;
}
