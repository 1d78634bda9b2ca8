#pragma once

#include "imaging/EffectSettings.h"

#include <optional>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QHash>
#include <QString>

// Registry-like store kept in one text file in registry-export syntax:
//
//   [Key\Path]
//   "Name"=dword:0000002a        REG_DWORD
//   "Name"="text"                REG_SZ (escapes \\ \" \n)
//   "Name"=hex:00,ff             REG_BINARY
//
// Keys and value names compare without case, as the registry's do; a key header may carry
// a leading "HKEY_CURRENT_USER\". A line that does not parse (comments, other value
// types, hex data continued with "\", bytes that are not UTF-8) costs only itself: it is
// kept and written back byte for byte in its key, as is every value nobody changes. A
// UTF-16LE file with a byte-order mark is read too and written back as UTF-8. The store
// lives in memory between Load and Save; it is not thread-safe (UI thread only) and is
// passed to its users, never global.
class RegStore
{
public:
    explicit RegStore(QString filePath);

    // ${XDG_CONFIG_HOME:-$HOME/.config}/vellumo/settings.reg
    static QString DefaultPath();

    const QString& filePath() const { return m_filePath; }

    // Larger settings files are refused unread.
    static constexpr qint64 kMaxFileSize = 4 << 20;

    // Replaces the contents by the file's. A missing file gives an empty store and true;
    // a file that exists but cannot be read (no regular file, too large, no permission)
    // gives an empty store and false.
    bool Load();
    // Writes the whole store atomically (mode 0600). On failure the old file stays.
    bool Save() const;

    void Parse(const QByteArray& text);
    QByteArray Serialize() const;

    bool HasKey(const QString& key) const;
    void CreateKey(const QString& key);
    // Removes the key and every key below it.
    void DeleteKey(const QString& key);

    // A value of another type than asked for counts as missing.
    std::optional<DWORD> ReadDword(const QString& key, const QString& name) const;
    std::optional<QString> ReadString(const QString& key, const QString& name) const;
    std::optional<QByteArray> ReadBinary(const QString& key, const QString& name) const;

    // Writing creates the key when needed.
    void WriteDword(const QString& key, const QString& name, DWORD value);
    void WriteString(const QString& key, const QString& name, const QString& value);
    void WriteBinary(const QString& key, const QString& name, const QByteArray& value);
    void DeleteValue(const QString& key, const QString& name);

private:
    using Data = std::variant<DWORD, QString, QByteArray>;
    // A value, or a line of the file that is kept as it was.
    struct Entry
    {
        QString name;
        std::optional<Data> data; // none: a kept line, not a value
        QByteArray raw;           // the line(s) as read; empty once the value was changed
    };
    struct Key
    {
        QString path;
        QByteArray rawHeader;          // the header line as read; empty for a new key
        bool valid = true;             // false: a broken header, whose lines are only kept
        std::vector<Entry> entries;    // in the order of the file
        QHash<QString, size_t> values; // folded value name -> index in entries
    };

    const Key* FindKey(const QString& key) const;
    Key& KeyFor(const QString& key);
    const Data* Find(const QString& key, const QString& name) const;
    void Write(const QString& key, const QString& name, Data data);
    void ParseLine(Key& key, const QByteArray& raw, const QString& line);
    void RebuildKeyIndex();

    QString m_filePath;
    std::vector<QByteArray> m_preamble; // lines before the first key, as read
    std::vector<Key> m_keys;            // in the order of the file, new keys appended
    QHash<QString, size_t> m_keyIndex;  // folded path of a valid key -> index in m_keys
};
