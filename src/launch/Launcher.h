#pragma once

#include <cstdio>
#include <optional>
#include <string>

class CCustomCommandLineInfo;

// Prints the usage or the version when the command line asks for it; true when the start
// ends there (exit code 0), without starting or handing anything over.
bool AnswerInformationRequest(const CCustomCommandLineInfo& info, std::FILE* out);

// Names each unknown switch; they are ignored.
void ReportUnknownSwitches(const CCustomCommandLineInfo& info, std::FILE* err);

// A start hands its command line to the running instance and ends, or ends at once on
// "exit" when nobody runs. The exit code when the start ends here; empty when this process
// is to become the instance.
std::optional<int> HandOverOrContinue(const CCustomCommandLineInfo& info,
                                      const std::string& socketPath, std::FILE* err);
