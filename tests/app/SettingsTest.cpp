/*
 * Checks how settings text becomes an AppSettings value and how it is written back: defaults,
 * values that depend on each other, limits, the tool list and the autostart entry. Small helpers
 * build the text of the two keys, so a row holds just the values it is about. The SettingsFile
 * fixture writes that text to the default path, reads it into a RegStore and passes the store with
 * a fixed environment to LoadSettings. Saving tests hand a store to SaveSettings, then look at the
 * bytes on disk or load them into another store.
 */
#include "app/Settings.h"

#include "app/RegStore.h"
#include "app/SettingsEnvironment.h"
#include "support/TestUtil.h"

#include <functional>

#include <QFile>

#include <gtest/gtest.h>

namespace {

// Fixed values make the expected paths and positions the same on any machine, and the autostart
// file lies below the test's own config folder, away from the user's real one. The 1000 by 800
// screen is what centred positions are worked out from.
SettingsEnvironment TestEnvironment(const ScopedXdgHome& home)
{
    SettingsEnvironment env;
    env.screenSize = QSize(1000, 800);
    env.programPath = QStringLiteral("/opt/vellumo/bin/vellumo");
    env.picturesDir = QStringLiteral("/home/ann/Pictures");
    env.desktopDir = QStringLiteral("/home/ann/Desktop");
    env.autostartFile = home.configHome() + QStringLiteral("/autostart/vellumo.desktop");
    return env;
}

QByteArray MainKey(const QByteArray& values)
{
    return "[Software\\Orlenwick\\Vellumo\\4.0]\n" + values;
}

QByteArray ToolsKey(const QByteArray& values)
{
    return "\n[Software\\Orlenwick\\Vellumo\\4.0\\Tools]\n" + values;
}

// Builds the eight values of one tool, each name ending in its index. The title goes in unescaped,
// so it must hold no quote or backslash. Without flags the tool lacks one value, which is how a
// tool that cannot be read in full is made.
QByteArray Tool(int i, const char* title = "T", bool withFlags = true)
{
    const QByteArray n = QByteArray::number(i);
    QByteArray t = "\"Title" + n + "\"=\"" + title + "\"\n\"ExePath" + n + "\"=\"/bin/tool" + n +
                   "\"\n\"Param" + n + "\"=\"%IMGPATH%\"\n\"SaveDir" + n +
                   "\"=\"/tmp\"\n\"SaveName" + n + "\"=\"s\"\n\"SaveFormat" + n +
                   "\"=dword:00000002\n\"SaveAlpha" + n + "\"=dword:00000055\n";
    if (withFlags)
        t += "\"Flags" + n + "\"=dword:00000001\n";
    return t;
}

// The two numbers are separate so that Count can promise more tools than follow. It is written as
// eight hex digits, since the store takes no shorter form: 12 becomes 0000000c.
QByteArray Tools(int count, int stored)
{
    QByteArray t = "\"Count\"=dword:" + QByteArray::number(count, 16).rightJustified(8, '0') + "\n";
    for (int i = 0; i < stored; ++i)
        t += Tool(i);
    return t;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

class SettingsFile : public ::testing::Test
{
protected:
    void Write(const QByteArray& text)
    {
        QDir().mkpath(home.configHome() + QStringLiteral("/vellumo"));
        QFile f(RegStore::DefaultPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Uses a new store for each call, so nothing is carried over from an earlier one. Loading
    // without a file succeeds with an empty store, which is how a row without text reaches the
    // defaults. The check is an EXPECT because ASSERT cannot be used in a function that returns a
    // value.
    AppSettings Load()
    {
        RegStore store(RegStore::DefaultPath());
        EXPECT_TRUE(store.Load());
        AppSettings s;
        LoadSettings(s, store, env);
        return s;
    }

    // home is constructed before env, whose initialiser reads it; swapping the two would use an
    // unconstructed object.
    ScopedXdgHome home;
    SettingsEnvironment env = TestEnvironment(home);
};

} // namespace

TEST_F(SettingsFile, LoadRulesOverStoredValues)
{
    const struct
    {
        const char* name;
        QByteArray file; // empty: no file at all
        // The window rows expect edges, not sizes: width 800 and height 600 at -10,20 end at
        // 790,620. Without a full position the window is centred on the 1000 by 800 screen, at
        // (1000 - 800) / 2 = 100 and (800 - 600) / 2 = 100. For 1201 by 801 the halves -100.5 and
        // -0.5 are cut to -100 and 0, where rounding down would give -101 and -1.
        std::function<void(const AppSettings&)> check;
    } cases[] = {
        {"no file: every default, the platform's template, the two built-in tools",
         {},
         [](const AppSettings& s) {
             EXPECT_EQ(s.Flags, 0x026411C4u);
             EXPECT_EQ(s.Notifications, 1u);
             EXPECT_EQ(s.Delay, 500u);
             EXPECT_EQ(s.Effects, 5u);
             EXPECT_EQ(s.ShDistance, 5);
             EXPECT_EQ(s.ClrEffect, 0x281E0011u);
             EXPECT_EQ(s.StFile, QStringLiteral("/opt/vellumo/bin/Watermarks/Vellumo_new.png"));
             EXPECT_EQ(s.AutoDir, QStringLiteral("/home/ann/Pictures"));
             EXPECT_EQ(s.LastSaveDir, s.AutoDir);
             EXPECT_EQ(s.AdvTemplate, 3);
             EXPECT_EQ(s.FlagsCap, 2u);
             EXPECT_EQ(s.FixRoundX, 11);
             EXPECT_EQ(s.FixRoundY, 11);
             EXPECT_EQ(s.RcSizeX, 320);
             EXPECT_EQ(s.RcSizeY, 240);
             EXPECT_EQ(s.RcPosX, 340);
             EXPECT_EQ(s.RcPosY, 280);
             // No stored size means width and height 0, and an empty rectangle centred on the
             // screen is its middle point twice.
             EXPECT_EQ(s.mainRect, Rect(500, 400, 500, 400));
             EXPECT_EQ(s.CurModeHK, 0x002Cu);
             EXPECT_EQ(s.RegionHK, 0x032Cu);
             EXPECT_EQ(s.objectDefaults.ObjColor, 0x0000FFu);
             EXPECT_EQ(s.objectDefaults.DrawTool, 6u);
             ASSERT_EQ(s.tools.size(), 2);
             EXPECT_EQ(s.tools[0].title, QStringLiteral("Save to Desktop"));
             EXPECT_EQ(s.tools[0].saveDir, QStringLiteral("/home/ann/Desktop"));
             EXPECT_EQ(s.tools[0].flags, 2u);
             // Save to Desktop sets 0x40000000 on top of 0x55, and Edit in Paint sets 0x20000000.
             EXPECT_EQ(s.tools[0].saveOptions, 0x40000055u);
             EXPECT_EQ(s.tools[1].title, QStringLiteral("Edit in Paint"));
             EXPECT_EQ(s.tools[1].exePath, QStringLiteral("xdg-open"));
             EXPECT_EQ(s.tools[1].parameters, QStringLiteral("%IMGPATH%"));
             EXPECT_EQ(s.tools[1].saveDir, QStringLiteral("/home/ann/Pictures"));
             EXPECT_EQ(s.tools[1].saveOptions, 0x20000055u);
         }},
        {"key without a Tools sub-key: the two built-in tools",
         MainKey("\"Flags\"=dword:00000001\n"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.Flags, 1u);
             EXPECT_EQ(s.tools.size(), 2);
         }},
        {"Tools without Count: the two built-in tools", MainKey("") + ToolsKey(Tool(0)),
         [](const AppSettings& s) { EXPECT_EQ(s.tools.size(), 2); }},
        {"Count 0: no tools at all", MainKey("") + ToolsKey(Tools(0, 0)),
         [](const AppSettings& s) { EXPECT_TRUE(s.tools.isEmpty()); }},
        {"Count 12 with twelve tools: ten", MainKey("") + ToolsKey(Tools(12, 12)),
         [](const AppSettings& s) {
             ASSERT_EQ(s.tools.size(), 10);
             EXPECT_EQ(s.tools[9].exePath, QStringLiteral("/bin/tool9"));
         }},
        {"Count above the stored tools keeps those read", MainKey("") + ToolsKey(Tools(5, 2)),
         [](const AppSettings& s) { EXPECT_EQ(s.tools.size(), 2); }},
        {"tool 3 lacks Flags3: tools 0-2 only",
         MainKey("") + ToolsKey("\"Count\"=dword:00000005\n" + Tool(0) + Tool(1) + Tool(2) +
                                Tool(3, "T", false) + Tool(4)),
         [](const AppSettings& s) {
             // Reading ends at the first tool with a value missing. Tool 4 is complete, yet it is
             // not moved up into the place of tool 3.
             ASSERT_EQ(s.tools.size(), 3);
             EXPECT_EQ(s.tools[2].exePath, QStringLiteral("/bin/tool2"));
             EXPECT_EQ(s.tools[2].saveFormat, 2u);
             EXPECT_EQ(s.tools[2].flags, 1u);
         }},
        {"marks are recomputed from the exact titles",
         MainKey("") + ToolsKey("\"Count\"=dword:00000003\n" + Tool(0, "Save to Desktop") +
                                Tool(1, "edit in paint") + Tool(2, "Edit in Paint")),
         [](const AppSettings& s) {
             // Title case counts, so edit in paint gets no mark, and the mark follows the title
             // wherever it stands in the list.
             ASSERT_EQ(s.tools.size(), 3);
             EXPECT_EQ(s.tools[0].saveOptions, 0x40000055u);
             EXPECT_EQ(s.tools[1].saveOptions, 0x55u);
             EXPECT_EQ(s.tools[2].saveOptions, 0x20000055u);
         }},
        {"stale marks are cleared",
         MainKey("") + ToolsKey("\"Count\"=dword:00000001\n" +
                                Tool(0).replace("dword:00000055", "dword:60000055")),
         [](const AppSettings& s) { EXPECT_EQ(s.tools.value(0).saveOptions, 0x55u); }},
        {"StOffsetY missing: StOffsetX kept, StOffsetY default",
         MainKey("\"StOffsetX\"=dword:00000028\n"),
         [](const AppSettings& s) {
             // The offsets are read one by one, so a missing partner costs nothing; the sizes and
             // positions in the rows below are pairs that count only when both halves are there.
             EXPECT_EQ(s.StOffsetX, 40);
             EXPECT_EQ(s.StOffsetY, 12);
         }},
        {"main window: size and position",
         MainKey("\"MainWidth\"=dword:00000320\n\"MainHeight\"=dword:00000258\n"
                 "\"MainPosX\"=dword:fffffff6\n\"MainPosY\"=dword:00000014\n"),
         [](const AppSettings& s) { EXPECT_EQ(s.mainRect, Rect(-10, 20, 790, 620)); }},
        {"main window: size without position is centred",
         MainKey("\"MainWidth\"=dword:00000320\n\"MainHeight\"=dword:00000258\n"),
         [](const AppSettings& s) { EXPECT_EQ(s.mainRect, Rect(100, 100, 900, 700)); }},
        {"main window larger than the screen: centring truncates toward zero",
         MainKey("\"MainWidth\"=dword:000004b1\n\"MainHeight\"=dword:00000321\n"),
         [](const AppSettings& s) { EXPECT_EQ(s.mainRect, Rect(-100, -0, 1101, 801)); }},
        {"MainWidth without MainHeight: empty and centred",
         MainKey("\"MainWidth\"=dword:00000320\n"),
         [](const AppSettings& s) { EXPECT_EQ(s.mainRect, Rect(500, 400, 500, 400)); }},
        {"MainPosX without MainPosY: centred",
         MainKey("\"MainWidth\"=dword:00000064\n\"MainHeight\"=dword:00000064\n"
                 "\"MainPosX\"=dword:00000005\n"),
         [](const AppSettings& s) { EXPECT_EQ(s.mainRect, Rect(450, 350, 550, 450)); }},
        {"RcPosX without RcPosY: centred for the stored size",
         MainKey("\"RcSizeX\"=dword:00000190\n\"RcSizeY\"=dword:0000012c\n"
                 "\"RcPosX\"=dword:00000007\n"),
         [](const AppSettings& s) {
             // The lone RcPosX of 7 is dropped, and both coordinates are worked out from the
             // stored size: (1000 - 400) / 2 = 300 and (800 - 300) / 2 = 250.
             EXPECT_EQ(s.RcSizeX, 400);
             EXPECT_EQ(s.RcSizeY, 300);
             EXPECT_EQ(s.RcPosX, 300);
             EXPECT_EQ(s.RcPosY, 250);
         }},
        {"RcSizeX without RcSizeY: both defaults, position kept",
         MainKey("\"RcSizeX\"=dword:00000190\n\"RcPosX\"=dword:00000007\n"
                 "\"RcPosY\"=dword:00000009\n"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.RcSizeX, 320);
             EXPECT_EQ(s.RcSizeY, 240);
             EXPECT_EQ(s.RcPosX, 7);
             EXPECT_EQ(s.RcPosY, 9);
         }},
        {"hot-key status bits from the last run are cleared",
         MainKey("\"CurModeHK\"=dword:c000002c\n\"RegionHK\"=dword:00ff032c\n"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.CurModeHK, 0x002Cu);
             EXPECT_EQ(s.RegionHK, 0x032Cu);
         }},
        {"Flags bit 15 clear: the template overrides stored advanced values",
         MainKey("\"Flags\"=dword:00000000\n\"FlagsCap\"=dword:00000015\n"
                 "\"FixLeft\"=dword:00000003\n\"FixRoundX\"=dword:00000002\n"
                 "\"AdvTemplate\"=dword:00000001\n"),
         [](const AppSettings& s) {
             // None of the four stored values gets through; the same FlagsCap, FixLeft and
             // AdvTemplate are kept in the next row, where bit 15 is set.
             EXPECT_EQ(s.FlagsCap, 2u);
             EXPECT_EQ(s.FixLeft, 0);
             EXPECT_EQ(s.FixRoundX, 11);
             EXPECT_EQ(s.AdvTemplate, 3);
         }},
        {"Flags bit 15 set: stored advanced values kept",
         MainKey("\"Flags\"=dword:00008000\n\"FlagsCap\"=dword:00000015\n"
                 "\"FixLeft\"=dword:00000003\n\"FixDlgBottom\"=dword:fffffffe\n"
                 "\"AdvTemplate\"=dword:00000001\n"),
         [](const AppSettings& s) {
             EXPECT_EQ(s.FlagsCap, 0x15u);
             EXPECT_EQ(s.FixLeft, 3);
             // The word fffffffe is read as signed, so it gives -2. FixRoundX is not stored and
             // gets the loading default of 11, not the 13 that InitConstructionDefaults sets.
             EXPECT_EQ(s.FixDlgBottom, -2);
             EXPECT_EQ(s.FixRoundX, 11);
             EXPECT_EQ(s.AdvTemplate, 1);
         }},
        {"a string stored as a dword and a dword stored as a string count as missing",
         MainKey("\"StText\"=dword:00000001\n\"AutoName\"=hex:41\n\"Delay\"=\"100\"\n"),
         [](const AppSettings& s) {
             // The default text is taken from a fresh EffectSettings, so this row still holds if
             // that text changes. The string 100 is not converted for Delay, which keeps its 500.
             EXPECT_EQ(s.StText, EffectSettings().StText);
             EXPECT_EQ(s.AutoName, QStringLiteral("sshot-%NUM%"));
             EXPECT_EQ(s.Delay, 500u);
         }},
        {"AutoDir sets LastSaveDir", MainKey("\"AutoDir\"=\"/srv/shots\"\n"),
         [](const AppSettings& s) { EXPECT_EQ(s.LastSaveDir, QStringLiteral("/srv/shots")); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The rows share one home, so the file of the row before has to go; otherwise a row
        // without text would load it.
        QFile::remove(RegStore::DefaultPath());
        if (!c.file.isEmpty())
            Write(c.file);
        c.check(Load());
    }
}

// 1, 7 and ffffffff come back as 6, which is also the default, while 0, 2, 5 and 6 pass unchanged.
TEST_F(SettingsFile, DrawToolNeverRestoresCropOrText)
{
    const struct
    {
        const char* stored;
        DWORD loaded;
    } cases[] = {{"00000000", 0}, {"00000001", 6}, {"00000002", 2}, {"00000005", 5},
                 {"00000006", 6}, {"00000007", 6}, {"ffffffff", 6}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        Write(MainKey(QByteArray("\"DrawTool\"=dword:") + c.stored + "\n"));
        EXPECT_EQ(Load().objectDefaults.DrawTool, c.loaded);
    }
}

TEST_F(SettingsFile, DamagedFileKeepsWhatItCanRead)
{
    AppSettings s;
    InitConstructionDefaults(s, env);
    s.Flags = 0x00000001;
    s.Delay = 1234;
    RegStore store(RegStore::DefaultPath());
    ASSERT_TRUE(SaveSettings(s, store, env));
    const QByteArray full = ReadAll(RegStore::DefaultPath());
    // The prefix is 14 characters long, so 18 leaves four of the eight digits: 1234 is stored as
    // 000004d2 and the file ends in 0000. A reader that took the short number would give 0, not
    // the default 500.
    const qsizetype cut = full.indexOf("\"Delay\"=dword:") + 18;
    // A prefix that is not found gives -1 + 18 = 17, which stops the test here instead of cutting
    // the file near its start.
    ASSERT_GT(cut, 18);
    Write(full.left(cut));

    const AppSettings loaded = Load();
    EXPECT_EQ(loaded.Flags, 1u);
    EXPECT_EQ(loaded.Delay, 500u) << "the cut value must be missing, not short";
    EXPECT_EQ(loaded.tools.size(), 2) << "the lost Tools key gives the built-in tools";
}

// The values lie inside the ranges that loading clamps to, since a clamped value would differ
// after loading. When a setting is added, it needs a line here and a SAME line below, or this test
// does not notice that it is not saved.
TEST_F(SettingsFile, SaveWritesEveryFieldThatLoadReadsBack)
{
    AppSettings s;
    InitConstructionDefaults(s, env);
    // Bit 15 has to be set: without it the template would replace FlagsCap, the Fix values and
    // AdvTemplate on loading, and their comparisons would fail.
    s.Flags = 0x00008000 | 0x00100000;
    s.Delay = 1;
    s.TimerOsd = 2;
    s.Defaults = 0x80000003;
    s.StartMode = 4;
    s.BgColor = 0x112233;
    s.Effects = 0x3F;
    s.ShColor = 0x010203;
    s.OutColor = 0x040506;
    s.ShAngle = -45;
    s.ShDistance = 7;
    s.ShSize = 8;
    s.ShOpacity = 9;
    s.ReflPixels = 10;
    s.ReflPercent = 11;
    s.ReflOffset = 12;
    s.ReflOpacity = 13;
    s.Outline = 14;
    s.StFlags = 0x51;
    s.StOpacity = 15;
    s.StOffsetX = 16;
    s.StOffsetY = 17;
    // The quotes here, the line break in StText and the backslash in RunOnSave have to pass
    // through the escaping of the store.
    s.StFile = QStringLiteral("/w/\"mark\".png");
    s.StText = QStringLiteral("line1\nline2");
    s.StTextFont = QStringLiteral("DejaVu Sans");
    s.StTextSize = 18;
    s.StTextStyle = 3;
    s.StTextColor = 0x0A0B0C;
    s.ClrEffect = 0x12345678;
    s.AutoFormat = 5;
    s.AutoFlags = 0x01000050;
    s.AutoDir = QStringLiteral("/d");
    s.AutoName = QStringLiteral("n-%DATE%");
    s.RunOnSave = QStringLiteral("run \\ this");
    s.RcFlags = 0x60000002;
    s.RcPosX = -5;
    s.RcPosY = 6;
    s.RcSizeX = 100;
    s.RcSizeY = 50;
    s.CurModeHK = 0x41;
    s.FullScreenHK = 0x142;
    s.ApplicationHK = 0x243;
    s.WindowHK = 0x344;
    s.ObjectHK = 0x445;
    s.RegionHK = 0x546;
    s.FlagsCap = 0x13;
    s.Flags2 = 0x80000001;
    s.Notifications = 0;
    s.FixLeft = 1;
    s.FixTop = 2;
    s.FixRight = 3;
    s.FixBottom = 4;
    s.FixDlgLeft = 5;
    s.FixDlgTop = 6;
    s.FixDlgRight = 7;
    s.FixDlgBottom = 8;
    s.FixRoundX = 9;
    s.FixRoundY = 10;
    s.AdvTemplate = 1;
    s.SettPage = 3;
    // Stored as a position and a size, 800 by 600, from which loading works out the edges again.
    s.mainRect = Rect(-20, 30, 780, 630);
    s.PaneWidth = 222;
    s.objectDefaults = {0x00FF00, 4, 3};
    // The title is not one of the two that set a mark, and 0x01000055 has neither 0x40000000 nor
    // 0x20000000, so loading leaves the options as they are.
    s.tools = {CUSTOMTOOL_DATA{3, 0x01000055, 2, QStringLiteral("Mine"), QStringLiteral("/bin/x"),
                               QStringLiteral("-a %IMGPATH%"), QStringLiteral("/s"),
                               QStringLiteral("x-%NUM%")}};
    RegStore store(RegStore::DefaultPath());
    ASSERT_TRUE(SaveSettings(s, store, env));

    const AppSettings l = Load();
#define SAME(field) EXPECT_EQ(l.field, s.field) << #field
    SAME(Flags);
    SAME(Delay);
    SAME(TimerOsd);
    SAME(Defaults);
    SAME(StartMode);
    SAME(BgColor);
    SAME(Effects);
    SAME(ShColor);
    SAME(OutColor);
    SAME(ShAngle);
    SAME(ShDistance);
    SAME(ShSize);
    SAME(ShOpacity);
    SAME(ReflPixels);
    SAME(ReflPercent);
    SAME(ReflOffset);
    SAME(ReflOpacity);
    SAME(Outline);
    SAME(StFlags);
    SAME(StOpacity);
    SAME(StOffsetX);
    SAME(StOffsetY);
    SAME(StFile);
    SAME(StText);
    SAME(StTextFont);
    SAME(StTextSize);
    SAME(StTextStyle);
    SAME(StTextColor);
    SAME(ClrEffect);
    SAME(AutoFormat);
    SAME(AutoFlags);
    SAME(AutoDir);
    SAME(AutoName);
    SAME(RunOnSave);
    SAME(RcFlags);
    SAME(RcPosX);
    SAME(RcPosY);
    SAME(RcSizeX);
    SAME(RcSizeY);
    SAME(CurModeHK);
    SAME(FullScreenHK);
    SAME(ApplicationHK);
    SAME(WindowHK);
    SAME(ObjectHK);
    SAME(RegionHK);
    SAME(FlagsCap);
    SAME(Flags2);
    SAME(Notifications);
    SAME(FixLeft);
    SAME(FixTop);
    SAME(FixRight);
    SAME(FixBottom);
    SAME(FixDlgLeft);
    SAME(FixDlgTop);
    SAME(FixDlgRight);
    SAME(FixDlgBottom);
    SAME(FixRoundX);
    SAME(FixRoundY);
    SAME(AdvTemplate);
    SAME(SettPage);
    SAME(mainRect);
    SAME(PaneWidth);
    SAME(objectDefaults.ObjColor);
    SAME(objectDefaults.ObjSize);
    SAME(objectDefaults.DrawTool);
    SAME(tools);
#undef SAME
}

TEST_F(SettingsFile, SaveWritesStatusBitsAndTheDocumentedLines)
{
    AppSettings s;
    InitConstructionDefaults(s, env);
    // The status bit 0x40000000 goes into the file as it is; clearing it is left to loading.
    s.CurModeHK = 0x4000002C;
    // Width 110 - 10 = 100 and height 70 - 20 = 50, expected in the file as 00000064 and 00000032.
    s.mainRect = Rect(10, 20, 110, 70);
    RegStore store(RegStore::DefaultPath());
    ASSERT_TRUE(SaveSettings(s, store, env));
    const QByteArray text = ReadAll(RegStore::DefaultPath());
    // A leading line break ties a text to the start of a line, and the first entry also fixes that
    // the main key and Flags come first. The empty tool list is written as Count 0, which loads as
    // no tools, whereas a missing Count would bring the built-in ones back.
    for (const char* line :
         {"; Vellumo settings\n[Software\\Orlenwick\\Vellumo\\4.0]\n\"Flags\"=dword:026411c4\n",
          "\n\"CurModeHK\"=dword:4000002c\n", "\n\"MainPosX\"=dword:0000000a\n",
          "\n\"MainPosY\"=dword:00000014\n", "\n\"MainWidth\"=dword:00000064\n",
          "\n\"MainHeight\"=dword:00000032\n", "\n\"Notifications\"=dword:00000001\n",
          "\n\n[Software\\Orlenwick\\Vellumo\\4.0\\Tools]\n\"Count\"=dword:00000000\n"}) {
        SCOPED_TRACE(line);
        EXPECT_TRUE(text.contains(line)) << text.toStdString();
    }
}

TEST_F(SettingsFile, TwelveToolsAreSavedBackAsTen)
{
    Write(MainKey("") + ToolsKey(Tools(12, 12)));
    RegStore store(RegStore::DefaultPath());
    ASSERT_TRUE(store.Load());
    AppSettings s;
    LoadSettings(s, store, env);
    // Saving goes into the store that still holds all twelve tools, so this also has to remove the
    // values of tools 10 and 11; lowering Count alone would leave Title10 in the file.
    ASSERT_TRUE(SaveSettings(s, store, env));

    RegStore reread(RegStore::DefaultPath());
    ASSERT_TRUE(reread.Load());
    const QString tools = QString::fromUtf16(kToolsKey);
    EXPECT_EQ(reread.ReadDword(tools, QStringLiteral("Count")), 10u);
    EXPECT_TRUE(reread.ReadString(tools, QStringLiteral("Title9")));
    EXPECT_FALSE(reread.ReadString(tools, QStringLiteral("Title10")));
}

TEST_F(SettingsFile, UnknownValuesAndKeysSurviveASave)
{
    Write(MainKey("\"LastUpdate\"=hex:00,80,3e,d5,de,b1,9d,01\n\"FutureOption\"=\"x\"\n"
                  "\"Flags\"=dword:00000004\n") +
          "\n[Software\\Orlenwick\\Other]\n\"Keep\"=dword:00000009\n");
    RegStore store(RegStore::DefaultPath());
    ASSERT_TRUE(store.Load());
    AppSettings s;
    LoadSettings(s, store, env);
    // The store was loaded first and is the one written, so what LoadSettings does not use stays
    // in it. Saving through a store that had loaded nothing would write a file without these
    // values.
    ASSERT_TRUE(SaveSettings(s, store, env));

    RegStore reread(RegStore::DefaultPath());
    ASSERT_TRUE(reread.Load());
    const QString main = QString::fromUtf16(kSettingsKey);
    EXPECT_EQ(reread.ReadBinary(main, QStringLiteral("LastUpdate")),
              QByteArray::fromHex("00803ed5deb19d01"));
    EXPECT_EQ(reread.ReadString(main, QStringLiteral("FutureOption")), QStringLiteral("x"));
    EXPECT_EQ(
        reread.ReadDword(QStringLiteral("Software\\Orlenwick\\Other"), QStringLiteral("Keep")), 9u);
}

TEST_F(SettingsFile, LoadThenSaveWithoutChangeGivesTheSameBytes)
{
    AppSettings first;
    RegStore store(RegStore::DefaultPath());
    // Nothing has been loaded into this store, so the settings are defaults; one flag is then set,
    // so that the saved text is not that of plain defaults.
    LoadSettings(first, store, env);
    first.Flags |= FlagRunAtLogOn;
    ASSERT_TRUE(SaveSettings(first, store, env));
    const QByteArray saved = ReadAll(RegStore::DefaultPath());

    // The second round reads what the first one wrote, so a change that shows up after two saves
    // is caught too.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        RegStore again(RegStore::DefaultPath());
        ASSERT_TRUE(again.Load());
        AppSettings s;
        LoadSettings(s, again, env);
        ASSERT_TRUE(SaveSettings(s, again, env));
        EXPECT_EQ(ReadAll(RegStore::DefaultPath()).toStdString(), saved.toStdString());
    }
}

TEST_F(SettingsFile, RunAtLogOnFollowsFlagsBitZero)
{
    // The path holds spaces and the characters $, " and %, which the Exec line treats specially.
    // The $ first becomes \$ and then \\$, the quote likewise ends up as \\", and % becomes %%.
    env.programPath = QStringLiteral("/opt/my apps/vel$lumo \"2\"/100%/vellumo");
    AppSettings s;
    InitConstructionDefaults(s, env);
    RegStore store(RegStore::DefaultPath());

    s.Flags |= FlagRunAtLogOn;
    ASSERT_TRUE(SaveSettings(s, store, env));
    const QByteArray entry = ReadAll(env.autostartFile);
    EXPECT_TRUE(entry.startsWith("[Desktop Entry]\n")) << entry.toStdString();
    // Quoting: " ` $ \ take a backslash inside the quotes, % doubles, then every
    // backslash of the value is escaped once more.
    EXPECT_TRUE(entry.contains(
        "\nExec=\"/opt/my apps/vel\\\\$lumo \\\\\"2\\\\\"/100%%/vellumo\" /startup\n"))
        << entry.toStdString();

    // Clearing the bit must remove the entry; the save after it finds nothing to remove and still
    // succeeds.
    s.Flags &= ~FlagRunAtLogOn;
    ASSERT_TRUE(SaveSettings(s, store, env));
    EXPECT_FALSE(QFile::exists(env.autostartFile));
    ASSERT_TRUE(SaveSettings(s, store, env)) << "an absent entry is fine";
}

// These are the values before a file is read. Loading is what fills in StFile, adds the built-in
// tools, centres mainRect and changes the rounding from 13 to 11, while RcPosX and RcPosY are
// centred already.
TEST(SettingsDefaults, ConstructionDiffersFromLoadAsASecondInstanceSees)
{
    ScopedXdgHome home;
    const SettingsEnvironment env = TestEnvironment(home);
    AppSettings s;
    InitConstructionDefaults(s, env);
    EXPECT_TRUE(s.StFile.isEmpty());
    EXPECT_EQ(s.FixRoundX, 13);
    EXPECT_EQ(s.FixRoundY, 13);
    EXPECT_EQ(s.FlagsCap, 0u);
    EXPECT_EQ(s.AdvTemplate, 0);
    EXPECT_EQ(s.mainRect, Rect());
    EXPECT_EQ(s.RcPosX, 340);
    EXPECT_EQ(s.RcPosY, 280);
    EXPECT_TRUE(s.tools.isEmpty());
    EXPECT_EQ(s.AutoDir, env.picturesDir);
}

// Installed, the watermark is found in the shared data folder, and the built-in editing tool
// runs the editor found on the system.
TEST_F(SettingsFile, InstalledDataFolderAndEditorMakeTheDefaults)
{
    // No file is written, so Load gives defaults. With dataDir set, the watermark comes from that
    // folder instead of the one beside programPath.
    env.dataDir = QStringLiteral("/usr/share/vellumo");
    env.imageEditor = QStringLiteral("kolourpaint");
    const AppSettings s = Load();
    EXPECT_EQ(s.StFile, QStringLiteral("/usr/share/vellumo/Watermarks/Vellumo_new.png"));
    ASSERT_EQ(s.tools.size(), 2);
    EXPECT_EQ(s.tools[1].exePath, QStringLiteral("kolourpaint"));
}

// Numbers from the file reached the composition and the timers unchecked: 0x7fffffff
// overflowed the effect arithmetic, a Delay of 0x80000000 became a negative timer interval,
// ShSize 0x1000 asked for a 1.25 GB canvas. Every value is clamped as it is loaded.
TEST_F(SettingsFile, OutOfRangeNumbersAreClampedWhenLoaded)
{
    // Fields differ in how they read a word: 80000000 is negative for ShDistance and gives its
    // minimum 0, but a large unsigned number for Delay and gives 60000. A choice does not go to
    // the nearest limit: StartMode 4 is kept and 5 becomes 0, and ObjSize 99 becomes 2. In
    // ClrEffect the two upper bytes are limited one by one, ff and 96 each to 64, and the lower
    // half 0013 stays.
    const struct
    {
        const char* values; // stored in the main key, with Flags bit 15 (stored capture values)
        std::function<std::int64_t(const AppSettings&)> field;
        std::int64_t expected;
    } cases[] = {
        {"\"ShSize\"=dword:7fffffff", [](const AppSettings& s) { return s.ShSize; }, 100},
        {"\"ShSize\"=dword:00001000", [](const AppSettings& s) { return s.ShSize; }, 100},
        {"\"ShSize\"=dword:00000064", [](const AppSettings& s) { return s.ShSize; }, 100},
        {"\"ShDistance\"=dword:80000000", [](const AppSettings& s) { return s.ShDistance; }, 0},
        {"\"ShOpacity\"=dword:00000065", [](const AppSettings& s) { return s.ShOpacity; }, 100},
        {"\"ShAngle\"=dword:7fffffff", [](const AppSettings& s) { return s.ShAngle; }, 359},
        {"\"ShAngle\"=dword:fffffe99", [](const AppSettings& s) { return s.ShAngle; }, -359},
        {"\"Outline\"=dword:7fffffff", [](const AppSettings& s) { return s.Outline; }, 100},
        {"\"ReflPercent\"=dword:7fffffff", [](const AppSettings& s) { return s.ReflPercent; }, 100},
        {"\"ReflPixels\"=dword:7fffffff", [](const AppSettings& s) { return s.ReflPixels; }, 1000},
        {"\"ReflPixels\"=dword:000003e8", [](const AppSettings& s) { return s.ReflPixels; }, 1000},
        {"\"ReflOffset\"=dword:7fffffff", [](const AppSettings& s) { return s.ReflOffset; }, 100},
        {"\"ReflOffset\"=dword:ffffffff", [](const AppSettings& s) { return s.ReflOffset; }, 0},
        {"\"ReflOpacity\"=dword:000000c8", [](const AppSettings& s) { return s.ReflOpacity; }, 100},
        {"\"StOpacity\"=dword:80000000", [](const AppSettings& s) { return s.StOpacity; }, 0},
        {"\"StOffsetX\"=dword:7fffffff", [](const AppSettings& s) { return s.StOffsetX; }, 100},
        {"\"StTextSize\"=dword:7fffffff", [](const AppSettings& s) { return s.StTextSize; }, 1000},
        {"\"StTextSize\"=dword:00000000", [](const AppSettings& s) { return s.StTextSize; }, 1},
        {"\"Delay\"=dword:80000000", [](const AppSettings& s) { return s.Delay; }, 60000},
        {"\"Delay\"=dword:ffffffff", [](const AppSettings& s) { return s.Delay; }, 60000},
        {"\"Delay\"=dword:00000000", [](const AppSettings& s) { return s.Delay; }, 0},
        {"\"TimerOsd\"=dword:7fffffff", [](const AppSettings& s) { return s.TimerOsd; }, 100},
        {"\"TimerOsd\"=dword:ffffffff", [](const AppSettings& s) { return s.TimerOsd; }, 1},
        {"\"TimerOsd\"=dword:00000000", [](const AppSettings& s) { return s.TimerOsd; }, 1},
        {"\"StartMode\"=dword:00000005", [](const AppSettings& s) { return s.StartMode; }, 0},
        {"\"StartMode\"=dword:00000004", [](const AppSettings& s) { return s.StartMode; }, 4},
        {"\"AutoFormat\"=dword:00000009", [](const AppSettings& s) { return s.AutoFormat; }, 3},
        {"\"SettPage\"=dword:ffffffff", [](const AppSettings& s) { return s.SettPage; }, 0},
        {"\"AdvTemplate\"=dword:7fffffff", [](const AppSettings& s) { return s.AdvTemplate; }, -1},
        {"\"FixLeft\"=dword:7fffffff", [](const AppSettings& s) { return s.FixLeft; }, 100},
        {"\"FixDlgBottom\"=dword:80000000", [](const AppSettings& s) { return s.FixDlgBottom; },
         -100},
        {"\"FixRoundX\"=dword:7fffffff", [](const AppSettings& s) { return s.FixRoundX; }, 100},
        {"\"RcSizeX\"=dword:7fffffff\n\"RcSizeY\"=dword:80000000",
         [](const AppSettings& s) { return std::int64_t(s.RcSizeX) * s.RcSizeY; }, -32767 * 32767},
        {"\"RcSizeX\"=dword:80000000\n\"RcSizeY\"=dword:00000010",
         [](const AppSettings& s) { return s.RcPosX; }, (1000 + 32767) / 2},
        {"\"RcPosX\"=dword:80000000\n\"RcPosY\"=dword:7fffffff",
         [](const AppSettings& s) { return s.RcPosX + s.RcPosY; }, 0},
        {"\"MainWidth\"=dword:7fffffff\n\"MainHeight\"=dword:80000000",
         [](const AppSettings& s) {
             // Packs both sizes into one number; the height stays below 100000, so the two do not
             // run into each other. Here the negative height becomes 0, unlike RcSizeY, which may
             // be negative down to -32767.
             return std::int64_t(s.mainRect.width()) * 100000 + s.mainRect.height();
         },
         std::int64_t(32767) * 100000},
        {"\"MainWidth\"=dword:00000010\n\"MainHeight\"=dword:00000010\n"
         "\"MainPosX\"=dword:7fffffff\n\"MainPosY\"=dword:80000000",
         [](const AppSettings& s) { return s.mainRect.right + s.mainRect.top; },
         32767 + 16 - 32767},
        {"\"PaneWidth\"=dword:80000000", [](const AppSettings& s) { return s.PaneWidth; }, 0},
        {"\"ObjSize\"=dword:00000063",
         [](const AppSettings& s) { return s.objectDefaults.ObjSize; }, 2},
        {"\"ClrEffect\"=dword:ff960013", [](const AppSettings& s) { return s.ClrEffect; },
         0x64640013},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.values);
        // Bit 15 keeps the stored Fix values and AdvTemplate from being replaced by the template,
        // which would hide their limits.
        Write(MainKey(QByteArray("\"Flags\"=dword:00008000\n") + c.values + "\n"));
        EXPECT_EQ(c.field(Load()), c.expected);
    }
}

TEST_F(SettingsFile, ToolSaveFormatOutsideTheFormatsBecomesPng)
{
    Write(MainKey("") + ToolsKey(Tools(1, 1).replace("\"SaveFormat0\"=dword:00000002",
                                                     "\"SaveFormat0\"=dword:ffffffff")));
    const AppSettings s = Load();
    ASSERT_EQ(s.tools.size(), 1);
    EXPECT_EQ(s.tools[0].saveFormat, 3u);
}

// Values another instance sends arrive as raw 32-bit words.
TEST(SettingsClamp, ValuesFromOutsideAreBroughtIntoTheirRange)
{
    const struct
    {
        const char* name;
        // 64 bits hold both readings of a word, 0xffffffff and -1, and let a value wider than 32
        // bits be passed, such as 0x100000000, which comes back as 0xffffffff.
        std::int64_t value;
        std::int64_t expected;
    } cases[] = {
        {"RcSizeX", 0x7fffffff, 32767},
        {"RcSizeY", -0x80000000LL, -32767},
        {"RcPosX", 1 << 20, 32767},
        {"RcPosY", -5, -5},
        {"ShSize", 0x1000, 100},
        {"StartMode", -1, 0},
        {"LastUpdate", 0x1'0000'0000LL, 0xffffffffLL}, // no range: only cut to 32 bits
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ClampedSetting(QString::fromLatin1(c.name), c.value), c.expected);
    }
}

// The tools' key is rewritten on every save; what this version does not know in it (a
// comment, a value of a later version) stays, and a removed tool's values go.
TEST_F(SettingsFile, SavingToolsKeepsUnknownLinesOfTheirKey)
{
    Write(MainKey("\"Flags\"=dword:00000001\n") +
          ToolsKey("; my tools\n\"Count\"=dword:00000002\n" + Tool(0, "One") + Tool(1, "Two") +
                   "\"Future0\"=qword:0000000000000001\n"));
    AppSettings s = Load();
    ASSERT_EQ(s.tools.size(), 2);
    s.tools.removeLast();
    // The Load above used a store of its own, which is gone. This one has to load the file before
    // saving, or the comment and Future0 would not be there to keep.
    RegStore store(RegStore::DefaultPath());
    ASSERT_TRUE(store.Load());
    ASSERT_TRUE(SaveSettings(s, store, env));

    QFile f(RegStore::DefaultPath());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray text = f.readAll();
    EXPECT_TRUE(text.contains("; my tools\n"));
    // Future0 ends in the index of a tool yet is none of the tool's values, so it stays, while the
    // names with index 1 go.
    EXPECT_TRUE(text.contains("\"Future0\"=qword:0000000000000001\n"));
    EXPECT_TRUE(text.contains("\"Title0\"=\"One\""));
    EXPECT_FALSE(text.contains("Title1")) << "the removed tool's values go";
    EXPECT_EQ(Load().tools.size(), 1);
}
