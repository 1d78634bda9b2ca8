#include "app/RegStore.h"

#include "support/TestUtil.h"

#include <csignal>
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
        EXPECT_EQ(actual.index(), c.expected.index());
        EXPECT_TRUE(actual == c.expected);
        EXPECT_LE(int(dw.has_value()) + int(str.has_value()) + int(bin.has_value()), 1)
            << "a value has exactly one type";
    }
}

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
    store.Parse(garbage + "\n[Software\\Test]\n\"Kept\"=dword:00000005\n" + garbage);
    EXPECT_EQ(store.ReadDword(kKey, QStringLiteral("Kept")), 5u);
}

TEST(RegStoreRoundTrip, EveryTypeAndEscapeSurvivesSaveAndLoad)
{
    ScopedXdgHome home;
    RegStore store(RegStore::DefaultPath());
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
    store.WriteDword(kKey, QStringLiteral("Stale"), 1);
    EXPECT_TRUE(store.Load());
    EXPECT_FALSE(store.HasKey(kKey));
    EXPECT_FALSE(QFile::exists(store.filePath())) << "loading must not create the file";
}

// A failed save keeps the old file whole and leaves no temporary file behind.
class RegStoreSaveFailure : public ::testing::Test
{
protected:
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
    ignore.sa_handler = SIG_IGN;
    sigaction(SIGXFSZ, &ignore, &previous);
    rlimit saved{};
    getrlimit(RLIMIT_FSIZE, &saved);
    rlimit limited = saved;
    limited.rlim_cur = 4096;
    setrlimit(RLIMIT_FSIZE, &limited);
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
