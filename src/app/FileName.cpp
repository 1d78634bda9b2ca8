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
    QString render(int number) const
    {
        QString out = texts[0];
        for (std::size_t i = 0; i < digits.size(); ++i) {
            out += QStringLiteral("%1").arg(number, digits[i], 10, QLatin1Char('0'));
            out += texts[i + 1];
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
    QString name;
    if (!e.hasSlot()) {
        name = e.texts[0];
    } else {
        const auto candidate = [&](int k) {
            QString n = e.render(k);
            if (e.numberAfterLastDot() && IsFormat(format))
                n += QLatin1Char('.') + ExtensionForFormat(format);
            else
                ChangeExtension(n, format);
            return n;
        };
        int k = 1;
        while (k < e.cap && exists(JoinFolder(dir, candidate(k))))
            ++k;
        return candidate(k);
    }
    if (!name.isEmpty())
        ChangeExtension(name, format);
    return name;
}
