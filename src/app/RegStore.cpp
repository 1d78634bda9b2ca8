/*
 * Keeps settings in the text form of a registry export. Load parses the file into keys with
 * ordered entries, the Read and Write methods work on that copy in memory, and nothing reaches the
 * disk until Save. An entry read from the file holds its source line beside the parsed value; a
 * line that could not be parsed has no value and is written back as it stood. m_keyIndex and each
 * key's values map case-folded names to positions, so a change that shifts positions must rebuild
 * the map concerned.
 */
#include "app/RegStore.h"

#include "app/AtomicFile.h"
#include "app/SettingsEnvironment.h"
#include "imaging/FileRead.h"

#include <algorithm>
#include <cctype>

namespace {

// Keys and names are looked up by their case-folded form.
QString Folded(const QString& name)
{
    return name.toCaseFolded();
}

bool IsBlank(const QByteArray& line)
{
    return line.trimmed().isEmpty();
}

// Registry exports of other tools are UTF-16LE with a byte-order mark; ours are UTF-8.
QByteArray DecodeFile(const QByteArray& bytes)
{
    if (bytes.startsWith("\xFF\xFE")) {
        // An odd last byte is ignored: 7 bytes hold the mark, 2 units and 1 leftover. The units
        // are put together byte by byte, so the machine's own byte order does not matter.
        const qsizetype units = (bytes.size() - 2) / 2;
        QString text(units, Qt::Uninitialized);
        const auto* p = reinterpret_cast<const unsigned char*>(bytes.constData()) + 2;
        for (qsizetype i = 0; i < units; ++i)
            text[i] = QChar(char16_t(p[2 * i] | p[2 * i + 1] << 8));
        return text.toUtf8();
    }
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return bytes.mid(3);
    return bytes;
}

// Only hex data is continued: a line of hex digits and commas after a line ending in "\".
bool IsHexContinuation(const QByteArray& line)
{
    const QByteArray t = line.trimmed();
    if (t.isEmpty())
        return false;
    // A quote, bracket or equals sign fails the test, so a line that merely ends in a backslash
    // does not swallow the value or header after it.
    return std::all_of(t.begin(), t.end(), [](char c) {
        return std::isxdigit(static_cast<unsigned char>(c)) || c == ',' || c == ' ' || c == '\t' ||
               c == '\\';
    });
}

QString Quote(const QString& text)
{
    QString out;
    out.reserve(text.size() + 2);
    out += QLatin1Char('"');
    for (const QChar c : text) {
        // A plain line feed would split the value over two lines of the file, so it is written as
        // an escape. Unquote must accept each escape produced here.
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
        // A backslash at the end of the line, or before a character other than the three known
        // ones, fails the whole string. pos is then unchanged and ParseLine keeps the line as
        // text.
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
    // Eight hex digits fill 32 bits exactly, so the shifts below lose nothing. "0000001f" gives
    // 31, while "1f" is refused.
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
    // No text means a value of zero bytes, not an error. Serialize writes such a value as "hex:"
    // and it must load again.
    if (text.isEmpty())
        return out;
    for (const QStringView byte : text.split(QLatin1Char(','))) {
        // Each piece must be two digits: "0a,ff" gives the bytes 10 and 255. A trailing comma
        // leaves an empty piece and refuses the whole value.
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
    // Empties the store first, so a failed load does not leave values from an earlier one. A
    // missing file is a success with an empty store; other read failures return false.
    Parse({});
    const FileReadResult file = ReadRegularFile(m_filePath, kMaxFileSize);
    if (file.status == FileReadStatus::Missing)
        return true;
    if (file.status != FileReadStatus::Ok)
        return false;
    Parse(file.data);
    return true;
}

bool RegStore::Save() const
{
    return AtomicWriteFile(m_filePath, Serialize(), {.createFolder = true, .mode = 0600});
}

void RegStore::Parse(const QByteArray& bytes)
{
    m_preamble.clear();
    m_keys.clear();
    m_keyIndex.clear();
    const QByteArray text = DecodeFile(bytes);
    const QList<QByteArray> lines = text.split('\n');
    Key* current = nullptr;
    // Run when a key's lines end. It removes entries without data from the end only, so the
    // positions held in the key's values stay right.
    const auto endKey = [&] {
        // Blank lines before the next header are the separator Serialize writes anyway.
        while (current && !current->entries.empty() && !current->entries.back().data &&
               IsBlank(current->entries.back().raw))
            current->entries.pop_back();
    };
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Kept lines keep their line end too ("\r\n" stays "\r\n").
        QByteArray raw = lines[i];
        QByteArray joined = raw.trimmed();
        // For "hex:01,\" followed by "  02", joined becomes "hex:01,02" for parsing, while raw
        // keeps both lines for writing back. The test on "[" keeps a header from being continued.
        while (joined.endsWith('\\') && !joined.startsWith('[') && i + 1 < lines.size() &&
               IsHexContinuation(lines[i + 1])) {
            const QByteArray& next = lines[++i];
            raw += '\n' + next;
            joined.chop(1);
            joined += next.trimmed();
        }
        const QString line = QString::fromUtf8(joined);
        if (line.startsWith(QLatin1Char('['))) {
            endKey();
            // A broken header must not let its values fall into the key above it.
            QString path = line.mid(1, line.size() - 2);
            // An empty path, an inner bracket or a leading "-" makes a header broken, just as a
            // missing "]" does.
            const bool valid = line.endsWith(QLatin1Char(']')) && !path.isEmpty() &&
                               !path.startsWith(QLatin1Char('-')) &&
                               !path.contains(QLatin1Char('[')) && !path.contains(QLatin1Char(']'));
            static const QString hive = QStringLiteral("HKEY_CURRENT_USER\\");
            // With the prefix removed, "[HKEY_CURRENT_USER\Foo]" and "[Foo]" name the same key.
            // The size test keeps a header made of the prefix alone from ending up with an empty
            // path.
            if (valid && path.startsWith(hive, Qt::CaseInsensitive) && path.size() > hive.size())
                path.remove(0, hive.size());
            if (valid) {
                // Asked before KeyFor, which creates a missing key. A repeated header adds its
                // values to the earlier key, whose first header text is kept.
                const bool known = FindKey(path) != nullptr;
                current = &KeyFor(path);
                if (!known)
                    current->rawHeader = raw;
            } else {
                // A key marked invalid gets no place in m_keyIndex, so lookups by name do not
                // reach it. Its lines are still written back in their old place.
                m_keys.push_back(Key{QString(), raw, false, {}, {}});
                current = &m_keys.back();
            }
            continue;
        }
        if (!current) {
            m_preamble.push_back(raw);
            continue;
        }
        ParseLine(*current, raw, line);
    }
    endKey();
    // A file with only blank lines ends up with an empty preamble, and Serialize then writes its
    // own first line.
    while (!m_preamble.empty() && IsBlank(m_preamble.back()))
        m_preamble.pop_back();
}

void RegStore::ParseLine(Key& key, const QByteArray& raw, const QString& line)
{
    const auto keep = [&] { key.entries.push_back(Entry{QString(), std::nullopt, raw}); };
    // Below a broken header even a well-formed value is kept as text only, so it cannot be read as
    // a setting.
    if (!key.valid)
        return keep();
    qsizetype pos = 0;
    const std::optional<QString> name = Unquote(line, pos);
    if (!name)
        return keep();
    const QStringView rest = QStringView(line).mid(pos).trimmed();
    if (!rest.startsWith(QLatin1Char('=')))
        return keep();
    const QString data = rest.mid(1).trimmed().toString();
    // Stays empty for malformed data and for types without a branch below, such as "hex(2):". The
    // line is then kept as text.
    std::optional<Data> value;
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype end = 0;
        const std::optional<QString> s = Unquote(data, end);
        // Text after the closing quote refuses the value, since a later change to it would
        // otherwise drop that text from the file.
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
        return keep();
    // A repeated name: the later line wins and takes the place of the earlier one.
    const QString folded = Folded(*name);
    if (const auto it = key.values.constFind(folded); it != key.values.cend()) {
        key.entries[*it] = Entry{*name, std::move(value), raw};
        return;
    }
    key.values.insert(folded, key.entries.size());
    key.entries.push_back(Entry{*name, std::move(value), raw});
}

QByteArray RegStore::Serialize() const
{
    QByteArray out;
    for (const QByteArray& line : m_preamble)
        out += line + '\n';
    // Without a first line of our own, text kept from the file must not begin like a
    // byte-order mark, or the next load would decode it as UTF-16.
    if (m_preamble.empty() || out.startsWith("\xFF\xFE") || out.startsWith("\xEF\xBB\xBF"))
        out.prepend("; Vellumo settings\n");
    bool first = true;
    for (const Key& key : m_keys) {
        if (!first)
            out += '\n';
        first = false;
        // A header from the file goes back as it was read, including a prefix that Parse removed
        // from path. Keys created in memory have no rawHeader and get one built here.
        out += key.rawHeader.isEmpty() ? ('[' + key.path + QStringLiteral("]")).toUtf8()
                                       : key.rawHeader;
        out += '\n';
        for (const Entry& e : key.entries) {
            // An entry with data but an empty raw was written or changed in memory and needs a new
            // line. An empty raw without data is a blank line to keep.
            if (!e.raw.isEmpty() || !e.data) {
                out += e.raw + '\n';
                continue;
            }
            QString line = Quote(e.name) + QLatin1Char('=');
            if (const auto* d = std::get_if<DWORD>(&*e.data)) {
                // Padded to the eight digits ParseDword demands: 255 becomes "dword:000000ff".
                line += QStringLiteral("dword:%1").arg(*d, 8, 16, QLatin1Char('0'));
            } else if (const auto* s = std::get_if<QString>(&*e.data)) {
                line += Quote(*s);
            } else {
                const QByteArray& b = std::get<QByteArray>(*e.data);
                line += QStringLiteral("hex:") + QString::fromLatin1(b.toHex(','));
            }
            out += line.toUtf8() + '\n';
        }
    }
    return out;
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
    // The backslash limits the match to subkeys: deleting "A\B" also removes "A\B\C" but leaves
    // "A\BC". Invalid keys are not touched.
    const QString prefix = key + QLatin1Char('\\');
    const auto size = m_keys.size();
    std::erase_if(m_keys, [&](const Key& k) {
        return k.valid &&
               (Folded(k.path) == Folded(key) || k.path.startsWith(prefix, Qt::CaseInsensitive));
    });
    // Keys behind a removed one have moved, so their stored positions are out of date.
    if (m_keys.size() != size)
        RebuildKeyIndex();
}

std::optional<DWORD> RegStore::ReadDword(const QString& key, const QString& name) const
{
    const Data* d = Find(key, name);
    // A value of another type reads as absent; nothing is converted. ReadString and ReadBinary
    // follow the same rule.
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
    const auto it = m_keyIndex.constFind(Folded(key));
    if (it == m_keyIndex.cend())
        return;
    Key& k = m_keys[*it];
    const auto v = k.values.constFind(Folded(name));
    if (v == k.values.cend())
        return;
    k.entries.erase(k.entries.begin() + std::ptrdiff_t(*v));
    // Entries behind the erased one moved down by one, so the positions are counted afresh.
    // Entries without data have no name and stay out. The key itself remains, even with no values
    // left.
    k.values.clear();
    for (size_t i = 0; i < k.entries.size(); ++i) {
        if (k.entries[i].data)
            k.values.insert(Folded(k.entries[i].name), i);
    }
}

const RegStore::Key* RegStore::FindKey(const QString& key) const
{
    const auto it = m_keyIndex.constFind(Folded(key));
    return it == m_keyIndex.cend() ? nullptr : &m_keys[*it];
}

RegStore::Key& RegStore::KeyFor(const QString& key)
{
    const QString folded = Folded(key);
    // Finds the key in whatever letter case it was stored. A new key goes to the end, spelled as
    // the caller gave it.
    if (const auto it = m_keyIndex.constFind(folded); it != m_keyIndex.cend())
        return m_keys[*it];
    m_keyIndex.insert(folded, m_keys.size());
    m_keys.push_back(Key{key, {}, true, {}, {}});
    return m_keys.back();
}

void RegStore::RebuildKeyIndex()
{
    m_keyIndex.clear();
    for (size_t i = 0; i < m_keys.size(); ++i) {
        // Invalid keys carry an empty path; indexing them would make them reachable under the
        // empty name.
        if (m_keys[i].valid)
            m_keyIndex.insert(Folded(m_keys[i].path), i);
    }
}

const RegStore::Data* RegStore::Find(const QString& key, const QString& name) const
{
    const Key* k = FindKey(key);
    if (!k)
        return nullptr;
    const auto it = k->values.constFind(Folded(name));
    // Only entries with data are indexed, so the optional holds a value here. The pointer is good
    // only until the store is next changed.
    return it == k->values.cend() ? nullptr : &*k->entries[*it].data;
}

void RegStore::Write(const QString& key, const QString& name, Data data)
{
    Key& k = KeyFor(key);
    const QString folded = Folded(name);
    if (const auto it = k.values.constFind(folded); it != k.values.cend()) {
        Entry& e = k.entries[*it];
        // An unchanged value keeps its line as read, bytes that are not UTF-8 included.
        if (e.data != data) {
            // Clearing raw makes Serialize build the line from the new value. The entry keeps its
            // place and the spelling of its name.
            e.data = std::move(data);
            e.raw.clear();
        }
        return;
    }
    k.values.insert(folded, k.entries.size());
    k.entries.push_back(Entry{name, std::move(data), {}});
}
