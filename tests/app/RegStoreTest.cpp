/*
 * Exercises a text-backed store of keys and typed values, from single lines up to whole files.
 * Parsing tests feed bytes to Parse and look values up by key and name; round-trip tests also
 * compare the text that Serialize returns. Tests that touch the disk declare a ScopedXdgHome
 * before they ask for the default path, then drive Save and Load and look at the file. Where a
 * second store reads what the first one wrote, the answers come from the text and not from memory.
 */
#include "app/RegStore.h"

#include "support/TestUtil.h"

#include <csignal>
#include <functional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QRandomGenerator>

#include <gtest/gtest.h>

namespace {

const QString kKey = QStringLiteral("Software\\Test");

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void WriteAll(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(data);
}

// Puts the header for kKey in front, so body holds value lines alone and they land in the key the
// tests read. The path is empty because the store is not saved.
RegStore Parsed(const QByteArray& body)
{
    RegStore store(QString{});
    store.Parse("[Software\\Test]\n" + body);
    return store;
}

} // namespace

TEST(RegStoreParse, EachLineIsReadByItsOwnTypeOrIgnored)
{
    using V = std::variant<std::monostate, DWORD, QString, QByteArray>;
    // The raw strings keep quotes and backslashes as they would stand in a file. A dword takes
    // exactly eight hex digits: 0000002a gives 42, whereas 2a and the nine digits of 00000002a
    // give nothing. Binary data takes two digits for each byte and no comma left over, so 00,ff,1A
    // is three bytes while 0,ff is refused.
    const struct
    {
        const char* line;
        V expected; // monostate: the value counts as missing
    } cases[] = {
        {R"("A"=dword:0000002a)", DWORD(42)},
        {R"("A"=dword:FFFFFFFF)", DWORD(0xFFFFFFFF)},
        {R"("A" = dword:00000001)", DWORD(1)},
        {R"("A"=dword:2a)", {}},
        {R"("A"=dword:00000002a)", {}},
        {R"("A"=dword:0000002g)", {}},
        {R"("A"=dword:)", {}},
        {R"("A"="a\\b\"c\nd")", QStringLiteral("a\\b\"c\nd")},
        {R"("A"="")", QString()},
        {R"("A"="unterminated)", {}},
        {R"("A"="bad\qescape")", {}},
        {R"("A"="x" trailing)", {}},
        {R"("A"=hex:00,ff,1A)", QByteArray("\x00\xff\x1a", 3)},
        {R"("A"=hex:)", QByteArray()},
        {R"("A"=hex:0,ff)", {}},
        {R"("A"=hex:00,)", {}},
        {R"("A"=hex(2):00)", {}},
        {R"(A=dword:00000001)", {}},
        {R"(@="default")", {}},
        {R"("a"=dword:00000007)", DWORD(7)}, // names compare without case
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        const RegStore store = Parsed(QByteArray(c.line) + "\n");
        const auto dw = store.ReadDword(kKey, QStringLiteral("A"));
        const auto str = store.ReadString(kKey, QStringLiteral("A"));
        const auto bin = store.ReadBinary(kKey, QStringLiteral("A"));
        V actual;
        if (dw)
            actual = *dw;
        else if (str)
            actual = *str;
        else if (bin)
            actual = *bin;
        // The index is compared first because gtest prints both numbers on failure (0 missing, 1
        // DWORD, 2 QString, 3 QByteArray), while the variant comparison below reports just true or
        // false.
        EXPECT_EQ(actual.index(), c.expected.index());
        EXPECT_TRUE(actual == c.expected);
        EXPECT_LE(int(dw.has_value()) + int(str.has_value()) + int(bin.has_value()), 1)
            << "a value has exactly one type";
    }
}

// Orphan has no header above it. The header without its closing bracket ends the key in front of
// it without opening another, so B belongs nowhere. The header in lower case then reopens the
// first key, which is why C is found under kKey. With CRLF endings, the carriage return must not
// spoil a value either.
TEST(RegStoreParse, ValuesBelongOnlyToAValidKeyAbove)
{
    RegStore store(QString{});
    store.Parse("\"Orphan\"=dword:00000001\r\n"
                "[Software\\Test]\r\n"
                "\"A\"=dword:00000001\r\n"
                "\"A\"=dword:00000002\r\n" // the later line wins
                "[Software\\Broken\r\n"
                "\"B\"=dword:00000003\r\n"
                "[software\\test]\r\n" // same key, other case
                "\"C\"=dword:00000004\r\n");
    EXPECT_FALSE(store.ReadDword(kKey, QStringLiteral("Orphan")));
    EXPECT_EQ(store.ReadDword(kKey, QStringLiteral("A")), 2u);
    EXPECT_FALSE(store.ReadDword(kKey, QStringLiteral("B")))
        << "values under a broken header must not fall into the key above";
    EXPECT_EQ(store.ReadDword(kKey, QStringLiteral("C")), 4u);
    EXPECT_FALSE(store.HasKey(QStringLiteral("Software\\Broken")));
}

TEST(RegStoreParse, GarbageBytesCostOnlyTheDamagedLines)
{
    QRandomGenerator rng(1234);
    QByteArray garbage(4096, '\0');
    for (char& b : garbage)
        b = static_cast<char>(rng.bounded(256));
    RegStore store(QString{});
    // The newline in front of the header ends the last garbage line; without it the header would
    // be the tail of that line instead of a line of its own.
    store.Parse(garbage + "\n[Software\\Test]\n\"Kept\"=dword:00000005\n" + garbage);
    EXPECT_EQ(store.ReadDword(kKey, QStringLiteral("Kept")), 5u);
}

TEST(RegStoreRoundTrip, EveryTypeAndEscapeSurvivesSaveAndLoad)
{
    ScopedXdgHome home;
    RegStore store(RegStore::DefaultPath());
    // Two of these need care when escaped: the path ends in a backslash, which unescaped would
    // swallow the closing quote, and the last text holds a backslash followed by the letter n,
    // which must not come back as a line break.
    const QString texts[] = {QString(),
                             QStringLiteral("plain"),
                             QStringLiteral("quote \" here"),
                             QStringLiteral("C:\\back\\slash\\"),
                             QStringLiteral("two\nlines"),
                             QStringLiteral("Ünïcødé 截图"),
                             QStringLiteral("\\n is not a newline")};
    for (size_t i = 0; i < std::size(texts); ++i)
        store.WriteString(kKey, QStringLiteral("S\"%1").arg(i), texts[i]);
    store.WriteDword(kKey, QStringLiteral("D"), 0x80000001u);
    store.WriteBinary(kKey, QStringLiteral("B"), QByteArray("\x00\x80\xff", 3));
    store.CreateKey(QStringLiteral("Software\\Empty"));
    ASSERT_TRUE(store.Save());
    struct stat st
    {
    };
    ASSERT_EQ(::stat(QFile::encodeName(store.filePath()).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    RegStore loaded(RegStore::DefaultPath());
    ASSERT_TRUE(loaded.Load());
    for (size_t i = 0; i < std::size(texts); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(loaded.ReadString(kKey, QStringLiteral("S\"%1").arg(i)), texts[i]);
    }
    EXPECT_EQ(loaded.ReadDword(kKey, QStringLiteral("D")), 0x80000001u);
    EXPECT_EQ(loaded.ReadBinary(kKey, QStringLiteral("B")), QByteArray("\x00\x80\xff", 3));
    EXPECT_TRUE(loaded.HasKey(QStringLiteral("Software\\Empty")));
    EXPECT_EQ(loaded.Serialize(), ReadAll(store.filePath())) << "saving again changes nothing";
}

// Matching ignores case and has to end at a backslash: deleting a\b takes A\B and A\B\C, while
// A\BC merely starts with the same letters and stays. A plain prefix test would lose it.
TEST(RegStoreKeys, DeletingAKeyTakesItsSubKeysButNotItsNamesakes)
{
    RegStore store(QString{});
    store.WriteDword(QStringLiteral("A\\B"), QStringLiteral("v"), 1);
    store.WriteDword(QStringLiteral("A\\B\\C"), QStringLiteral("v"), 2);
    store.WriteDword(QStringLiteral("A\\BC"), QStringLiteral("v"), 3);
    store.DeleteKey(QStringLiteral("a\\b"));
    EXPECT_FALSE(store.HasKey(QStringLiteral("A\\B")));
    EXPECT_FALSE(store.HasKey(QStringLiteral("A\\B\\C")));
    EXPECT_EQ(store.ReadDword(QStringLiteral("A\\BC"), QStringLiteral("v")), 3u);
}

TEST(RegStoreLoad, MissingFileIsAnEmptyStore)
{
    ScopedXdgHome home;
    RegStore store(RegStore::DefaultPath());
    // A value set before loading shows that Load replaces what the store held, even when there is
    // no file to read.
    store.WriteDword(kKey, QStringLiteral("Stale"), 1);
    EXPECT_TRUE(store.Load());
    EXPECT_FALSE(store.HasKey(kKey));
    EXPECT_FALSE(QFile::exists(store.filePath())) << "loading must not create the file";
}

// A failed save keeps the old file whole and leaves no temporary file behind.
class RegStoreSaveFailure : public ::testing::Test
{
protected:
    // The first save goes through, so there is an old file to protect. The text in big has 20000
    // characters, well above the 4096 bytes that the disk-full test allows.
    void SetUp() override
    {
        old.WriteDword(kKey, QStringLiteral("Old"), 1);
        ASSERT_TRUE(old.Save());
        oldBytes = ReadAll(old.filePath());
        big.WriteString(kKey, QStringLiteral("Big"), QString(20000, QLatin1Char('x')));
    }
    void ExpectOldFileIntact()
    {
        EXPECT_EQ(ReadAll(old.filePath()), oldBytes);
        const QStringList entries =
            QDir(QFileInfo(old.filePath()).absolutePath()).entryList(QDir::Files | QDir::Hidden);
        EXPECT_EQ(entries, QStringList{QStringLiteral("settings.reg")});
    }

    // Members are constructed in this order. home has to come first, because the initialisers of
    // both stores ask for the default path, and it is destroyed last.
    ScopedXdgHome home;
    RegStore old{RegStore::DefaultPath()};
    RegStore big{RegStore::DefaultPath()};
    QByteArray oldBytes;
};

TEST_F(RegStoreSaveFailure, ReadOnlyFolder)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "permissions do not bind root";
    const QString folder = QFileInfo(old.filePath()).absolutePath();
    // Without write permission on the folder nothing can be created or renamed in it, although the
    // old file itself could still be written. Save must report failure and not fall back to
    // overwriting that file in place.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    EXPECT_FALSE(big.Save());
    QFile::setPermissions(folder,
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    ExpectOldFileIntact();
}

TEST_F(RegStoreSaveFailure, DiskFullWhileWriting)
{
    // A file size limit makes the write fail part way, as a full disk does.
    struct sigaction ignore
    {
    }, previous{};
    // By default this signal ends the process; once it is ignored, the write that passes the limit
    // fails with an error that Save can report.
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limited);
    // The result is kept and tested later: the limit holds for the whole process, test output sent
    // to a file included, so it is lifted before a check can print.
    const bool ok = big.Save();
    setrlimit(RLIMIT_FSIZE, &saved);
    sigaction(SIGXFSZ, &previous, nullptr);
    EXPECT_FALSE(ok);
    ExpectOldFileIntact();
}

TEST(RegStoreSave, FolderPathTakenByAFileFails)
{
    ScopedXdgHome home;
    WriteAll(home.configHome() + QStringLiteral("/vellumo"), "not a folder");
    RegStore store(RegStore::DefaultPath());
    store.WriteDword(kKey, QStringLiteral("A"), 1);
    EXPECT_FALSE(store.Save());
    EXPECT_EQ(ReadAll(home.configHome() + QStringLiteral("/vellumo")), "not a folder");
}

// A save used to drop every line it did not understand. Each row sits in a key between
// two values; after a value of the key changes and the store is written, the row's bytes
// are still there, in that key.
TEST(RegStoreRoundTrip, LinesItDoesNotUnderstandAreKeptByteForByteInTheirKey)
{
    const struct
    {
        const char* name;
        QByteArray lines;
    } cases[] = {
        {"comment", "; keep me"},
        {"qword", "\"Q\"=qword:0000000100000002"},
        {"expandable string", "\"E\"=hex(2):25,00,48,00,00,00"},
        {"multi-string", "\"M\"=hex(7):61,00,00,00,00,00"},
        {"continued hex of another type", "\"C\"=hex(7):61,00,62,00,\\\n  63,00,00,00,00,00"},
        {"default value", "@=\"default\""},
        {"string that is not UTF-8", "\"Bad\"=\"caf\xe9 \xff\xfe\""},
        {"comment that is not UTF-8", "; \xc3\x28 \xa0\xa1"},
        {"indented blank line between values", "   "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        RegStore store(QString{});
        store.Parse("[Software\\Test]\n\"Before\"=dword:00000001\n" + c.lines +
                    "\n\"After\"=dword:00000002\n\n[Software\\Next]\n\"N\"=dword:00000003\n");
        // Both neighbours change, to 10 and 20, so their lines are written anew as 0000000a and
        // 00000014 while the row between them must be copied. The expected text runs on to the
        // next header, which also fixes the order and the blank line.
        store.WriteDword(kKey, QStringLiteral("Before"), 10);
        store.WriteDword(kKey, QStringLiteral("After"), 20);
        const QByteArray out = store.Serialize();
        EXPECT_TRUE(out.contains("\"Before\"=dword:0000000a\n" + c.lines +
                                 "\n\"After\"=dword:00000014\n\n[Software\\Next]"))
            << out.toStdString();
        RegStore reread(QString{});
        reread.Parse(out);
        EXPECT_EQ(reread.ReadDword(kKey, QStringLiteral("After")), 20u);
        EXPECT_EQ(reread.ReadDword(QStringLiteral("Software\\Next"), QStringLiteral("N")), 3u);
        EXPECT_EQ(reread.Serialize(), out) << "a second save changes nothing";
    }
}

TEST(RegStoreParse, HexContinuedOverLinesIsOneBinaryValue)
{
    // A backslash at the end of a line carries the list over to the next, whose leading spaces are
    // skipped, so three lines give the five bytes 00 to 04.
    const RegStore store = Parsed("\"Bin\"=hex:00,01,\\\r\n  02,03,\\\r\n  04\r\n"
                                  "\"Next\"=dword:00000005\r\n");
    EXPECT_EQ(store.ReadBinary(kKey, QStringLiteral("Bin")), QByteArray("\x00\x01\x02\x03\x04", 5));
    EXPECT_EQ(store.ReadDword(kKey, QStringLiteral("Next")), 5u)
        << "a value line after the last continued line is a value of its own";
}

// Saving used to turn bytes that are not UTF-8 into U+FFFD even when nobody changed them.
TEST(RegStoreRoundTrip, UnchangedValuesKeepTheirBytesChangedOnesAreRewritten)
{
    RegStore store(QString{});
    store.Parse("[Software\\Test]\n\"Dir\"=\"/home/\xff\xfe/pics\"\n\"Num\"=dword:0000002A\n"
                "\"Name\"=\"old\"\n");
    const auto dir = store.ReadString(kKey, QStringLiteral("Dir"));
    ASSERT_TRUE(dir);
    // The two bytes that are not UTF-8 cannot be held in a QString, so the text read here has lost
    // them. Writing that same text back counts as no change, and the stored bytes stay.
    EXPECT_TRUE(dir->contains(QChar::ReplacementCharacter));
    // A save writes every field back as read.
    store.WriteString(kKey, QStringLiteral("Dir"), *dir);
    // 42 equals the stored 0000002A, so its upper-case digits stay as well; a value written anew
    // gets lower-case ones.
    store.WriteDword(kKey, QStringLiteral("Num"), 42);
    store.WriteString(kKey, QStringLiteral("Name"), QStringLiteral("new"));
    EXPECT_EQ(store.Serialize(), "; Vellumo settings\n[Software\\Test]\n"
                                 "\"Dir\"=\"/home/\xff\xfe/pics\"\n\"Num\"=dword:0000002A\n"
                                 "\"Name\"=\"new\"\n");
}

// A UTF-16 export with a byte-order mark used to read as an empty store, so every setting
// fell back to its default and the next save overwrote the file.
TEST(RegStoreParse, Utf16ExportWithByteOrderMarkIsRead)
{
    // The root name in the header is dropped, so the key is found as kKey. The last character of
    // the title lies outside the 16-bit range and takes two QChars, which the conversion has to
    // join again.
    const QString text = QStringLiteral("Windows Registry Editor Version 5.00\r\n\r\n"
                                        "[HKEY_CURRENT_USER\\Software\\Test]\r\n"
                                        "\"Title\"=\"caf\u00e9 \u622a\u56fe \U0001F600\"\r\n"
                                        "\"Size\"=dword:00000010\r\n"
                                        "\"Bin\"=hex:01,02,\\\r\n  03\r\n");
    QByteArray bytes("\xff\xfe");
    for (const QChar c : text) {
        // Low byte first, to match the mark FF FE: U+622A becomes 2A 62.
        bytes += char(c.unicode() & 0xFF);
        bytes += char(c.unicode() >> 8);
    }
    RegStore store(QString{});
    store.Parse(bytes);
    EXPECT_EQ(store.ReadString(kKey, QStringLiteral("Title")),
              QStringLiteral("caf\u00e9 \u622a\u56fe \U0001F600"));
    EXPECT_EQ(store.ReadDword(kKey, QStringLiteral("Size")), 16u);
    EXPECT_EQ(store.ReadBinary(kKey, QStringLiteral("Bin")), QByteArray("\x01\x02\x03"));
    const QByteArray out = store.Serialize();
    EXPECT_TRUE(out.startsWith("Windows Registry Editor Version 5.00\r\n")) << "written as UTF-8";
    RegStore reread(QString{});
    reread.Parse(out);
    EXPECT_EQ(reread.ReadString(kKey, QStringLiteral("Title")),
              store.ReadString(kKey, QStringLiteral("Title")));
}

// A pipe as settings file hung start-up; a link to /dev/zero was read until memory ran out;
// a settings file beyond the limit is refused rather than read.
TEST(RegStoreLoad, FileThatIsNoRegularFileOrTooLargeIsRefusedUnread)
{
    const struct
    {
        const char* name;
        std::function<bool(const QString& path)> make;
    } cases[] = {
        {"pipe",
         [](const QString& p) { return ::mkfifo(QFile::encodeName(p).constData(), 0600) == 0; }},
        {"link to /dev/zero",
         [](const QString& p) { return QFile::link(QStringLiteral("/dev/zero"), p); }},
        {"larger than the limit",
         [](const QString& p) {
             QFile f(p);
             return f.open(QIODevice::WriteOnly) && f.resize(RegStore::kMaxFileSize + 1);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ScopedXdgHome home;
        QDir().mkpath(QFileInfo(RegStore::DefaultPath()).absolutePath());
        ASSERT_TRUE(c.make(RegStore::DefaultPath()));
        RegStore store(RegStore::DefaultPath());
        // A refused load returns false, unlike a missing file, yet it too must leave none of the
        // earlier values.
        store.WriteDword(kKey, QStringLiteral("Stale"), 1);
        EXPECT_FALSE(store.Load());
        EXPECT_FALSE(store.HasKey(kKey));
    }
}

TEST(RegStoreKeys, ValuesAndKeysAreFoundWithoutCaseAfterDeletes)
{
    RegStore store(QString{});
    // Among the keys K\0 to K\49 are K\30 to K\39, which start like K\3 and have to survive its
    // deletion. The lookups below use the other case, after the deletions have changed what the
    // store holds.
    for (int i = 0; i < 50; ++i)
        store.WriteDword(QStringLiteral("K\\%1").arg(i), QStringLiteral("V%1").arg(i), DWORD(i));
    store.DeleteKey(QStringLiteral("k\\3"));
    store.DeleteValue(QStringLiteral("K\\7"), QStringLiteral("v7"));
    store.WriteDword(QStringLiteral("K\\7"), QStringLiteral("Other"), 70);
    for (int i = 0; i < 50; ++i) {
        SCOPED_TRACE(i);
        const auto v =
            store.ReadDword(QStringLiteral("k\\%1").arg(i), QStringLiteral("v%1").arg(i));
        // Key 3 is gone with its value; key 7 lost V7 but still exists and holds Other.
        if (i == 3 || i == 7)
            EXPECT_FALSE(v);
        else
            EXPECT_EQ(v, DWORD(i));
    }
    EXPECT_EQ(store.ReadDword(QStringLiteral("K\\7"), QStringLiteral("OTHER")), 70u);
    EXPECT_FALSE(store.HasKey(QStringLiteral("K\\3")));
    EXPECT_TRUE(store.HasKey(QStringLiteral("K\\30")));
}
