#pragma once

#include "imaging/EffectSettings.h"

#include <optional>
#include <variant>
#include <vector>

#include <QByteArray>
#include <QString>

// Registry-like store kept in one text file in registry-export syntax:
//
//   [Key\Path]
//   "Name"=dword:0000002a        REG_DWORD
//   "Name"="text"                REG_SZ (escapes \\ \" \n)
//   "Name"=hex:00,ff             REG_BINARY
//
// Keys and value names compare without case, as the registry's do. A line that does not
// parse is ignored, so a damaged file costs only the damaged values. Values that nobody
// reads are kept and written back. The store lives in memory between Load and Save; it
// is not thread-safe (UI thread only) and is passed to its users, never global.
class RegStore
{
public:
    explicit RegStore(QString filePath);

    // ${XDG_CONFIG_HOME:-$HOME/.config}/vellumo/settings.reg
    static QString DefaultPath();

    const QString& filePath() const { return m_filePath; }

    // Replaces the contents by the file's. A missing file gives an empty store and true;
    // a file that exists but cannot be read gives an empty store and false.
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
    struct Value
    {
        QString name;
        Data data;
    };
    struct Key
    {
        QString path;
        std::vector<Value> values;
    };

    const Key* FindKey(const QString& key) const;
    Key& KeyFor(const QString& key);
    const Data* Find(const QString& key, const QString& name) const;
    void Write(const QString& key, const QString& name, Data data);

    QString m_filePath;
    std::vector<Key> m_keys; // in the order of the file, new keys appended
};
