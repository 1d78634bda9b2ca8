#pragma once

#include "app/AppSettings.h"
#include "output/ProgramCommand.h"

#include <functional>
#include <vector>

#include <QDateTime>
#include <QIcon>
#include <QString>

class DocumentSaver;
class OutputHost;
class SnapshotDocument;
struct DesktopEntry;

inline constexpr int kMaxCustomTools = 10;
// Tool i runs as command kFirstToolCommand + i.
inline constexpr int kFirstToolCommand = 33047;

// The parameter text of a tool: "%DATE%", "%TIME%" and "%IMGPATH%" (any case) replaced by
// the capture date, the capture time and the file's path. The path is written so that the
// shell-like word split of the run gives it back as one word whatever it contains: in
// double quotes, unless the token already stands inside double quotes in the template.
// Any other "%" is copied.
QString BuildToolCommandLine(const QString& parameters, const QString& imagePath,
                             const QDateTime& captureTime);

// A tool made with the edit dialog's New starts from these.
CUSTOMTOOL_DATA NewToolDefaults(const AppSettings& settings);

// What stands in where the icon theme has no folder or program icon (the style's icons).
struct GenericToolIcons
{
    QIcon folder;
    QIcon program;
};

// The Tools menu entry of a tool: the icon of the desktop entry that runs its program (or
// the generic executable icon), a folder icon for a tool without a program; null when the
// program is not installed. 18 x 18 with the 16 x 16 picture at rows 1 to 16.
QIcon ToolIcon(const CUSTOMTOOL_DATA& tool, const std::vector<DesktopEntry>& entries,
               const GenericToolIcons& generic = {});

// Hands the snapshot to a custom tool: saves it as the tool says, then starts the tool's
// program with the parameter text split into words like a shell would (never through a
// shell). References only; everything must outlive the runner. UI thread only.
class CustomToolRunner
{
public:
    CustomToolRunner(AppSettings& settings, SnapshotDocument& document, DocumentSaver& saver,
                     OutputHost& host, ProgramLauncher launch = StartProgramDetached,
                     std::function<void()> minimiseMainWindow = {});

    // Command 33047 + i. True when the program was started (or the tool only saves and saved).
    bool RunCustomTool(int command);

private:
    bool SaveForTool(const CUSTOMTOOL_DATA& tool);
    bool SaveThroughDialog(const CUSTOMTOOL_DATA& tool);

    AppSettings& m_settings;
    SnapshotDocument& m_document;
    DocumentSaver& m_saver;
    OutputHost& m_host;
    ProgramLauncher m_launch;
    std::function<void()> m_minimise;
};
