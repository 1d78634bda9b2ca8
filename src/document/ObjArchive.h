#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QString>

class CDrawObj;
class CVellDoc;

// Little-endian writer of the object archive: integers, wide strings and object
// references with the class and object indexes that the reader counts the same way.
class ArchiveWriter
{
public:
    void WriteU8(std::uint8_t v);
    void WriteU16(std::uint16_t v);
    void WriteU32(std::uint32_t v);
    void WriteI32(std::int32_t v) { WriteU32(std::uint32_t(v)); }
    void WriteFloat(float v);
    void WriteBytes(const QByteArray& bytes);
    // Always UTF-16 behind the wide-string marker.
    void WriteString(const QString& s);
    void WriteCount(std::uint32_t count);
    // The class tag (new class with its name, or the index of one written before), then
    // the record.
    void WriteObject(const CDrawObj& object);

    const QByteArray& bytes() const { return m_bytes; }

private:
    void WriteIndexTag(std::uint32_t index, bool isClass);

    QByteArray m_bytes;
    std::vector<QByteArray> m_classes; // class names by index order, to find their index
    std::vector<std::uint32_t> m_classIndex;
    std::uint32_t m_nextIndex = 1;
};

// Reader of untrusted archive bytes: every length, count and index is checked against
// what remains before it is used. After the first failure every read fails and ok() is
// false, so records can read field after field and check once.
class ArchiveReader
{
public:
    // bytes must outlive the reader.
    explicit ArchiveReader(const QByteArray& bytes);
    ArchiveReader(const ArchiveReader&) = delete;
    ArchiveReader& operator=(const ArchiveReader&) = delete;

    std::uint8_t ReadU8();
    std::uint16_t ReadU16();
    std::uint32_t ReadU32();
    std::int32_t ReadI32() { return std::int32_t(ReadU32()); }
    float ReadFloat();
    QByteArray ReadBytes(std::uint32_t count);
    QString ReadString();
    std::uint32_t ReadCount();
    // Null on any error (unknown class, bad schema or index, damaged record).
    std::unique_ptr<CDrawObj> ReadObject();
    // A picture embedded in a record: PNG only, its size checked before decoding, and all
    // the pictures of one archive together within the one picture limit.
    std::optional<QImage> DecodePicture(const QByteArray& png);

    void Fail() { m_ok = false; }
    bool ok() const { return m_ok; }
    std::size_t remaining() const { return m_ok ? std::size_t(m_bytes.size()) - m_pos : 0; }

private:
    bool Need(std::size_t n);

    const QByteArray& m_bytes;
    std::size_t m_pos = 0;
    bool m_ok = true;
    // Index -> class name for classes, empty for objects (which cannot be referred to).
    std::vector<QByteArray> m_entries{QByteArray()}; // index 0 is the null object
    std::int64_t m_pictureBudget;
};

// The archive of a list of objects, in list order.
QByteArray WriteObjectArchive(const std::vector<const CDrawObj*>& objects);
// The objects of an archive, or nothing at all when any part of it is damaged.
std::optional<std::vector<std::unique_ptr<CDrawObj>>> ReadObjectArchive(const QByteArray& bytes);
