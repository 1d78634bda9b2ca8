// Settings files are hostile input: any bytes must parse, load into in-range settings, and
// survive saving and reading back with the program's own values intact.
#include "app/AppSettings.h"
#include "app/RegStore.h"
#include "app/Settings.h"
#include "app/SettingsEnvironment.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

// Aborts instead of using assert, so the check also holds in builds with NDEBUG, and the fuzzer
// records the input as a crash.
void Require(bool condition)
{
    if (!condition)
        std::abort();
}

// Both ends are inclusive. The 64-bit parameters take int and DWORD values alike without wrapping.
bool Within(std::int64_t v, std::int64_t lo, std::int64_t hi)
{
    return v >= lo && v <= hi;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    RegStore store{QString()};
    store.Parse(input);

    // Saving what was read and reading it back changes nothing.
    const QByteArray saved = store.Serialize();
    RegStore reread{QString()};
    reread.Parse(saved);
    // Compares the two saved forms, not the input: raw bytes may hold text that the first parse
    // drops or rewrites, but a second pass must reach the same bytes again.
    Require(reread.Serialize() == saved);

    SettingsEnvironment env;
    env.programPath = QStringLiteral("/opt/vellumo/vellumo");
    AppSettings s;
    LoadSettings(s, store, env);
    Require(Within(s.Delay, 0, 60000));
    Require(Within(s.TimerOsd, 1, 100));
    for (const int percent : {s.ShDistance, s.ShSize, s.ShOpacity, s.ReflPercent, s.ReflOffset,
                              s.ReflOpacity, s.Outline, s.StOpacity, s.StOffsetX, s.StOffsetY})
        Require(Within(percent, 0, 100));
    Require(Within(s.ReflPixels, 0, 1000));
    Require(Within(s.StartMode, 0, 4));
    Require(Within(s.AutoFormat, 1, 5));
    for (const int v : {s.RcPosX, s.RcPosY, s.RcSizeX, s.RcSizeY, s.mainRect.left, s.mainRect.top,
                        s.mainRect.width(), s.mainRect.height()})
        Require(Within(v, -32767, 32767));
    Require(s.mainRect.width() >= 0 && s.mainRect.height() >= 0);
    Require(s.tools.size() <= kMaxLoadedTools);

    // The program's own values written among whatever the file holds read back unchanged.
    const QString key = QString::fromUtf16(kSettingsKey);
    // Text and name are cut from the same bytes and overlap for short input. Decoding turns broken
    // UTF-8, including a sequence split by the cut, into replacement characters, so the checks
    // compare the decoded strings, not the bytes.
    const QString text = QString::fromUtf8(input.left(200));
    const QString name = QString::fromUtf8(input.right(40));
    store.WriteString(key, name, text);
    store.WriteDword(key, QStringLiteral("Delay"), DWORD(size));
    store.WriteBinary(key, QStringLiteral("Blob"), input.left(64));
    RegStore written{QString()};
    written.Parse(store.Serialize());
    // The fuzzed name may itself be "Delay" or "Blob" in any case. Input "delay" gives the name
    // "delay", and the later DWORD write lands on the value just written as a string, so a
    // mismatch is accepted then.
    Require(written.ReadString(key, name) == text ||
            (name.compare(QStringLiteral("Delay"), Qt::CaseInsensitive) == 0 ||
             name.compare(QStringLiteral("Blob"), Qt::CaseInsensitive) == 0));
    Require(written.ReadDword(key, QStringLiteral("Delay")) == DWORD(size) ||
            name.compare(QStringLiteral("Delay"), Qt::CaseInsensitive) == 0);
    Require(written.ReadBinary(key, QStringLiteral("Blob")) == input.left(64) ||
            name.compare(QStringLiteral("Blob"), Qt::CaseInsensitive) == 0);
    return 0;
}
