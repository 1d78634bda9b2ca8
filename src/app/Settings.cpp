/*
 * Moves the application settings between an AppSettings object and a RegStore, and holds values
 * that have a listed range inside it. One table pairs value names with members and drives both
 * loading and saving; a second gives the ranges, looked up by name while reading and walked by
 * member afterwards. Loading starts from defaults built for the environment, reads the plain
 * fields, then settles values that depend on one another, clamps the result and lays the capture
 * template over it last. Saving updates the autostart entry, writes the values into the store and
 * then has the store write its file. The caller fills the store with Load beforehand; saving into
 * that same store lets lines unknown here survive.
 */
#include "app/Settings.h"

#include "app/AutostartEntry.h"
#include "app/RegStore.h"
#include "app/SettingsEnvironment.h"

#include <algorithm>
#include <limits>
#include <optional>
#include <variant>

namespace {

// Built during static initialisation, so static initialisers in other source files cannot rely on
// these two keys being ready.
const QString kMain = QString::fromUtf16(kSettingsKey);
const QString kTools = QString::fromUtf16(kToolsKey);

using FieldRef = std::variant<DWORD AppSettings::*, int AppSettings::*, QString AppSettings::*>;

// Ties a value name under kMain to a member. The variant alternative in field also decides the
// stored type: DWORD and int go out as a dword, QString as a string.
struct StoredField
{
    // Also the key by which ReadInt finds the range in kRanges. Renaming it here alone orphans the
    // value already stored and drops that early clamp.
    const char* name;
    FieldRef field;
};

// A pointer to an inherited member has the type of the base that declares it, which FieldRef does
// not accept. Deducing Base and casting to AppSettings lets the tables list own and inherited
// members alike.
template <typename T, typename Base> FieldRef Ref(T Base::*member)
{
    return static_cast<T AppSettings::*>(member);
}

// The plain fields in the order in which they are saved. The window rectangle and the
// drawing-object defaults follow them.
const StoredField kFields[] = {
    {"Flags", Ref(&AppSettings::Flags)},
    {"Delay", Ref(&AppSettings::Delay)},
    {"TimerOsd", Ref(&AppSettings::TimerOsd)},
    {"Defaults", Ref(&AppSettings::Defaults)},
    {"StartMode", Ref(&AppSettings::StartMode)},
    {"Effects", Ref(&AppSettings::Effects)},
    {"BgColor", Ref(&AppSettings::BgColor)},
    {"ShColor", Ref(&AppSettings::ShColor)},
    {"OutColor", Ref(&AppSettings::OutColor)},
    {"ShAngle", Ref(&AppSettings::ShAngle)},
    {"ShDistance", Ref(&AppSettings::ShDistance)},
    {"ShSize", Ref(&AppSettings::ShSize)},
    {"ShOpacity", Ref(&AppSettings::ShOpacity)},
    {"ReflPixels", Ref(&AppSettings::ReflPixels)},
    {"ReflPercent", Ref(&AppSettings::ReflPercent)},
    {"ReflOffset", Ref(&AppSettings::ReflOffset)},
    {"ReflOpacity", Ref(&AppSettings::ReflOpacity)},
    {"Outline", Ref(&AppSettings::Outline)},
    {"StFlags", Ref(&AppSettings::StFlags)},
    {"StOpacity", Ref(&AppSettings::StOpacity)},
    {"StOffsetX", Ref(&AppSettings::StOffsetX)},
    {"StOffsetY", Ref(&AppSettings::StOffsetY)},
    {"StFile", Ref(&AppSettings::StFile)},
    {"StText", Ref(&AppSettings::StText)},
    {"StTextFont", Ref(&AppSettings::StTextFont)},
    {"StTextSize", Ref(&AppSettings::StTextSize)},
    {"StTextStyle", Ref(&AppSettings::StTextStyle)},
    {"StTextColor", Ref(&AppSettings::StTextColor)},
    {"ClrEffect", Ref(&AppSettings::ClrEffect)},
    {"AutoFormat", Ref(&AppSettings::AutoFormat)},
    {"AutoFlags", Ref(&AppSettings::AutoFlags)},
    {"AutoDir", Ref(&AppSettings::AutoDir)},
    {"AutoName", Ref(&AppSettings::AutoName)},
    {"RunOnSave", Ref(&AppSettings::RunOnSave)},
    {"RcFlags", Ref(&AppSettings::RcFlags)},
    {"RcPosX", Ref(&AppSettings::RcPosX)},
    {"RcPosY", Ref(&AppSettings::RcPosY)},
    {"RcSizeX", Ref(&AppSettings::RcSizeX)},
    {"RcSizeY", Ref(&AppSettings::RcSizeY)},
    {"CurModeHK", Ref(&AppSettings::CurModeHK)},
    {"FullScreenHK", Ref(&AppSettings::FullScreenHK)},
    {"ApplicationHK", Ref(&AppSettings::ApplicationHK)},
    {"WindowHK", Ref(&AppSettings::WindowHK)},
    {"ObjectHK", Ref(&AppSettings::ObjectHK)},
    {"RegionHK", Ref(&AppSettings::RegionHK)},
    {"FlagsCap", Ref(&AppSettings::FlagsCap)},
    {"Flags2", Ref(&AppSettings::Flags2)},
    {"Notifications", Ref(&AppSettings::Notifications)},
    {"FixLeft", Ref(&AppSettings::FixLeft)},
    {"FixTop", Ref(&AppSettings::FixTop)},
    {"FixRight", Ref(&AppSettings::FixRight)},
    {"FixBottom", Ref(&AppSettings::FixBottom)},
    {"FixDlgLeft", Ref(&AppSettings::FixDlgLeft)},
    {"FixDlgTop", Ref(&AppSettings::FixDlgTop)},
    {"FixDlgRight", Ref(&AppSettings::FixDlgRight)},
    {"FixDlgBottom", Ref(&AppSettings::FixDlgBottom)},
    {"FixRoundX", Ref(&AppSettings::FixRoundX)},
    {"FixRoundY", Ref(&AppSettings::FixRoundY)},
    {"AdvTemplate", Ref(&AppSettings::AdvTemplate)},
    {"SettPage", Ref(&AppSettings::SettPage)},
};

// Coordinates and sizes of windows and regions: the largest the window system handles.
constexpr std::int64_t kMaxCoordinate = 32767;

// A range used in two ways: ClampedSetting finds it by name, ClampSettings goes through the
// members. A value without a member of its own is reached by name only.
struct FieldRange
{
    const char* name;
    FieldRef field; // null: a value held elsewhere than in a field of its own
    // Both bounds are inclusive, and lo must not exceed hi, as std::clamp requires. They are 64
    // bits wide so that a DWORD above the int maximum is compared as the large number it is, not
    // as a negative one.
    std::int64_t lo;
    std::int64_t hi;
    std::optional<int> outside; // a choice: the value outside the range, else clamped
};

// Typed as an int member so that it converts to FieldRef. The variant then does hold the int
// alternative, with a null pointer inside, so finding the alternative is not enough: the pointer
// must be tested too before use.
int AppSettings::*const kNoField = nullptr;

// A name must be spelled exactly as the readers pass it, since the lookup is case-sensitive. A
// plain field missing from this table is loaded without any narrowing.
const FieldRange kRanges[] = {
    // No page sets the wait; a minute keeps the timer interval positive.
    {"Delay", Ref(&AppSettings::Delay), 0, 60000, {}},
    {"TimerOsd", Ref(&AppSettings::TimerOsd), 1, 100, {}},
    {"StartMode", Ref(&AppSettings::StartMode), 0, 4, 0}, // the five capture modes
    {"ShAngle", Ref(&AppSettings::ShAngle), -359, 359, {}},
    {"ShDistance", Ref(&AppSettings::ShDistance), 0, 100, {}},
    {"ShSize", Ref(&AppSettings::ShSize), 0, 100, {}},
    {"ShOpacity", Ref(&AppSettings::ShOpacity), 0, 100, {}},
    {"ReflPixels", Ref(&AppSettings::ReflPixels), 0, 1000, {}},
    {"ReflPercent", Ref(&AppSettings::ReflPercent), 0, 100, {}},
    {"ReflOffset", Ref(&AppSettings::ReflOffset), 0, 100, {}},
    {"ReflOpacity", Ref(&AppSettings::ReflOpacity), 0, 100, {}},
    {"Outline", Ref(&AppSettings::Outline), 0, 100, {}},
    {"StOpacity", Ref(&AppSettings::StOpacity), 0, 100, {}},
    {"StOffsetX", Ref(&AppSettings::StOffsetX), 0, 100, {}},
    {"StOffsetY", Ref(&AppSettings::StOffsetY), 0, 100, {}},
    // Points; the font dialog offers far less, the bound keeps the pixel size small.
    {"StTextSize", Ref(&AppSettings::StTextSize), 1, 1000, {}},
    {"AutoFormat", Ref(&AppSettings::AutoFormat), 1, 5, 3},
    {"RcPosX", Ref(&AppSettings::RcPosX), -kMaxCoordinate, kMaxCoordinate, {}},
    {"RcPosY", Ref(&AppSettings::RcPosY), -kMaxCoordinate, kMaxCoordinate, {}},
    {"RcSizeX", Ref(&AppSettings::RcSizeX), -kMaxCoordinate, kMaxCoordinate, {}},
    {"RcSizeY", Ref(&AppSettings::RcSizeY), -kMaxCoordinate, kMaxCoordinate, {}},
    {"FixLeft", Ref(&AppSettings::FixLeft), -100, 100, {}},
    {"FixTop", Ref(&AppSettings::FixTop), -100, 100, {}},
    {"FixRight", Ref(&AppSettings::FixRight), -100, 100, {}},
    {"FixBottom", Ref(&AppSettings::FixBottom), -100, 100, {}},
    {"FixDlgLeft", Ref(&AppSettings::FixDlgLeft), -100, 100, {}},
    {"FixDlgTop", Ref(&AppSettings::FixDlgTop), -100, 100, {}},
    {"FixDlgRight", Ref(&AppSettings::FixDlgRight), -100, 100, {}},
    {"FixDlgBottom", Ref(&AppSettings::FixDlgBottom), -100, 100, {}},
    {"FixRoundX", Ref(&AppSettings::FixRoundX), -100, 100, {}},
    {"FixRoundY", Ref(&AppSettings::FixRoundY), -100, 100, {}},
    // -1: values of no template.
    {"AdvTemplate", Ref(&AppSettings::AdvTemplate), -1, 3, -1},
    {"SettPage", Ref(&AppSettings::SettPage), 0, 9, 0},
    {"PaneWidth", Ref(&AppSettings::PaneWidth), 0, kMaxCoordinate, {}},
    {"MainPosX", kNoField, -kMaxCoordinate, kMaxCoordinate, {}},
    {"MainPosY", kNoField, -kMaxCoordinate, kMaxCoordinate, {}},
    {"MainWidth", kNoField, 0, kMaxCoordinate, {}},
    {"MainHeight", kNoField, 0, kMaxCoordinate, {}},
    {"ObjSize", kNoField, 0, 4, 2},
    {"SaveFormat", kNoField, 1, 5, 3},
};

// Linear search that gives null for a name without a range. Unlike names in the store, case
// matters here: "delay" does not find "Delay".
const FieldRange* RangeOf(QStringView name)
{
    for (const FieldRange& r : kRanges) {
        if (name == QLatin1String(r.name))
            return &r;
    }
    return nullptr;
}

// Either pulls a value to the nearest bound or, for a choice, replaces it. A Delay of 70000
// becomes 60000, while an AutoFormat of 9 becomes 3, not 5, because the nearest choice would mean
// no more than any other.
std::int64_t Clamped(const FieldRange& r, std::int64_t value)
{
    if (value >= r.lo && value <= r.hi)
        return value;
    if (r.outside)
        return *r.outside;
    return std::clamp(value, r.lo, r.hi);
}

// The cast back loses nothing: the listed bounds fit in an int, and a name without a range returns
// the int it was given.
int ClampedInt(const char* name, int value)
{
    return static_cast<int>(ClampedSetting(QString::fromLatin1(name), value));
}

// Bytes 2 and 3 of the colorize word are the darken and lighten percentages.
DWORD ClampedColorize(DWORD word)
{
    // Works on one byte at a time and leaves the low 16 bits alone. With 0xC8FF1234, byte 2 (255)
    // and byte 3 (200) both drop to 100, which gives 0x64641234.
    for (const int shift : {16, 24}) {
        if (((word >> shift) & 0xFF) > 100)
            word = (word & ~(0xFFu << shift)) | (100u << shift);
    }
    return word;
}

// Ints are clamped as they are read, before any arithmetic uses them.
std::optional<int> ReadInt(const RegStore& store, const QString& key, const QString& name)
{
    // The dword is taken as a signed 32-bit number before the range is applied, so a stored
    // FixLeft of 0xFFFFFFF6 is read as -10 and kept. Without the inner cast it would count as
    // 4294967286 and end up at 100.
    if (const auto v = store.ReadDword(key, name))
        return static_cast<int>(ClampedSetting(name, static_cast<int>(*v)));
    // Missing stays distinct from zero, so the callers can fall back to a default or reject half
    // of a pair.
    return std::nullopt;
}

DWORD AppSettings::*const kHotKeys[] = {
    &AppSettings::CurModeHK, &AppSettings::FullScreenHK, &AppSettings::ApplicationHK,
    &AppSettings::WindowHK,  &AppSettings::ObjectHK,     &AppSettings::RegionHK,
};

QString Name(const char* name)
{
    return QString::fromLatin1(name);
}

// Builds the names of the numbered tool values: "Title" and 0 give "Title0". Numbers start at 0
// and are not padded; reading, writing and deleting tools all depend on this same form.
QString Indexed(const char* name, qsizetype i)
{
    return QString::fromLatin1(name) + QString::number(i);
}

// Stores the two's complement pattern, so -5 is written as 0xFFFFFFFB; the cast to int in ReadInt
// turns it back.
void WriteInt(RegStore& store, const QString& key, const QString& name, int value)
{
    store.WriteDword(key, name, static_cast<DWORD>(value));
}

// Load-time defaults differ from the construction ones in a few fields.
AppSettings LoadDefaults(const SettingsEnvironment& env)
{
    AppSettings d;
    // The slash is kept in the cut: "/opt/app/run" gives "/opt/app/". Without a slash the index is
    // -1, left(0) is empty and the path becomes relative. A dataDir from the environment gets its
    // slash added instead.
    const qsizetype slash = env.programPath.lastIndexOf(QLatin1Char('/'));
    const QString dataDir =
        env.dataDir.isEmpty() ? env.programPath.left(slash + 1) : env.dataDir + QLatin1Char('/');
    d.StFile = dataDir + QStringLiteral("Watermarks/Vellumo_new.png");
    d.AutoDir = env.picturesDir;
    // These two count only when FlagUseStoredAdvanced is set and the store lacks the values;
    // otherwise ApplyCaptureTemplate overwrites them at the end of the load.
    d.FixRoundX = 11;
    d.FixRoundY = 11;
    return d;
}

// A tool is taken whole or not at all: a single value that is missing or of the wrong type gives
// nullopt. An empty string that is present is accepted, as the built-in desktop tool needs for its
// program and parameters.
std::optional<CUSTOMTOOL_DATA> ReadTool(const RegStore& store, qsizetype i)
{
    CUSTOMTOOL_DATA t;
    const auto title = store.ReadString(kTools, Indexed("Title", i));
    const auto exePath = store.ReadString(kTools, Indexed("ExePath", i));
    const auto param = store.ReadString(kTools, Indexed("Param", i));
    const auto saveDir = store.ReadString(kTools, Indexed("SaveDir", i));
    const auto saveName = store.ReadString(kTools, Indexed("SaveName", i));
    const auto saveFormat = store.ReadDword(kTools, Indexed("SaveFormat", i));
    const auto saveAlpha = store.ReadDword(kTools, Indexed("SaveAlpha", i));
    const auto flags = store.ReadDword(kTools, Indexed("Flags", i));
    if (!title || !exePath || !param || !saveDir || !saveName || !saveFormat || !saveAlpha ||
        !flags)
        return std::nullopt;
    // Positional initialisation, so the order must follow the members of CUSTOMTOOL_DATA. The
    // stored SaveAlpha ends up in saveOptions and Param in parameters; SaveSettings uses the same
    // pairing.
    return CUSTOMTOOL_DATA{*flags,   *saveAlpha, *saveFormat, *title,
                           *exePath, *param,     *saveDir,    *saveName};
}

QList<CUSTOMTOOL_DATA> ReadTools(const RegStore& store, const SettingsEnvironment& env)
{
    // Without the main key the store counts as never saved, and a Count under the tools key is
    // ignored. A Count of 0 is a valid answer: it gives an empty list, so a user who removed every
    // tool does not get the built-in ones back.
    const std::optional<DWORD> count =
        store.HasKey(kMain) ? store.ReadDword(kTools, QStringLiteral("Count")) : std::nullopt;
    if (!count)
        return DefaultCustomTools(env);
    QList<CUSTOMTOOL_DATA> tools;
    // The bound keeps a damaged Count from driving a huge loop.
    const DWORD n = std::min<DWORD>(*count, kMaxLoadedTools);
    for (DWORD i = 0; i < n; ++i) {
        const auto tool = ReadTool(store, i);
        // Loading ends at the first incomplete tool, so those after it are left out as well. If
        // tool 2 of five lacks its Title, tools 0 and 1 remain.
        if (!tool)
            break;
        tools.append(*tool);
    }
    return tools;
}

// Recognises the built-in tools by their exact title. Both marks are cleared first, because
// saveOptions is stored with them and a tool renamed since would otherwise keep a mark that no
// longer fits.
void MarkBuiltInTools(QList<CUSTOMTOOL_DATA>& tools)
{
    for (CUSTOMTOOL_DATA& t : tools) {
        t.saveOptions &= ~(ToolMarkEditInPaint | ToolMarkSaveToDesktop);
        if (t.title == QString::fromUtf16(kSaveToDesktopTitle))
            t.saveOptions |= ToolMarkSaveToDesktop;
        else if (t.title == QString::fromUtf16(kEditInPaintTitle))
            t.saveOptions |= ToolMarkEditInPaint;
    }
}

// Centred, truncating toward zero as the platform's integer division does.
int Centred(int screen, int size)
{
    // A size larger than the screen gives a negative position: 5 and 10 give -2, not -3.
    return (screen - size) / 2;
}

} // namespace

// The row number is the value of AdvTemplate, whose range in kRanges ends at 3. Adding or moving a
// row means adapting that range and what templateIndex() returns.
const std::array<CaptureTemplate, 4> kCaptureTemplates = {{
    {"Windows XP", 0, {0, 0, 0, 0, 0, 0, 0, 0}, 13, 13},
    {"Windows Vista", 0, {0, 0, 0, 0, 0, 0, 0, 0}, 8, 9},
    {"Windows 7", 0, {0, 0, 0, 0, 0, 0, 0, 0}, 11, 11},
    {"Windows 8", 2, {0, 0, 0, 0, 0, 0, 0, 0}, 11, 11},
}};

void InitConstructionDefaults(AppSettings& s, const SettingsEnvironment& env)
{
    // The reset must come first: it drops whatever s held, platform and tools included, and
    // supplies the region size from which the position is centred below.
    s = AppSettings();
    s.AutoDir = env.picturesDir;
    s.RcPosX = Centred(env.screenSize.width(), s.RcSizeX);
    s.RcPosY = Centred(env.screenSize.height(), s.RcSizeY);
}

// The titles come from the same constants that MarkBuiltInTools compares. The marks are not set
// here, so a caller has to run that function on the list, as LoadSettings does.
QList<CUSTOMTOOL_DATA> DefaultCustomTools(const SettingsEnvironment& env)
{
    const QString name = QStringLiteral("sshot-%NUM%");
    return {
        CUSTOMTOOL_DATA{2, 0x55, 3, QString::fromUtf16(kSaveToDesktopTitle), QString(), QString(),
                        env.desktopDir, name},
        // An installed image editor stands in for the paint program; without one the
        // desktop's default program for the picture opens it.
        CUSTOMTOOL_DATA{1, 0x55, 3, QString::fromUtf16(kEditInPaintTitle),
                        env.imageEditor.isEmpty() ? QStringLiteral("xdg-open") : env.imageEditor,
                        QStringLiteral("%IMGPATH%"), env.picturesDir, name},
    };
}

// Overwrites the members it knows and leaves others, such as platform, as the caller set them.
// Missing values or values of the wrong type fall back to defaults, so an empty store gives a
// complete set of settings.
void LoadSettings(AppSettings& s, const RegStore& store, const SettingsEnvironment& env)
{
    const AppSettings d = LoadDefaults(env);
    // The three branches cover the alternatives of FieldRef. Only the int branch clamps while
    // reading; DWORD members with a range wait for ClampSettings.
    for (const StoredField& f : kFields) {
        const QString name = Name(f.name);
        if (const auto* dw = std::get_if<DWORD AppSettings::*>(&f.field))
            s.*(*dw) = store.ReadDword(kMain, name).value_or(d.*(*dw));
        else if (const auto* i = std::get_if<int AppSettings::*>(&f.field))
            s.*(*i) = ReadInt(store, kMain, name).value_or(d.*(*i));
        else if (const auto* str = std::get_if<QString AppSettings::*>(&f.field))
            s.*(*str) = store.ReadString(kMain, name).value_or(d.*(*str));
    }
    s.LastSaveDir = s.AutoDir;

    // Replaces what the loop above read for the region: width and height count only as a pair, so
    // a lone stored value is not mixed with a default. The position follows the same rule and is
    // centred using the size just settled, hence size before position.
    const auto sizeX = ReadInt(store, kMain, QStringLiteral("RcSizeX"));
    const auto sizeY = ReadInt(store, kMain, QStringLiteral("RcSizeY"));
    s.RcSizeX = sizeX && sizeY ? *sizeX : d.RcSizeX;
    s.RcSizeY = sizeX && sizeY ? *sizeY : d.RcSizeY;
    const auto posX = ReadInt(store, kMain, QStringLiteral("RcPosX"));
    const auto posY = ReadInt(store, kMain, QStringLiteral("RcPosY"));
    s.RcPosX = posX && posY ? *posX : Centred(env.screenSize.width(), s.RcSizeX);
    s.RcPosY = posX && posY ? *posY : Centred(env.screenSize.height(), s.RcSizeY);

    // Registration status from the last run means nothing now.
    for (DWORD AppSettings::*hk : kHotKeys)
        s.*hk &= 0xFFFFu;

    const auto width = ReadInt(store, kMain, QStringLiteral("MainWidth"));
    const auto height = ReadInt(store, kMain, QStringLiteral("MainHeight"));
    // With only one of width and height stored, the rectangle stays default-constructed.
    Rect r;
    if (width && height)
        r = Rect(0, 0, *width, *height);
    const auto mainX = ReadInt(store, kMain, QStringLiteral("MainPosX"));
    const auto mainY = ReadInt(store, kMain, QStringLiteral("MainPosY"));
    // Centring needs the size, so that is read first. A 1000 by 600 window on a 1920 by 1080
    // screen goes to 460, 240; a stored X without a stored Y is ignored.
    const int left = mainX && mainY ? *mainX : Centred(env.screenSize.width(), r.width());
    const int top = mainX && mainY ? *mainY : Centred(env.screenSize.height(), r.height());
    // Moving a rectangle that starts at 0, 0 sets its corner and keeps its size.
    s.mainRect = r.translated(left, top);
    s.PaneWidth = ReadInt(store, kMain, QStringLiteral("PaneWidth")).value_or(d.PaneWidth);

    ObjectDefaultValues& o = s.objectDefaults;
    o.ObjColor =
        store.ReadDword(kMain, QStringLiteral("ObjColor")).value_or(d.objectDefaults.ObjColor);
    // Taken as stored; a size above 4 becomes 2 in ClampSettings.
    o.ObjSize =
        store.ReadDword(kMain, QStringLiteral("ObjSize")).value_or(d.objectDefaults.ObjSize);
    // The check below lets 0 and 2 to 6 through and turns 1 and anything above 6 into 6.
    o.DrawTool =
        store.ReadDword(kMain, QStringLiteral("DrawTool")).value_or(d.objectDefaults.DrawTool);
    // The crop and text tools are never restored.
    if (o.DrawTool > 6 || o.DrawTool == 1)
        o.DrawTool = 6;

    s.tools = ReadTools(store, env);
    MarkBuiltInTools(s.tools);

    // Clamping comes before the template, so the template's own values have the last word on the
    // margins and corner sizes.
    ClampSettings(s);
    ApplyCaptureTemplate(s);
}

std::int64_t ClampedSetting(QStringView name, std::int64_t value)
{
    // A name without a range is held only to what a signed or an unsigned 32-bit value can carry,
    // so the caller can still cast the result to either: -1 and 3000000000 both pass unchanged.
    if (const FieldRange* r = RangeOf(name))
        return Clamped(*r, value);
    return std::clamp<std::int64_t>(value, std::numeric_limits<std::int32_t>::min(),
                                    std::numeric_limits<std::uint32_t>::max());
}

void ClampSettings(AppSettings& s)
{
    // Rows made with kNoField are skipped by the second test in each condition; using a null
    // member pointer would be undefined. Those values are handled by name below.
    for (const FieldRange& r : kRanges) {
        if (const auto* dw = std::get_if<DWORD AppSettings::*>(&r.field); dw && *dw)
            s.*(*dw) = static_cast<DWORD>(Clamped(r, s.*(*dw)));
        else if (const auto* i = std::get_if<int AppSettings::*>(&r.field); i && *i)
            s.*(*i) = static_cast<int>(Clamped(r, s.*(*i)));
    }
    // The corner is clamped on its own, while the size is taken from the original edges, so moving
    // the corner does not change the size. Left -40000 and right 40000 give left -32767 and width
    // 32767, so right becomes 0. Edges in the wrong order give a size of 0.
    const int left = ClampedInt("MainPosX", s.mainRect.left);
    const int top = ClampedInt("MainPosY", s.mainRect.top);
    // The width as a 64-bit difference: right - left may not fit in an int.
    const auto width =
        ClampedSetting(u"MainWidth", std::int64_t(s.mainRect.right) - s.mainRect.left);
    const auto height =
        ClampedSetting(u"MainHeight", std::int64_t(s.mainRect.bottom) - s.mainRect.top);
    // The sums cannot overflow: neither part exceeds 32767.
    s.mainRect = Rect(left, top, left + int(width), top + int(height));
    s.objectDefaults.ObjSize =
        static_cast<DWORD>(ClampedSetting(u"ObjSize", s.objectDefaults.ObjSize));
    s.ClrEffect = ClampedColorize(s.ClrEffect);
    // A format outside 1 to 5 becomes 3, so a tool with a damaged format stays in the list.
    for (CUSTOMTOOL_DATA& t : s.tools)
        t.saveFormat = static_cast<DWORD>(ClampedSetting(u"SaveFormat", t.saveFormat));
}

// Writes the members as they stand, since ranges are enforced on loading. The store is changed
// before the file is written, so if Save fails it still holds the new values and saving can be
// tried again.
bool SaveSettings(const AppSettings& s, RegStore& store, const SettingsEnvironment& env)
{
    // A missing or unwritable autostart folder must not cost the settings.
    UpdateAutostartEntry((s.Flags & FlagRunAtLogOn) != 0, env.programPath, env.autostartFile);

    // Mirrors the loop in LoadSettings; a member added to kFields is thereby both saved and
    // loaded.
    for (const StoredField& f : kFields) {
        const QString name = Name(f.name);
        if (const auto* dw = std::get_if<DWORD AppSettings::*>(&f.field))
            store.WriteDword(kMain, name, s.*(*dw));
        else if (const auto* i = std::get_if<int AppSettings::*>(&f.field))
            WriteInt(store, kMain, name, s.*(*i));
        else if (const auto* str = std::get_if<QString AppSettings::*>(&f.field))
            store.WriteString(kMain, name, s.*(*str));
    }
    // The window is stored as corner and size, not as four edges, matching the way LoadSettings
    // rebuilds it.
    WriteInt(store, kMain, QStringLiteral("MainPosX"), s.mainRect.left);
    WriteInt(store, kMain, QStringLiteral("MainPosY"), s.mainRect.top);
    WriteInt(store, kMain, QStringLiteral("MainWidth"), s.mainRect.width());
    WriteInt(store, kMain, QStringLiteral("MainHeight"), s.mainRect.height());
    WriteInt(store, kMain, QStringLiteral("PaneWidth"), s.PaneWidth);
    store.WriteDword(kMain, QStringLiteral("ObjColor"), s.objectDefaults.ObjColor);
    store.WriteDword(kMain, QStringLiteral("ObjSize"), s.objectDefaults.ObjSize);
    store.WriteDword(kMain, QStringLiteral("DrawTool"), s.objectDefaults.DrawTool);

    // Only the tools' own values are rewritten: lines of the key this version does not know
    // stay as they were. Values of tools that no longer exist go.
    const DWORD stored =
        std::min<DWORD>(store.ReadDword(kTools, QStringLiteral("Count")).value_or(0), 1000);
    // With 40 tools stored and 3 left, numbers 3 to 39 are cleared at the least. Going on to
    // kMaxLoadedTools also catches leftovers when the stored Count is missing or too small.
    for (qsizetype i = s.tools.size(); i < std::max<qsizetype>(stored, kMaxLoadedTools); ++i)
        for (const char* name : {"Title", "ExePath", "Param", "SaveDir", "SaveName", "SaveFormat",
                                 "SaveAlpha", "Flags"})
            store.DeleteValue(kTools, Indexed(name, i));
    store.CreateKey(kTools);
    store.WriteDword(kTools, QStringLiteral("Count"), static_cast<DWORD>(s.tools.size()));
    for (qsizetype i = 0; i < s.tools.size(); ++i) {
        const CUSTOMTOOL_DATA& t = s.tools[i];
        store.WriteString(kTools, Indexed("Title", i), t.title);
        store.WriteString(kTools, Indexed("ExePath", i), t.exePath);
        store.WriteString(kTools, Indexed("Param", i), t.parameters);
        store.WriteString(kTools, Indexed("SaveDir", i), t.saveDir);
        store.WriteString(kTools, Indexed("SaveName", i), t.saveName);
        store.WriteDword(kTools, Indexed("SaveFormat", i), t.saveFormat);
        store.WriteDword(kTools, Indexed("SaveAlpha", i), t.saveOptions);
        store.WriteDword(kTools, Indexed("Flags", i), t.flags);
    }
    return store.Save();
}

void ApplyCaptureTemplate(AppSettings& s)
{
    // With this flag the loaded margins, corner sizes and FlagsCap stay in force. Otherwise they
    // are replaced here, and a later save writes the template's values over the stored ones.
    if (s.Flags & FlagUseStoredAdvanced)
        return;
    s.AdvTemplate = s.platform.templateIndex();
    // templateIndex() has to give 0 to 3; the -1 that AdvTemplate may also hold stands for no row
    // and must not get here.
    const CaptureTemplate& t = kCaptureTemplates[static_cast<size_t>(s.AdvTemplate)];
    s.FlagsCap = t.flagsCap;
    // The order must match the margins array of the template: the first four entries go to the Fix
    // members, the last four to the FixDlg ones, each as left, top, right, bottom.
    int* const margins[] = {&s.FixLeft,    &s.FixTop,    &s.FixRight,    &s.FixBottom,
                            &s.FixDlgLeft, &s.FixDlgTop, &s.FixDlgRight, &s.FixDlgBottom};
    for (size_t i = 0; i < 8; ++i)
        *margins[i] = t.margins[i];
    s.FixRoundX = t.roundX;
    s.FixRoundY = t.roundY;
}
