/*
 * Pins down the byte format of object archives and the behaviour of pasting them. Expected
 * archives are built by hand with Bytes and compared with what WriteObjectArchive produces;
 * further tests read archives back and compare descriptions and rewritten bytes. A table of
 * damaged archives is used twice, once against the reader and once against a document that must
 * stay unchanged. The fixtures reset the shared object defaults around each test, because new
 * objects take their font, colour and size from them.
 */
#include "DocTestSupport.h"
#include "document/DrawObj.h"
#include "document/ObjArchive.h"

#include <bit>
#include <cstring>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFontDatabase>

#include <gtest/gtest.h>

namespace {

const QString kFamily = QStringLiteral("DejaVu Sans");

// Little-endian bytes written by hand, field by field.
struct Bytes
{
    // Keeps the low eight bits. Like the other writers it returns the object itself, so calls can
    // be chained in file order.
    Bytes& u8(unsigned v)
    {
        b.append(char(v));
        return *this;
    }
    // The low byte goes first: 0x8001 is written as 01 80.
    Bytes& u16(unsigned v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(std::uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // Copies the bit pattern and converts nothing: 48 is 0x42400000 and is written as 00 00 40 42.
    Bytes& f32(float v)
    {
        std::uint32_t bits;
        std::memcpy(&bits, &v, 4);
        return u32(bits);
    }
    // Writes neither a length nor a terminating zero; newClass puts the length in front itself.
    Bytes& ascii(const char* s)
    {
        b.append(s);
        return *this;
    }
    // Introduces a class at its first use: the tag 0xFFFF, schema 0, the length of the name and
    // the name. Later objects of the class use 0x8000 plus its index instead.
    Bytes& newClass(const char* name)
    {
        return u16(0xFFFF).u16(0).u16(unsigned(strlen(name))).ascii(name);
    }
    // The 24 bytes that start each object's data: four edges, colour and size step. Negative
    // values go out in two's complement, so -5 becomes FB FF FF FF.
    Bytes& obj(int l, int t, int r, int bo, std::uint32_t colour, int step)
    {
        return u32(std::uint32_t(l))
            .u32(std::uint32_t(t))
            .u32(std::uint32_t(r))
            .u32(std::uint32_t(bo))
            .u32(colour)
            .u32(std::uint32_t(step));
    }
    // Marker FF FE FF, one length byte, then 16 bits per character: "Hi" gives FF FE FF 02 48 00
    // 69 00. It is only right for fewer than 255 characters, because a length byte of 0xFF
    // announces the longer form.
    Bytes& wide(const QString& s)
    {
        u8(0xFF).u16(0xFFFE).u8(unsigned(s.size()));
        for (QChar c : s)
            u16(c.unicode());
        return *this;
    }
    Bytes& raw(const QByteArray& bytes)
    {
        b.append(bytes);
        return *this;
    }
    QByteArray b;
};

// The pointers are borrowed and hold only while the given objects live. The order is kept, as it
// decides the order in the archive.
std::vector<const CDrawObj*> Pointers(const std::vector<std::unique_ptr<CDrawObj>>& objects)
{
    std::vector<const CDrawObj*> list;
    for (const auto& o : objects)
        list.push_back(o.get());
    return list;
}

// Writes archives into the fuzz seed folder when VELLUMO_ARCHIVE_SEEDS names one.
void Seed(const char* name, const QByteArray& archive)
{
    // Without the variable, or with an empty seed name, nothing is written; callers pass "" for
    // archives that should not become seeds.
    const QByteArray dir = qgetenv("VELLUMO_ARCHIVE_SEEDS");
    if (dir.isEmpty() || !*name)
        return;
    QFile file(QDir(QString::fromLocal8Bit(dir)).filePath(QString::fromLatin1(name)));
    if (file.open(QIODevice::WriteOnly))
        file.write(archive);
}

class Archive : public ::testing::Test
{
protected:
    // The exact bytes contain the font family, so the test stops here if the font is missing. The
    // defaults are reset before the family is set, since the reset would overwrite it.
    void SetUp() override
    {
        ASSERT_TRUE(QFontDatabase::hasFamily(kFamily));
        TheObjectDefaults() = ObjectDefaults();
        TheObjectDefaults().fontFamily = kFamily;
    }
    // The defaults are shared by the whole process, so later tests would otherwise inherit this
    // font.
    void TearDown() override { TheObjectDefaults() = ObjectDefaults(); }

    // Writes the objects, reads them back and compares them one by one in order.
    static void ExpectRoundTrip(const std::vector<std::unique_ptr<CDrawObj>>& objects,
                                const char* seed)
    {
        const QByteArray bytes = WriteObjectArchive(Pointers(objects));
        Seed(seed, bytes);
        auto read = ReadObjectArchive(bytes);
        ASSERT_TRUE(read);
        ASSERT_EQ(read->size(), objects.size());
        for (std::size_t i = 0; i < objects.size(); ++i)
            EXPECT_EQ(Describe(*(*read)[i]), Describe(*objects[i])) << i;
        // Writing the read objects again must give the same bytes, which also covers fields that
        // Describe might not mention.
        EXPECT_EQ(WriteObjectArchive(Pointers(*read)), bytes);
    }
};

} // namespace

TEST_F(Archive, TwoRectanglesAndATextAreWrittenByteForByte)
{
    // The first rectangle keeps its defaults, so its expected record shows them: colour 0x0000FF,
    // size step 2, shape kind 0 and corner 64.
    CDrawRect first(Rect(1, 2, 30, 40));
    CDrawRect second(Rect(-5, -6, 7, 8));
    second.m_shapeKind = CDrawRect::Ellipse;
    second.m_cornerSize = 9;
    second.m_color = 0x00ABCDEF;
    second.m_sizeIndex = 4;
    CDrawText text(Rect(10, 20, 0, 0));
    text.m_text = QStringLiteral("Hi");
    // Set by hand after the text, so the expected edges don't depend on how wide the font draws
    // "Hi".
    text.m_rect = Rect(10, 20, 60, 50);

    Bytes expected;
    // Classes and objects share one running index. After class 1 come the objects 2 and 3, and so
    // CDrawText becomes class 4. The second rectangle refers back with 0x8000 + 1.
    expected.u16(3)
        .newClass("CDrawRect")          // class 1
        .obj(1, 2, 30, 40, 0x0000FF, 2) // object 2
        .u16(0)
        .u32(64)
        .u16(0x8001) // class 1 again; object 3
        .obj(-5, -6, 7, 8, 0x00ABCDEF, 4)
        .u16(2)
        .u32(9)
        .newClass("CDrawText") // class 4, object 5
        .obj(10, 20, 60, 50, 0x0000FF, 2)
        .wide(kFamily)
        .f32(48)
        .u32(FontBold)
        .u32(0)
        .wide(QStringLiteral("Hi"));
    const QByteArray written = WriteObjectArchive({&first, &second, &text});
    // Compared as spaced hex, so a failure shows which byte differs.
    EXPECT_EQ(written.toHex(' '), expected.b.toHex(' '));
    Seed("example", written);
}

TEST_F(Archive, LinesAndImagesAreWrittenByteForByte)
{
    // The line runs from the lower right to the upper left. Its edges have to be written unsorted,
    // or the arrow would lose its direction.
    CDrawLine arrow(Rect(100, 100, 10, 10));
    arrow.SetArrow(true);
    const QImage picture = VariedPicture();
    // An empty rectangle takes the size of the picture, which is why the expected record holds 7
    // and 5.
    CDrawImage image(Rect(0, 0, 0, 0), picture, 40);
    // An image without a picture keeps its rectangle and is written with a data length of 0 and no
    // bytes after it.
    CDrawImage empty(Rect(3, 3, 4, 4), QImage(), 100);
    const QByteArray png = Png(picture);
    Bytes expected;
    // CDrawLine is class 1, its object 2 and CDrawImage class 3, so the second image refers back
    // with 0x8003.
    expected.u16(3)
        .newClass("CDrawLine")
        .obj(100, 100, 10, 10, 0x0000FF, 2)
        .u32(1)
        .newClass("CDrawImage") // the opacity does not travel
        .obj(0, 0, 7, 5, 0x0000FF, 2)
        .u32(std::uint32_t(png.size()))
        .raw(png)
        .u16(0x8003)
        .obj(3, 3, 4, 4, 0x0000FF, 2)
        .u32(0);
    EXPECT_EQ(WriteObjectArchive({&arrow, &image, &empty}).toHex(' '), expected.b.toHex(' '));
}

TEST_F(Archive, RedactionsAndMarkersAreWrittenByteForByte)
{
    CDrawRedact redact(Rect(40, 30, 2, 3), CDrawRedact::Solid);
    CDrawMarker marker(Rect(-8, 0, 16, 24), 7);
    marker.m_sizeIndex = 1;
    // Created without a kind, it has to be written as 0, while Solid above is written as 1.
    CDrawRedact pixelate(Rect(0, 0, 9, 9));
    Bytes expected;
    expected.u16(3)
        .newClass("CDrawRedact") // class 1, object 2
        .obj(40, 30, 2, 3, 0x0000FF, 2)
        .u16(1)
        .newClass("CDrawMarker") // class 3, object 4
        .obj(-8, 0, 16, 24, 0x0000FF, 1)
        .u32(7)
        .u16(0x8001)
        .obj(0, 0, 9, 9, 0x0000FF, 2)
        .u16(0);
    const QByteArray written = WriteObjectArchive({&redact, &marker, &pixelate});
    EXPECT_EQ(written.toHex(' '), expected.b.toHex(' '));
    Seed("redact_marker", written);
}

// Checks each length form at its limits: one byte up to 254, a 16-bit length after FF up to
// 0xFFFD, and a 32-bit length after FF FF FF from 0xFFFE on. The 16-bit value 0xFFFE can't serve
// as a length, because after FF it is the marker for wide strings.
TEST_F(Archive, StringLengthsTakeTheirThreeForms)
{
    struct Case
    {
        int length;
        QByteArray header;
    };
    // The spaces only separate the parts for the eye; fromHex skips them. 70000 is 0x11170 and so
    // reads 70 11 01 00.
    const Case cases[] = {
        {0, QByteArray::fromHex("fffeff00")},
        {254, QByteArray::fromHex("fffefffe")},
        {255, QByteArray::fromHex("fffeffffff00")},
        {0xFFFD, QByteArray::fromHex("fffeffff fdff")},
        {0xFFFE, QByteArray::fromHex("fffeffffffff feff0000")},
        {70000, QByteArray::fromHex("fffeffffffff 70110100")},
    };
    for (const Case& c : cases) {
        // The two bytes of this character differ, so swapped bytes would show when the string is
        // read back.
        const QString s(c.length, QChar(0x263A));
        ArchiveWriter out;
        out.WriteString(s);
        EXPECT_EQ(out.bytes().left(c.header.size()).toHex(), c.header.toHex()) << c.length;
        // Two bytes per character and nothing after them, in particular no terminating zero.
        EXPECT_EQ(out.bytes().size(), c.header.size() + 2 * c.length) << c.length;
        ArchiveReader in(out.bytes());
        EXPECT_EQ(in.ReadString(), s) << c.length;
        EXPECT_TRUE(in.ok());
        EXPECT_EQ(in.remaining(), 0u);
    }
    // Strings without the wide marker are single bytes.
    const QByteArray narrow = QByteArray::fromHex("03616263");
    ArchiveReader in(narrow);
    EXPECT_EQ(in.ReadString(), QStringLiteral("abc"));
}

TEST_F(Archive, EveryKindRoundTrips)
{
    const auto objects = EveryKindOfObject();
    ExpectRoundTrip(objects, "every_kind");
    // Also stores one seed per object, so that each kind is available on its own.
    for (std::size_t i = 0; i < objects.size(); ++i)
        Seed(("kind_" + std::to_string(i)).c_str(), WriteObjectArchive({objects[i].get()}));
}

TEST_F(Archive, LongTextsRoundTripInEveryLengthForm)
{
    // The lengths lie on both sides of the two form changes, and 100000 needs more than 16 bits.
    for (int length : {254, 255, 0xFFFD, 0xFFFE, 100000}) {
        std::vector<std::unique_ptr<CDrawObj>> objects;
        auto text = std::make_unique<CDrawText>(Rect(0, 0, 0, 0));
        text->m_text = QString(length, QLatin1Char('x'));
        // A last character beyond Latin-1 shows that the end of the text arrives whole and with
        // its full 16 bits.
        text->m_text[length - 1] = QChar(0xD7FF);
        objects.push_back(std::move(text));
        SCOPED_TRACE(length);
        ExpectRoundTrip(objects, length == 255 ? "long_text" : "");
    }
}

TEST_F(Archive, IndexesFrom0x7FFFTakeTheWideForm)
{
    // 0x7FFF rectangles use the indexes 1 .. 0x8000, so the next new class is 0x8001.
    std::vector<std::unique_ptr<CDrawObj>> objects;
    // The rectangles' class takes index 1 and the 0x7FFF objects take 2 to 0x8000.
    for (int i = 0; i < 0x7FFF; ++i)
        objects.push_back(std::make_unique<CDrawRect>(Rect(i % 100, 0, 10, 10)));
    objects.push_back(std::make_unique<CDrawText>(Rect(0, 0, 0, 0)));
    ArchiveWriter out;
    // The second text is written separately further down, so it has to be counted here.
    out.WriteCount(std::uint32_t(objects.size() + 1));
    for (const auto& o : objects)
        out.WriteObject(*o);
    const qsizetype before = out.bytes().size();
    CDrawText second(Rect(5, 5, 0, 0));
    out.WriteObject(second);
    // The short tag 0x7FFF announces a 32-bit index. The text class has index 0x8001, and with the
    // top bit for a class that is 0x80008001, written as 01 80 00 80.
    EXPECT_EQ(out.bytes().mid(before, 6).toHex(' '),
              QByteArray::fromHex("ff7f01800080").toHex(' '));
    objects.push_back(std::make_unique<CDrawText>(Rect(5, 5, 0, 0)));
    // The two lines add a new class after the limit and a reference back to it, so reading has to
    // keep the same count as writing.
    objects.push_back(std::make_unique<CDrawLine>(Rect(1, 1, 2, 2)));
    objects.push_back(std::make_unique<CDrawLine>(Rect(3, 3, 2, 2)));
    ExpectRoundTrip(objects, "");

    // A count of 0xFFFF or more is written in its long form.
    ArchiveWriter counts;
    // 0xFFFE is the last count that fits the short form, as 0xFFFF itself announces the long one.
    counts.WriteCount(0xFFFE);
    counts.WriteCount(0xFFFF);
    EXPECT_EQ(counts.bytes().toHex(), QByteArray("feff"
                                                 "ffffffff0000"));
}

namespace {

struct Damage
{
    const char* name;
    QByteArray bytes;
};

// Four different kinds in one archive, so cutting it at each byte hits many sorts of fields.
QByteArray ValidList()
{
    CDrawRect rect(Rect(1, 2, 3, 4));
    CDrawText text(Rect(0, 0, 0, 0));
    text.m_text = QStringLiteral("ab");
    CDrawImage image(Rect(0, 0, 0, 0), VariedPicture(), 100);
    CDrawLine line(Rect(0, 0, 5, 5));
    return WriteObjectArchive({&rect, &text, &image, &line});
}

// The data of a rectangle without its class tag, 24 + 2 + 4 bytes, so that a row can put any tag
// in front.
Bytes RectRecord()
{
    return Bytes().obj(1, 2, 3, 4, 0xFF, 2).u16(0).u32(64);
}

// The length always matches the data, so a refusal can only be due to the picture itself.
Bytes ImageWith(const QByteArray& data)
{
    return Bytes()
        .u16(1)
        .newClass("CDrawImage")
        .obj(0, 0, 5, 5, 0, 2)
        .u32(std::uint32_t(data.size()))
        .raw(data);
}

// One text whose font size field holds the given bits.
Bytes TextWithSizeBits(std::uint32_t bits)
{
    // Takes raw bits because the table also needs a value that is not a number.
    return Bytes()
        .u16(1)
        .newClass("CDrawText")
        .obj(0, 0, 9, 9, 0xFF, 2)
        .wide(kFamily)
        .u32(bits)
        .u32(0)
        .u32(0)
        .wide(QStringLiteral("a"));
}

std::vector<Damage> DamagedArchives()
{
    // Each row fails for one reason. "count beyond the data", for example, announces 5 objects and
    // holds one. In "class index of an object" the rectangle class is index 1 and its object 2, so
    // 0x8002 points at an object where a class is needed.
    std::vector<Damage> rows = {
        {"empty", {}},
        {"count beyond the data", Bytes().u16(5).newClass("CDrawRect").raw(RectRecord().b).b},
        {"long count beyond the data",
         Bytes().u16(0xFFFF).u32(0x7FFFFFFF).newClass("CDrawRect").raw(RectRecord().b).b},
        {"longest count", Bytes().u16(0xFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF).u32(0xFFFFFFFF).b},
        {"class index never written", Bytes().u16(1).u16(0x8005).raw(RectRecord().b).b},
        {"class index of an object", Bytes()
                                         .u16(2)
                                         .newClass("CDrawRect")
                                         .raw(RectRecord().b)
                                         .u16(0x8002)
                                         .raw(RectRecord().b)
                                         .b},
        {"reference to an object read before",
         Bytes().u16(2).newClass("CDrawRect").raw(RectRecord().b).u16(0x0002).b},
        {"wide reference to an object",
         Bytes().u16(2).newClass("CDrawRect").raw(RectRecord().b).u16(0x7FFF).u32(2).b},
        {"wide class index never written", Bytes()
                                               .u16(2)
                                               .newClass("CDrawRect")
                                               .raw(RectRecord().b)
                                               .u16(0x7FFF)
                                               .u32(0x80000009)
                                               .raw(RectRecord().b)
                                               .b},
        {"null object", Bytes().u16(1).u16(0).b},
        {"schema 1",
         Bytes().u16(1).u16(0xFFFF).u16(1).u16(9).ascii("CDrawRect").raw(RectRecord().b).b},
        {"unknown class", Bytes().u16(1).newClass("CDrawCirc").raw(RectRecord().b).b},
        {"abstract base class", Bytes().u16(1).newClass("CDrawObj").raw(RectRecord().b).b},
        {"class name of 64 bytes",
         Bytes().u16(1).u16(0xFFFF).u16(0).u16(64).raw(QByteArray(64, 'C')).raw(RectRecord().b).b},
        {"size step 5",
         Bytes().u16(1).newClass("CDrawRect").obj(1, 2, 3, 4, 0xFF, 5).u16(0).u32(64).b},
        {"negative size step",
         Bytes().u16(1).newClass("CDrawLine").obj(1, 2, 3, 4, 0xFF, -1).u32(0).b},
        {"coordinate far outside any picture", Bytes()
                                                   .u16(1)
                                                   .newClass("CDrawRect")
                                                   .obj(-0x7FFFFFFF, 2, 0x7FFFFFFF, 4, 0xFF, 2)
                                                   .u16(0)
                                                   .u32(64)
                                                   .b},
        {"shape kind 3",
         Bytes().u16(1).newClass("CDrawRect").obj(1, 2, 3, 4, 0xFF, 2).u16(3).u32(64).b},
        {"negative corner",
         Bytes().u16(1).newClass("CDrawRect").obj(1, 2, 3, 4, 0xFF, 2).u16(1).u32(0xFFFFFFF0).b},
        {"redaction kind 2",
         Bytes().u16(1).newClass("CDrawRedact").obj(1, 2, 3, 4, 0xFF, 2).u16(2).b},
        {"marker number 0",
         Bytes().u16(1).newClass("CDrawMarker").obj(1, 2, 3, 4, 0xFF, 2).u32(0).b},
        {"marker number beyond the steps",
         Bytes().u16(1).newClass("CDrawMarker").obj(1, 2, 3, 4, 0xFF, 2).u32(100000).b},
        {"marker without its number",
         Bytes().u16(1).newClass("CDrawMarker").obj(1, 2, 3, 4, 0xFF, 2).u16(1).b},
        {"font size not a number", TextWithSizeBits(0x7FC00000).b},
        {"font size beyond any screen", TextWithSizeBits(std::bit_cast<std::uint32_t>(1e9f)).b},
        {"string longer than the data", Bytes()
                                            .u16(1)
                                            .newClass("CDrawText")
                                            .obj(0, 0, 9, 9, 0xFF, 2)
                                            .u8(0xFF)
                                            .u16(0xFFFE)
                                            .u8(0xFF)
                                            .u16(0xFFFF)
                                            .u32(100000)
                                            .u16('a')
                                            .b},
        {"64-bit string length", Bytes()
                                     .u16(1)
                                     .newClass("CDrawText")
                                     .obj(0, 0, 9, 9, 0xFF, 2)
                                     .u8(0xFF)
                                     .u16(0xFFFF)
                                     .u32(0xFFFFFFFF)
                                     .u32(0)
                                     .u32(0x10000)
                                     .b},
        {"picture longer than the data", Bytes()
                                             .u16(1)
                                             .newClass("CDrawImage")
                                             .obj(0, 0, 5, 5, 0, 2)
                                             .u32(1000)
                                             .raw(Png(VariedPicture()).left(100))
                                             .b},
        {"huge PNG header", ImageWith(PngClaiming(100000, 100000)).b},
        {"PNG beyond the pixel limit", ImageWith(PngClaiming(20000, 10001)).b},
        {"not PNG bytes", ImageWith(QByteArray("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14)).b},
        {"BMP bytes", ImageWith([] {
                          // A whole, readable picture in another format. It must be refused
                          // because the archive holds PNG data, even though Qt could decode it.
                          QByteArray bmp;
                          QBuffer buffer(&bmp);
                          buffer.open(QIODevice::WriteOnly);
                          VariedPicture().save(&buffer, "BMP");
                          return bmp;
                      }())
                          .b},
        {"PNG with a damaged body",
         ImageWith(Png(VariedPicture()).left(60) + QByteArray(40, 'x')).b},
    };
    const QByteArray valid = ValidList();
    // Adds each shorter beginning of the valid archive, from 0 bytes to one byte less than the
    // whole. The full length is left out because it reads.
    for (qsizetype n = 0; n < valid.size(); ++n)
        rows.push_back({"truncated", valid.left(n)});
    return rows;
}

} // namespace

TEST_F(Archive, TheControlsOfTheDamagedTableAreRead)
{
    // Without the damage the same constructions read, so each row below fails for its own
    // reason.
    EXPECT_TRUE(ReadObjectArchive(ValidList()));
    EXPECT_TRUE(ReadObjectArchive(Bytes().u16(1).newClass("CDrawRect").raw(RectRecord().b).b));
    // Shows that PngClaiming itself makes a readable picture, so the huge sizes in the table fail
    // for their size.
    EXPECT_TRUE(ReadObjectArchive(ImageWith(PngClaiming(7, 5)).b));
    EXPECT_TRUE(ReadObjectArchive(TextWithSizeBits(std::bit_cast<std::uint32_t>(30.0f)).b));
    EXPECT_TRUE(ReadObjectArchive(
        Bytes().u16(1).newClass("CDrawRedact").obj(1, 2, 3, 4, 0xFF, 2).u16(1).b));
    // 99999 is the highest marker number accepted; the table has 100000, the first one beyond it.
    EXPECT_TRUE(ReadObjectArchive(
        Bytes().u16(1).newClass("CDrawMarker").obj(1, 2, 3, 4, 0xFF, 2).u32(99999).b));
    EXPECT_TRUE(ReadObjectArchive(Bytes().u16(0).b)) << "an empty list is no damage";
}

TEST_F(Archive, DamagedArchivesAreRefusedWhole)
{
    // The truncated rows share one name, so the message adds the size to tell them apart.
    for (const Damage& d : DamagedArchives())
        EXPECT_FALSE(ReadObjectArchive(d.bytes)) << d.name << " (" << d.bytes.size() << " bytes)";
}

namespace {

// Adds a document with one view and a 40 x 30 picture. doc is declared last and therefore
// destroyed first, while the capture, host and view it was given still exist.
class Paste : public Archive
{
protected:
    // The base class must run first, as it sets the font and the defaults. Clearing the modified
    // mark comes last, so that a later IsModified reflects only what the test did.
    void SetUp() override
    {
        Archive::SetUp();
        tc.settings.Flags = 0;
        tc.settings.Effects = 0;
        doc.m_pCapture = &tc.capture;
        doc.AddView(&view);
        tc.capture.LoadFromImage(SolidImage(40, 30, 0xFF3080C0u));
        doc.RebuildSnapshot();
        doc.SetModified(false);
    }

    TestCapture tc;
    RecordingHost host;
    RecordingView view;
    CVellDoc doc{tc.settings, host};
};

} // namespace

// A refused archive must leave no trace: no objects, no modified mark and the same selection.
TEST_F(Paste, DamagedArchivesPasteNothing)
{
    doc.AddObject(std::make_unique<CDrawRect>(Rect(0, 0, 5, 5)));
    doc.SetModified(false);
    view.selection = {doc.m_objects.front().get()};
    // All rows run against the same document without a reset, so an object left behind by one row
    // would also upset the counts of those after it.
    for (const Damage& d : DamagedArchives()) {
        QList<CDrawObj*> pasted;
        EXPECT_FALSE(doc.PasteArchive(d.bytes, &pasted)) << d.name;
        EXPECT_TRUE(pasted.isEmpty()) << d.name;
        EXPECT_EQ(doc.m_objects.size(), 1u) << d.name;
        EXPECT_FALSE(doc.IsModified()) << d.name;
        EXPECT_EQ(view.selection.size(), 1u) << d.name << ": the selection stays";
    }
}

TEST_F(Paste, PastesLandOnTheNextFreeDiagonal)
{
    const auto originals = EveryKindOfObject();
    const QByteArray archive = WriteObjectArchive(Pointers(originals));
    // The first paste lands on the originals' place, each further one 20 further on.
    for (int round = 0; round <= 2; ++round) {
        QList<CDrawObj*> pasted;
        ASSERT_TRUE(doc.PasteArchive(archive, &pasted));
        ASSERT_EQ(pasted.size(), qsizetype(originals.size()));
        // The objects come back in archive order, so they can be compared by index. In the third
        // round each one has moved by (40, 40).
        for (qsizetype i = 0; i < pasted.size(); ++i) {
            EXPECT_EQ(pasted[i]->m_pDoc, &doc);
            EXPECT_EQ(pasted[i]->m_rect,
                      originals[std::size_t(i)]->m_rect.translated(20 * round, 20 * round))
                << round << " " << i;
        }
    }
    EXPECT_TRUE(doc.IsModified());
    // Three rounds, and each must have added the whole set next to the earlier ones.
    EXPECT_EQ(doc.m_objects.size(), 3 * originals.size());
    EXPECT_TRUE(view.hints.back().hint == HintList);
}

TEST_F(Paste, PastedObjectsKeepTheirFieldsButNotTheirOpacity)
{
    CDrawImage faded(Rect(0, 0, 0, 0), VariedPicture(), 40);
    auto text = std::make_unique<CDrawText>(Rect(3, 4, 0, 0));
    text->SetText(QStringLiteral("note"));
    text->SetFontStyleBit(FontItalic, true);
    text->SetAlignment(2);
    // Set by hand after the text and style, so a rectangle fitted to the text again on pasting
    // would show.
    text->m_rect = Rect(3, 4, 300, 200);
    CDrawLine line(Rect(0, 0, 30, 30));
    line.SetSize(4);
    // Set to another value after the line got its size, so that the 4 checked at the end can only
    // come from the paste.
    TheObjectDefaults().sizeIndex = 1;
    QList<CDrawObj*> pasted;
    ASSERT_TRUE(doc.PasteArchive(WriteObjectArchive({&faded, text.get(), &line}), &pasted));
    ASSERT_EQ(pasted.size(), 3);
    // The archive has no field for the opacity, so the 40 is lost and the image comes back fully
    // opaque. The casts rely on the order in which the three objects were written.
    EXPECT_EQ(static_cast<CDrawImage*>(pasted[0])->m_opacity, 100);
    const auto* t = static_cast<CDrawText*>(pasted[1]);
    EXPECT_EQ(t->m_rect, Rect(3, 4, 300, 200)) << "not re-fitted";
    EXPECT_TRUE(t->m_textStyle.font->italic());
    EXPECT_EQ(t->m_textStyle.alignment, 2);
    // The pen is not in the archive; it has to be rebuilt from size step 4, which gives a width of
    // 10.
    EXPECT_EQ(static_cast<CDrawLine*>(pasted[2])->m_pen.width(), 10);
    EXPECT_EQ(TheObjectDefaults().sizeIndex, 4) << "the last pasted object hands on its size";
}
