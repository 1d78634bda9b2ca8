#include "app/FileName.h"

#include "app/AppSettings.h"

#include <algorithm>
#include <array>
#include <sys/stat.h>
#include <vector>

#include <QFile>

namespace {

struct FormatEntry
{
    int format;
    std::array<const char*, 3> extensions; // the first is the one written
};

constexpr std::array<FormatEntry, 5> kFormats = {{
    {FormatBmp, {"bmp", nullptr, nullptr}},
    {FormatJpeg, {"jpg", "jpe", "jpeg"}},
    {FormatPng, {"png", nullptr, nullptr}},
    {FormatGif, {"gif", nullptr, nullptr}},
    {FormatTiff, {"tif", "tiff", nullptr}},
}};

bool IsFormat(int format)
{
    return format >= FormatBmp && format <= FormatTiff;
}

// Index of the dot that starts the extension of the last path component, or -1. A dot
// that is the component's first character starts no extension.
qsizetype ExtensionDot(const QString& path)
{
    const qsizetype nameStart = path.lastIndexOf(QLatin1Char('/')) + 1;
    const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > nameStart ? dot : -1;
}

// Characters a file name cannot hold on the system the names are shared with, "/" so
// that a template never makes a sub-folder, and control characters (a NUL from a window
// title would cut the path short when it reaches the file system).
QString ReplaceForbidden(QString text)
{
    static const QString forbidden = QStringLiteral("\"*/:<>?\\|");
    for (QChar& c : text) {
        if (forbidden.contains(c) || c.unicode() < 0x20 || c.unicode() == 0x7F)
            c = QLatin1Char('_');
    }
    return text;
}

// File systems take at most 255 bytes per name.
constexpr qsizetype kMaxNameBytes = 255;
// An extension longer than this is not kept whole when a name is cut.
constexpr qsizetype kMaxKeptExtensionBytes = 32;
// Stands for a number slot while a name is measured and cut; control characters never
// survive ReplaceForbidden, so none is taken for text.
constexpr QChar kSlot = QChar(0x01);

// A hidden file would be out of the user's sight: a leading dot is replaced as well.
QString ReplaceLeadingDot(QString text)
{
    if (text.startsWith(QLatin1Char('.')))
        text[0] = QLatin1Char('_');
    return text;
}

// Bytes of c in UTF-8 (a lone surrogate becomes U+FFFD); a slot counts slotBytes.
qsizetype Utf8Bytes(QChar c, qsizetype slotBytes)
{
    const char16_t u = c.unicode();
    if (c == kSlot)
        return slotBytes;
    return u < 0x80 ? 1 : u < 0x800 ? 2 : 3;
}

qsizetype Utf8Bytes(QStringView text, qsizetype slotBytes)
{
    qsizetype n = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            n += 4;
            ++i;
        } else {
            n += Utf8Bytes(text[i], slotBytes);
        }
    }
    return n;
}

// Cuts name to kMaxNameBytes in UTF-8 at a character boundary: characters go from the end
// of the part before the extension, number slots stay while any text is left to cut.
QString FitName(const QString& name, qsizetype slotBytes)
{
    qsizetype excess = Utf8Bytes(name, slotBytes) - kMaxNameBytes;
    if (excess <= 0)
        return name;
    const qsizetype dot = ExtensionDot(name);
    const bool keepExtension =
        dot > 0 && Utf8Bytes(QStringView(name).mid(dot), slotBytes) <= kMaxKeptExtensionBytes;
    const qsizetype baseSize = keepExtension ? dot : name.size();
    std::vector<bool> drop(std::size_t(baseSize), false);
    for (const bool cutSlots : {false, true}) {
        for (qsizetype i = baseSize; i-- > 0 && excess > 0;) {
            if (drop[std::size_t(i)] || (name[i] == kSlot) != cutSlots)
                continue;
            if (name[i].isLowSurrogate() && i > 0 && name[i - 1].isHighSurrogate()) {
                drop[std::size_t(i)] = drop[std::size_t(i - 1)] = true;
                excess -= 4;
                --i;
                continue;
            }
            drop[std::size_t(i)] = true;
            excess -= Utf8Bytes(name[i], slotBytes);
        }
    }
    QString out;
    out.reserve(name.size());
    for (qsizetype i = 0; i < baseSize; ++i) {
        if (!drop[std::size_t(i)])
            out += name[i];
    }
    if (keepExtension)
        out += QStringView(name).mid(dot);
    return ReplaceLeadingDot(out);
}

struct NumberToken
{
    const char* name;
    int digits; // 0: no padding
    int cap;
};

constexpr std::array<NumberToken, 6> kNumberTokens = {{
    {"%NUM%", 0, 999999},
    {"%NUM1%", 1, 9},
    {"%NUM2%", 2, 99},
    {"%NUM3%", 3, 999},
    {"%NUM4%", 4, 9999},
    {"%NUM5%", 5, 99999},
}};

// The expanded template: literal runs (already cleaned) separated by number slots.
struct Expansion
{
    std::vector<QString> texts{QString()}; // texts.size() == digits.size() + 1
    std::vector<int> digits;
    int cap = 0;

    bool hasSlot() const { return !digits.empty(); }
    // True when a number slot follows the last dot: the text after that dot is then no
    // extension to replace, else every candidate would lose its number.
    bool numberAfterLastDot() const
    {
        for (std::size_t i = texts.size(); i-- > 0;) {
            if (texts[i].contains(QLatin1Char('.')))
                return i + 1 < texts.size();
        }
        return false;
    }
    // The expanded text with kSlot for each number slot.
    QString pattern() const
    {
        QString out = texts[0];
        for (std::size_t i = 0; i < digits.size(); ++i)
            out += kSlot + texts[i + 1];
        return out;
    }
    // Bytes the widest slot takes with number.
    qsizetype slotBytes(int number) const
    {
        const qsizetype widest =
            digits.empty() ? 0 : *std::max_element(digits.begin(), digits.end());
        return std::max(widest, QString::number(number).size());
    }
    // Writes number into the slots of text, a pattern, in order.
    QString fill(const QString& text, int number) const
    {
        QString out;
        std::size_t slot = 0;
        for (const QChar c : text) {
            if (c == kSlot && slot < digits.size())
                out += QStringLiteral("%1").arg(number, digits[slot++], 10, QLatin1Char('0'));
            else
                out += c;
        }
        return out;
    }
};

QString TwoDigits(int value)
{
    return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
}

Expansion Expand(const QString& nameTemplate, const QDateTime& time, const QString& title)
{
    const QDate date = time.date();
    const std::array<std::pair<const char*, QString>, 4> textTokens = {{
        {"%DATE%", FormatCaptureDate(time)},
        {"%FDATE%", TwoDigits(date.day()) + QLatin1Char('-') + TwoDigits(date.month()) +
                        QLatin1Char('-') + QString::number(date.year())},
        {"%TIME%", FormatCaptureTime(time)},
        {"%TITLE%", title},
    }};

    Expansion e;
    const QStringView tmpl(nameTemplate);
    const auto startsWith = [&](qsizetype at, const char* token) {
        return tmpl.mid(at).startsWith(QLatin1String(token), Qt::CaseInsensitive);
    };
    qsizetype i = 0;
    while (i < tmpl.size()) {
        if (tmpl[i] != QLatin1Char('%')) {
            e.texts.back() += tmpl[i++];
            continue;
        }
        bool matched = false;
        for (const auto& [token, value] : textTokens) {
            if (startsWith(i, token)) {
                e.texts.back() += value;
                i += qsizetype(qstrlen(token));
                matched = true;
                break;
            }
        }
        for (std::size_t n = 0; !matched && n < kNumberTokens.size(); ++n) {
            const NumberToken& t = kNumberTokens[n];
            if (startsWith(i, t.name)) {
                // Several number tokens share one number, small enough for every slot.
                e.cap = e.hasSlot() ? std::min(e.cap, t.cap) : t.cap;
                e.digits.push_back(t.digits);
                e.texts.emplace_back();
                i += qsizetype(qstrlen(t.name));
                matched = true;
            }
        }
        if (matched)
            continue;
        e.texts.back() += QLatin1Char('%');
        i += startsWith(i, "%%") ? 2 : 1;
    }
    for (QString& text : e.texts)
        text = ReplaceForbidden(text);
    e.texts[0] = ReplaceLeadingDot(e.texts[0]);
    return e;
}

} // namespace

QString FormatCaptureDate(const QDateTime& time)
{
    const QDate date = time.date();
    return QString::number(date.year()) + QLatin1Char('-') + TwoDigits(date.month()) +
           QLatin1Char('-') + TwoDigits(date.day());
}

QString FormatCaptureTime(const QDateTime& time)
{
    const QTime clock = time.time();
    return TwoDigits(clock.hour()) + QLatin1Char('-') + TwoDigits(clock.minute()) +
           QLatin1Char('-') + TwoDigits(clock.second());
}

int FormatFromExtension(const QString& path)
{
    const qsizetype dot = ExtensionDot(path);
    if (dot < 0)
        return -1;
    const QString ext = path.mid(dot + 1).toLower();
    for (const FormatEntry& entry : kFormats) {
        for (const char* known : entry.extensions) {
            if (known && ext == QLatin1String(known))
                return entry.format;
        }
    }
    return -1;
}

QString ExtensionForFormat(int format)
{
    if (!IsFormat(format))
        return {};
    return QLatin1String(kFormats[std::size_t(format - 1)].extensions[0]);
}

bool ChangeExtension(QString& path, int format)
{
    if (path.isEmpty() || !IsFormat(format) || FormatFromExtension(path) == format)
        return false;
    const qsizetype dot = ExtensionDot(path);
    const QString base = dot < 0 ? path : path.left(dot);
    path = base + QLatin1Char('.') + ExtensionForFormat(format);
    return true;
}

QString JoinFolder(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || folder.endsWith(QLatin1Char('/')))
        return folder + name;
    return folder + QLatin1Char('/') + name;
}

bool PathExists(const QString& path)
{
    struct stat st;
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0;
}

QString GenerateFileName(const AppSettings& settings, const std::optional<QString>& nameTemplate,
                         const QDateTime& time, const QString& title,
                         const std::optional<QString>& folder, int format, const PathProbe& exists)
{
    const QString tmpl = nameTemplate.value_or(settings.AutoName);
    const QString dir =
        folder.value_or(settings.LastSaveDir.isEmpty() ? settings.AutoDir : settings.LastSaveDir);
    if (!IsFormat(format))
        format = settings.AutoFormat;

    const Expansion e = Expand(tmpl, time, title);
    if (!e.hasSlot()) {
        QString name = e.texts[0];
        if (name.isEmpty())
            return name;
        ChangeExtension(name, format);
        return FitName(name, 0);
    }
    const auto candidate = [&](int k) {
        QString n = e.pattern();
        if (e.numberAfterLastDot() && IsFormat(format))
            n += QLatin1Char('.') + ExtensionForFormat(format);
        else
            ChangeExtension(n, format);
        return e.fill(FitName(n, e.slotBytes(k)), k);
    };
    int k = 1;
    while (k < e.cap && exists(JoinFolder(dir, candidate(k))))
        ++k;
    return candidate(k);
}
