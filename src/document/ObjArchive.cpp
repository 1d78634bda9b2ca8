/*
 * Turns a list of drawing objects into archive bytes and back. A count comes first, then for each
 * object a class tag and the record that its own Store writes and its Load reads through the same
 * writer or reader. Classes and objects draw their indexes from one running sequence that is not
 * stored, so both sides must advance it at the same points or later class tags name the wrong
 * entry. The reader latches its first failure, and ReadObjectArchive then gives up the whole list.
 */
#include "document/ObjArchive.h"

#include "document/DrawMarker.h"
#include "document/DrawObj.h"
#include "document/DrawRedact.h"
#include "imaging/PictureFile.h"

#include <algorithm>
#include <cstring>
#include <functional>

#include <QBuffer>
#include <QImageReader>

namespace {

constexpr std::uint16_t kNewClassTag = 0xFFFF;
constexpr std::uint16_t kClassTag = 0x8000;
constexpr std::uint16_t kBigObjectTag = 0x7FFF;
constexpr std::uint32_t kBigClassTag = 0x80000000u;
constexpr std::uint16_t kWideMarker = 0xFFFE;
constexpr int kMaxClassNameLength = 64;
// The smallest object reference is its 2-byte tag: a count above half of what remains
// cannot be true.
constexpr std::size_t kMinObjectBytes = 2;
constexpr char kPngSignature[] = "\x89PNG\r\n\x1a\n";

struct RegisteredClass
{
    const char* name;
    std::function<std::unique_ptr<CDrawObj>()> create;
};

// The classes an archive may contain. Each name must equal what the class's ClassName() returns,
// since WriteObject stores that; a name not listed here makes ReadObject refuse the archive.
// Objects start default-constructed and Load fills them.
const RegisteredClass kClasses[] = {
    {"CDrawRect", [] { return std::make_unique<CDrawRect>(); }},
    {"CDrawLine", [] { return std::make_unique<CDrawLine>(); }},
    {"CDrawText", [] { return std::make_unique<CDrawText>(); }},
    {"CDrawImage", [] { return std::make_unique<CDrawImage>(); }},
    {"CDrawRedact", [] { return std::make_unique<CDrawRedact>(); }},
    {"CDrawMarker", [] { return std::make_unique<CDrawMarker>(); }},
};

const RegisteredClass* FindClass(const QByteArray& name)
{
    for (const RegisteredClass& c : kClasses)
        if (name == c.name)
            return &c;
    return nullptr;
}

} // namespace

// --- ArchiveWriter --------------------------------------------------------------------

void ArchiveWriter::WriteU8(std::uint8_t v)
{
    m_bytes.append(char(v));
}

void ArchiveWriter::WriteU16(std::uint16_t v)
{
    WriteU8(std::uint8_t(v));
    WriteU8(std::uint8_t(v >> 8));
}

void ArchiveWriter::WriteU32(std::uint32_t v)
{
    WriteU16(std::uint16_t(v));
    WriteU16(std::uint16_t(v >> 16));
}

void ArchiveWriter::WriteFloat(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU32(bits);
}

void ArchiveWriter::WriteBytes(const QByteArray& bytes)
{
    m_bytes.append(bytes);
}

// The length takes one byte, or an escape of 0xFF and two bytes, or a further escape of 0xFFFF and
// four. "abc" becomes FF FE FF 03 and six bytes of text; a length of 300 is written as FF 2C 01
// after the marker.
void ArchiveWriter::WriteString(const QString& s)
{
    WriteU8(0xFF);
    WriteU16(kWideMarker);
    const auto length = std::uint32_t(s.size());
    if (length < 0xFF) {
        WriteU8(std::uint8_t(length));
    } else if (length < 0xFFFE) {
        WriteU8(0xFF);
        WriteU16(std::uint16_t(length));
    } else {
        WriteU8(0xFF);
        WriteU16(0xFFFF);
        WriteU32(length);
    }
    for (const QChar c : s)
        WriteU16(c.unicode());
}

void ArchiveWriter::WriteCount(std::uint32_t count)
{
    if (count < 0xFFFF) {
        WriteU16(std::uint16_t(count));
    } else {
        WriteU16(0xFFFF);
        WriteU32(count);
    }
}

void ArchiveWriter::WriteIndexTag(std::uint32_t index, bool isClass)
{
    // Class index 3 becomes 0x8003. Index 0x7FFF cannot use the short form: it would equal
    // kBigObjectTag, or kNewClassTag once the class bit is set.
    if (index < kBigObjectTag) {
        WriteU16(std::uint16_t(index | (isClass ? kClassTag : 0)));
    } else {
        WriteU16(kBigObjectTag);
        WriteU32(index | (isClass ? kBigClassTag : 0));
    }
}

// The first CDrawRect in an archive writes its name, and the class takes index 1 and the object 2.
// A second one writes only 0x8001 and takes index 3, so a new class after it gets 4.
void ArchiveWriter::WriteObject(const CDrawObj& object)
{
    const QByteArray name(object.ClassName());
    const auto known = std::find(m_classes.begin(), m_classes.end(), name);
    if (known == m_classes.end()) {
        WriteU16(kNewClassTag);
        WriteU16(0); // schema
        WriteU16(std::uint16_t(name.size()));
        WriteBytes(name);
        m_classes.push_back(name);
        m_classIndex.push_back(m_nextIndex++);
    } else {
        WriteIndexTag(m_classIndex[std::size_t(known - m_classes.begin())], true);
    }
    // Taken before the record is written, as ReadObject adds its entry before calling Load.
    ++m_nextIndex; // the object's own index
    object.Store(*this);
}

QByteArray WriteObjectArchive(const std::vector<const CDrawObj*>& objects)
{
    ArchiveWriter out;
    out.WriteCount(std::uint32_t(objects.size()));
    for (const CDrawObj* object : objects)
        out.WriteObject(*object);
    return out.bytes();
}

// --- ArchiveReader --------------------------------------------------------------------

ArchiveReader::ArchiveReader(const QByteArray& bytes)
    : m_bytes(bytes), m_pictureBudget(kMaxPicturePixels)
{
}

bool ArchiveReader::Need(std::size_t n)
{
    // m_pos never passes the end, so the subtraction cannot wrap, whereas adding a huge n to m_pos
    // could. A failed check consumes nothing.
    if (!m_ok || n > std::size_t(m_bytes.size()) - m_pos) {
        m_ok = false;
        return false;
    }
    return true;
}

std::uint8_t ArchiveReader::ReadU8()
{
    if (!Need(1))
        return 0;
    return std::uint8_t(m_bytes[qsizetype(m_pos++)]);
}

std::uint16_t ArchiveReader::ReadU16()
{
    if (!Need(2))
        return 0;
    // Read in a statement of its own: the operands of | have no fixed order of evaluation, and the
    // low byte must come first.
    const std::uint16_t lo = ReadU8();
    return std::uint16_t(lo | (ReadU8() << 8));
}

std::uint32_t ArchiveReader::ReadU32()
{
    if (!Need(4))
        return 0;
    const std::uint32_t lo = ReadU16();
    return lo | (std::uint32_t(ReadU16()) << 16);
}

float ArchiveReader::ReadFloat()
{
    const std::uint32_t bits = ReadU32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    // NaN and infinity come through unchanged, so ok() says nothing about the value.
    return v;
}

QByteArray ArchiveReader::ReadBytes(std::uint32_t count)
{
    if (!Need(count))
        return {};
    const QByteArray bytes = m_bytes.mid(qsizetype(m_pos), qsizetype(count));
    m_pos += count;
    return bytes;
}

// Undoes the length escapes of WriteString and also accepts narrow strings, which lack the wide
// marker, and 64-bit lengths. The division in the length check avoids overflow: with 19 bytes
// left, a wide length of 10 fails because 19 / 2 is 9.
QString ArchiveReader::ReadString()
{
    bool wide = false;
    std::uint64_t length = ReadU8();
    if (length == 0xFF) {
        length = ReadU16();
        if (length == kWideMarker) {
            wide = true;
            length = ReadU8();
            if (length == 0xFF)
                length = ReadU16();
        }
        if (length == 0xFFFF) {
            length = ReadU32();
            if (length == 0xFFFFFFFFu) {
                const std::uint64_t lo = ReadU32();
                length = lo | (std::uint64_t(ReadU32()) << 32);
            }
        }
    }
    // Checked against what remains before anything is allocated.
    if (!m_ok || length > remaining() / (wide ? 2 : 1)) {
        m_ok = false;
        return {};
    }
    if (!wide) // bytes of a single-byte code page
        return QString::fromLatin1(ReadBytes(std::uint32_t(length)));
    QString s(qsizetype(length), Qt::Uninitialized);
    for (std::uint64_t i = 0; i < length; ++i)
        s[qsizetype(i)] = QChar(ReadU16());
    return s;
}

std::uint32_t ArchiveReader::ReadCount()
{
    std::uint64_t count = ReadU16();
    if (count == 0xFFFF) {
        count = ReadU32();
        if (count == 0xFFFFFFFFu) {
            const std::uint64_t lo = ReadU32();
            count = lo | (std::uint64_t(ReadU32()) << 32);
        }
    }
    // With 10 bytes left, at most 5 objects can follow; a failed read makes remaining() 0 as well.
    if (!m_ok || count > remaining() / kMinObjectBytes) {
        m_ok = false;
        return 0;
    }
    return std::uint32_t(count);
}

std::unique_ptr<CDrawObj> ArchiveReader::ReadObject()
{
    const std::uint16_t tag = ReadU16();
    if (!m_ok)
        return nullptr;
    QByteArray name;
    if (tag == kNewClassTag) {
        const std::uint16_t schema = ReadU16();
        const std::uint16_t length = ReadU16();
        // Checked before the name is read, so at most 63 bytes are taken.
        if (!m_ok || length >= kMaxClassNameLength) {
            m_ok = false;
            return nullptr;
        }
        name = ReadBytes(length);
        if (!m_ok || schema != 0 || !FindClass(name)) {
            m_ok = false;
            return nullptr;
        }
        // The class gets its index before its first object does, as in WriteObject.
        m_entries.push_back(name);
    } else {
        std::uint32_t index = 0;
        if (tag == kBigObjectTag) {
            const std::uint32_t big = ReadU32();
            // Without the class bit it refers to an object read before: a list never
            // holds the same object twice, so that is damage too.
            if (!(big & kBigClassTag))
                m_ok = false;
            index = big & ~kBigClassTag;
        } else if (tag & kClassTag) {
            index = tag & ~kClassTag;
        } else {
            m_ok = false; // null object or an object read before
        }
        // An empty entry is the null object or an object read earlier; neither names a class.
        // Class entries are never empty, because FindClass accepted their names.
        if (!m_ok || index >= m_entries.size() || m_entries[index].isEmpty()) {
            m_ok = false;
            return nullptr;
        }
        name = m_entries[index];
    }
    // FindClass cannot return null here: the name has just passed it, or comes from an entry that
    // did.
    std::unique_ptr<CDrawObj> object = FindClass(name)->create();
    m_entries.push_back(QByteArray()); // the object's index
    // Load may return true although one of its reads failed, so the latch is tested too.
    if (!object->Load(*this) || !m_ok) {
        m_ok = false;
        return nullptr;
    }
    return object;
}

// A refusal here leaves ok() unchanged; it is the calling record that must turn it into a failure.
std::optional<QImage> ArchiveReader::DecodePicture(const QByteArray& png)
{
    // PNG only: the format is fixed, not guessed from the bytes.
    if (!png.startsWith(QByteArray::fromRawData(kPngSignature, sizeof kPngSignature - 1)))
        return std::nullopt;
    QBuffer buffer;
    buffer.setData(png);
    if (!buffer.open(QIODevice::ReadOnly))
        return std::nullopt;
    {
        // The pictures of one archive share the one limit.
        const QSize size = QImageReader(&buffer, "png").size();
        if (!IsPictureSizeAllowed(size))
            return std::nullopt;
        // Widened before multiplying, so the product cannot overflow an int.
        const std::int64_t pixels = std::int64_t(size.width()) * size.height();
        if (pixels > m_pictureBudget)
            return std::nullopt;
        // Charged before decoding, and not returned if decoding fails. With a budget of 100
        // pixels, a picture of 60 leaves 40, and a second one of 60 is refused.
        m_pictureBudget -= pixels;
    }
    // Asking for the size has moved the read position past the header.
    buffer.seek(0);
    QImage picture = ReadPicture(buffer);
    if (picture.isNull())
        return std::nullopt;
    return picture;
}

// An archive with a count of 0 gives an empty list, which differs from the nullopt of a damaged
// one.
std::optional<std::vector<std::unique_ptr<CDrawObj>>> ReadObjectArchive(const QByteArray& bytes)
{
    ArchiveReader in(bytes);
    const std::uint32_t count = in.ReadCount();
    std::vector<std::unique_ptr<CDrawObj>> objects;
    for (std::uint32_t i = 0; i < count && in.ok(); ++i) {
        std::unique_ptr<CDrawObj> object = in.ReadObject();
        if (!object)
            return std::nullopt;
        objects.push_back(std::move(object));
    }
    if (!in.ok())
        return std::nullopt;
    return objects;
}
