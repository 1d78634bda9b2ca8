#include "app/RegStore.h"

#include "app/AtomicFile.h"
#include "app/SettingsEnvironment.h"

#include <algorithm>

#include <QFile>

namespace {

bool SameName(const QString& a, const QString& b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString Quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('"'))
            out += QStringLiteral("\\\"");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else
            out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted string starting at line[pos] (the opening quote). On success pos is
// just past the closing quote.
std::optional<QString> Unquote(const QString& line, qsizetype& pos)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return std::nullopt;
    QString out;
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('"')) {
            pos = i + 1;
            return out;
        }
        if (c != QLatin1Char('\\')) {
            out += c;
            continue;
        }
        if (++i >= line.size())
            return std::nullopt;
        const QChar e = line[i];
        if (e == QLatin1Char('\\') || e == QLatin1Char('"'))
            out += e;
        else if (e == QLatin1Char('n'))
            out += QLatin1Char('\n');
        else
            return std::nullopt;
    }
    return std::nullopt;
}

int HexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= '0' && u <= '9')
        return u - '0';
    if (u >= 'a' && u <= 'f')
        return u - 'a' + 10;
    if (u >= 'A' && u <= 'F')
        return u - 'A' + 10;
    return -1;
}

std::optional<DWORD> ParseDword(QStringView digits)
{
    if (digits.size() != 8)
        return std::nullopt;
    DWORD v = 0;
    for (const QChar c : digits) {
        const int d = HexDigit(c);
        if (d < 0)
            return std::nullopt;
        v = (v << 4) | static_cast<DWORD>(d);
    }
    return v;
}

std::optional<QByteArray> ParseHex(QStringView text)
{
    QByteArray out;
    if (text.isEmpty())
        return out;
    for (const QStringView byte : text.split(QLatin1Char(','))) {
        if (byte.size() != 2)
            return std::nullopt;
        const int hi = HexDigit(byte[0]);
        const int lo = HexDigit(byte[1]);
        if (hi < 0 || lo < 0)
            return std::nullopt;
        out += static_cast<char>(hi << 4 | lo);
    }
    return out;
}

} // namespace

RegStore::RegStore(QString filePath) : m_filePath(std::move(filePath)) {}

QString RegStore::DefaultPath()
{
    return ConfigHome() + QStringLiteral("/vellumo/settings.reg");
}

bool RegStore::Load()
{
    m_keys.clear();
    QFile file(m_filePath);
    if (!file.exists())
        return true;
    if (!file.open(QIODevice::ReadOnly))
        return false;
    Parse(file.readAll());
    return true;
}

bool RegStore::Save() const
{
    return AtomicWriteFile(m_filePath, Serialize(), {.createFolder = true, .mode = 0600});
}

void RegStore::Parse(const QByteArray& text)
{
    m_keys.clear();
    std::optional<QString> current;
    const QString all = QString::fromUtf8(text);
    for (QStringView raw : QStringView(all).split(QLatin1Char('\n'))) {
        const QString line = raw.trimmed().toString();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            // A broken header must not let its values fall into the key above it.
            const QString path = line.mid(1, line.size() - 2);
            const bool valid = line.endsWith(QLatin1Char(']')) && !path.isEmpty() &&
                               !path.startsWith(QLatin1Char('-')) &&
                               !path.contains(QLatin1Char('[')) && !path.contains(QLatin1Char(']'));
            current.reset();
            if (valid) {
                CreateKey(path);
                current = path;
            }
            continue;
        }
        if (!current)
            continue;
        qsizetype pos = 0;
        const std::optional<QString> name = Unquote(line, pos);
        if (!name)
            continue;
        const QStringView rest = QStringView(line).mid(pos).trimmed();
        if (!rest.startsWith(QLatin1Char('=')))
            continue;
        const QString data = rest.mid(1).trimmed().toString();
        std::optional<Data> value;
        if (data.startsWith(QLatin1Char('"'))) {
            qsizetype end = 0;
            const std::optional<QString> s = Unquote(data, end);
            if (s && end == data.size())
                value = *s;
        } else if (data.startsWith(QLatin1String("dword:"))) {
            if (const auto v = ParseDword(QStringView(data).mid(6)))
                value = *v;
        } else if (data.startsWith(QLatin1String("hex:"))) {
            if (auto v = ParseHex(QStringView(data).mid(4)))
                value = std::move(*v);
        }
        if (!value)
            continue;
        Write(*current, *name, std::move(*value));
    }
}

QByteArray RegStore::Serialize() const
{
    QString out = QStringLiteral("; Vellumo settings\n");
    bool first = true;
    for (const Key& key : m_keys) {
        if (!first)
            out += QLatin1Char('\n');
        first = false;
        out += QLatin1Char('[') + key.path + QStringLiteral("]\n");
        for (const Value& v : key.values) {
            out += Quote(v.name) + QLatin1Char('=');
            if (const auto* d = std::get_if<DWORD>(&v.data)) {
                out += QStringLiteral("dword:%1").arg(*d, 8, 16, QLatin1Char('0'));
            } else if (const auto* s = std::get_if<QString>(&v.data)) {
                out += Quote(*s);
            } else {
                const QByteArray& b = std::get<QByteArray>(v.data);
                out += QStringLiteral("hex:") + QString::fromLatin1(b.toHex(','));
            }
            out += QLatin1Char('\n');
        }
    }
    return out.toUtf8();
}

bool RegStore::HasKey(const QString& key) const
{
    return FindKey(key) != nullptr;
}

void RegStore::CreateKey(const QString& key)
{
    KeyFor(key);
}

void RegStore::DeleteKey(const QString& key)
{
    const QString prefix = key + QLatin1Char('\\');
    std::erase_if(m_keys, [&](const Key& k) {
        return SameName(k.path, key) || k.path.startsWith(prefix, Qt::CaseInsensitive);
    });
}

std::optional<DWORD> RegStore::ReadDword(const QString& key, const QString& name) const
{
    const Data* d = Find(key, name);
    if (const auto* v = d ? std::get_if<DWORD>(d) : nullptr)
        return *v;
    return std::nullopt;
}

std::optional<QString> RegStore::ReadString(const QString& key, const QString& name) const
{
    const Data* d = Find(key, name);
    if (const auto* v = d ? std::get_if<QString>(d) : nullptr)
        return *v;
    return std::nullopt;
}

std::optional<QByteArray> RegStore::ReadBinary(const QString& key, const QString& name) const
{
    const Data* d = Find(key, name);
    if (const auto* v = d ? std::get_if<QByteArray>(d) : nullptr)
        return *v;
    return std::nullopt;
}

void RegStore::WriteDword(const QString& key, const QString& name, DWORD value)
{
    Write(key, name, value);
}

void RegStore::WriteString(const QString& key, const QString& name, const QString& value)
{
    Write(key, name, value);
}

void RegStore::WriteBinary(const QString& key, const QString& name, const QByteArray& value)
{
    Write(key, name, value);
}

void RegStore::DeleteValue(const QString& key, const QString& name)
{
    for (Key& k : m_keys) {
        if (SameName(k.path, key))
            std::erase_if(k.values, [&](const Value& v) { return SameName(v.name, name); });
    }
}

const RegStore::Key* RegStore::FindKey(const QString& key) const
{
    const auto it = std::find_if(m_keys.begin(), m_keys.end(),
                                 [&](const Key& k) { return SameName(k.path, key); });
    return it == m_keys.end() ? nullptr : &*it;
}

RegStore::Key& RegStore::KeyFor(const QString& key)
{
    const auto it = std::find_if(m_keys.begin(), m_keys.end(),
                                 [&](const Key& k) { return SameName(k.path, key); });
    if (it != m_keys.end())
        return *it;
    m_keys.push_back(Key{key, {}});
    return m_keys.back();
}

const RegStore::Data* RegStore::Find(const QString& key, const QString& name) const
{
    const Key* k = FindKey(key);
    if (!k)
        return nullptr;
    const auto it = std::find_if(k->values.begin(), k->values.end(),
                                 [&](const Value& v) { return SameName(v.name, name); });
    return it == k->values.end() ? nullptr : &it->data;
}

void RegStore::Write(const QString& key, const QString& name, Data data)
{
    Key& k = KeyFor(key);
    for (Value& v : k.values) {
        if (SameName(v.name, name)) {
            v.data = std::move(data);
            return;
        }
    }
    k.values.push_back(Value{name, std::move(data)});
}
