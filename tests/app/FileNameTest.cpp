/*
 * Checks how GenerateFileName turns a template, a capture time, a title, a folder and a format
 * into a file name, and how the extension helpers read and change paths. Most naming cases run
 * against real temporary folders, so links, sub-folders and name limits behave as on disk. Where
 * the sequence of existence checks matters, a recording probe takes the place of the disk. The
 * expected names are written out in full, which makes the tables the reference for numbering,
 * replacement of characters and cutting.
 */
#include "app/FileName.h"

#include "app/AppSettings.h"

#include <QDir>
#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Month, day, minute and second have one digit, so missing zero padding would show; day and month
// differ, so swapping them would show too.
const QDateTime kCaptureTime(QDate(2013, 4, 9), QTime(14, 5, 7));

// Both ends are included: 1 to 9 with sshot-%03d.jpg gives sshot-001.jpg to sshot-009.jpg.
QStringList Numbered(const char* pattern, int from, int to)
{
    QStringList names;
    for (int i = from; i <= to; ++i)
        names << QString::asprintf(pattern, i);
    return names;
}

bool Touch(const QString& path)
{
    // Opening for writing creates the file or empties an existing one. The result tells whether
    // the file system accepted the name.
    QFile f(path);
    return f.open(QIODevice::WriteOnly);
}

} // namespace

TEST(GenerateFileName, ExpandsTemplatesAgainstARealFolder)
{
    // The number is the lowest one whose complete name, extension included, is free: with just
    // sshot-2.png present the answer is sshot-1.png, and sshot-1.jpg does not block sshot-1.png.
    // The digit in the token sets both padding and cap, so %NUM1% ends at 9 and gives x9.png even
    // when x9.png exists. Callers can therefore receive the name of an existing file.
    const struct
    {
        const char* label;
        // Token names ignore letter case. A doubled percent sign stands for one, and an unfinished
        // token such as %NUM stays as text. When a template has two number slots, both take the
        // same number, so a1_01.png is followed by a2_02.png.
        QString nameTemplate;
        // The title is inserted as plain text, so tokens inside it are not expanded. Characters
        // such as slash, colon and question mark become underscores, as do control characters. Its
        // dots still count when the extension is added: in "notes.txt - Editor" everything from
        // the dot on gives way to .png.
        QString title;
        // Picks the extension. One that already fits the format stays, as with pic.jpeg for JPEG;
        // for PNG the same template gives pic.png.
        int format;
        QStringList files;   // present in the folder before the call
        QStringList folders; // sub-folders present before the call
        // An empty result means there was no text to name the file with; no bare extension is
        // returned.
        QString expected;
    } cases[] = {
        {"empty folder", "sshot-%NUM%", "", FormatPng, {}, {}, "sshot-1.png"},
        {"next free",
         "sshot-%NUM%",
         "",
         FormatPng,
         {"sshot-1.png", "sshot-2.png"},
         {},
         "sshot-3.png"},
        {"gap reused", "sshot-%NUM%", "", FormatPng, {"sshot-2.png"}, {}, "sshot-1.png"},
        {"other extension is free",
         "sshot-%NUM%",
         "",
         FormatPng,
         {"sshot-1.jpg"},
         {},
         "sshot-1.png"},
        {"folder counts as taken",
         "sshot-%NUM%",
         "",
         FormatPng,
         {},
         {"sshot-1.png"},
         "sshot-2.png"},
        {"padding", "sshot-%NUM3%", "", FormatJpeg, {}, {}, "sshot-001.jpg"},
        {"tenth padded",
         "sshot-%NUM3%",
         "",
         FormatJpeg,
         Numbered("sshot-%03d.jpg", 1, 9),
         {},
         "sshot-010.jpg"},
        {"below cap", "x%NUM1%", "", FormatPng, Numbered("x%d.png", 1, 8), {}, "x9.png"},
        {"cap reused when all taken",
         "x%NUM1%",
         "",
         FormatPng,
         Numbered("x%d.png", 1, 9),
         {},
         "x9.png"},
        {"padding wider than number", "%NUM5%", "", FormatGif, {}, {}, "00001.gif"},
        {"token case", "s%Num2%", "", FormatPng, {}, {}, "s01.png"},
        {"two slots share a number",
         "a%NUM%_%NUM2%",
         "",
         FormatPng,
         {"a1_01.png"},
         {},
         "a2_02.png"},
        {"lower-case date and time",
         "%date%-[%time%]",
         "",
         FormatPng,
         {},
         {},
         "2013-04-09-[14-05-07].png"},
        {"day first date", "%FDATE%", "", FormatBmp, {}, {}, "09-04-2013.bmp"},
        {"double percent", "100%%", "", FormatPng, {}, {}, "100%.png"},
        {"lone percent", "50% off", "", FormatPng, {}, {}, "50% off.png"},
        {"trailing percent", "end%", "", FormatPng, {}, {}, "end%.png"},
        {"unfinished token", "%NUM", "", FormatPng, {}, {}, "%NUM.png"},
        {"escaped token stays text", "%%NUM%", "", FormatPng, {}, {}, "%NUM%.png"},
        {"title characters replaced",
         "%TITLE%",
         "C:\\Temp\\a?b",
         FormatPng,
         {},
         {},
         "C__Temp_a_b.png"},
        {"title loses text after its last dot",
         "%TITLE%",
         "notes.txt - Editor",
         FormatPng,
         {},
         {},
         "notes.png"},
        {"title is never a template",
         "%TITLE%-%NUM%",
         "%NUM%%DATE%",
         FormatPng,
         {},
         {},
         "%NUM%%DATE%-1.png"},
        {"shell text in title stays text",
         "%TITLE%",
         "$(rm -rf ~)",
         FormatPng,
         {},
         {},
         "$(rm -rf ~).png"},
        {"control characters in title replaced",
         "%TITLE%-%NUM%",
         QString::fromUtf16(u"a\0b\tc\nd\x7f", 8),
         FormatPng,
         {},
         {},
         "a_b_c_d_-1.png"},
        {"no sub-folders", "a/b:c", "", FormatPng, {}, {}, "a_b_c.png"},
        {"all replaced characters", "\"*/:<>?\\|", "", FormatPng, {}, {}, "_________.png"},
        {"empty template", "", "", FormatPng, {}, {}, ""},
        {"empty title", "%TITLE%", "", FormatPng, {}, {}, ""},
        {"own extension kept", "pic.jpeg", "", FormatJpeg, {}, {}, "pic.jpeg"},
        {"foreign extension replaced", "pic.jpeg", "", FormatPng, {}, {}, "pic.png"},
        // Replacing "1" as an extension would drop the number and overwrite shot.tif.
        {"number after the last dot is kept",
         "shot.%NUM%",
         "",
         FormatTiff,
         {"shot.tif", "shot.1.tif"},
         {},
         "shot.2.tif"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A new folder for each row keeps the files of one case from taking numbers in the next.
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        for (const QString& f : c.files)
            ASSERT_TRUE(Touch(dir.filePath(f)));
        for (const QString& f : c.folders)
            ASSERT_TRUE(QDir(dir.path()).mkdir(f));
        // Template, folder and format are passed explicitly, so default settings are enough here.
        const AppSettings settings;
        EXPECT_EQ(
            GenerateFileName(settings, c.nameTemplate, kCaptureTime, c.title, dir.path(), c.format),
            c.expected);
    }
}

TEST(GenerateFileName, DanglingLinkCountsAsTaken)
{
    QTemporaryDir dir;
    // An ordinary existence check follows the link, finds no target and would call the name free.
    // The link still occupies s1.png, so the number has to move on to 2.
    ASSERT_TRUE(QFile::link(dir.filePath("nowhere"), dir.filePath("s1.png")));
    EXPECT_EQ(GenerateFileName(AppSettings(), QStringLiteral("s%NUM%"), kCaptureTime, {},
                               dir.path(), FormatPng),
              "s2.png");
}

TEST(GenerateFileName, MissingFolderGivesNumberOne)
{
    QTemporaryDir dir;
    // The file lies in the parent of the missing folder. Getting s1.png shows that a missing
    // folder is treated as empty and that the parent is not searched in its place.
    Touch(dir.filePath("s1.png"));
    EXPECT_EQ(GenerateFileName(AppSettings(), QStringLiteral("s%NUM%"), kCaptureTime, {},
                               dir.filePath("gone"), FormatPng),
              "s1.png");
}

// Probes are recorded rather than answered by a disk so their exact sequence shows.
TEST(GenerateFileName, ProbesOncePerCandidateAndNeverTheCap)
{
    // With a cap of 9, numbers 1 to 8 are probed and 9 is used without asking, since there is no
    // further number to move to. A template without a number slot needs no probe. Dots in the
    // folder name must not be taken for an extension.
    const struct
    {
        const char* label;
        QString nameTemplate;
        QString folder;
        int taken; // candidates 1 ... taken exist
        QStringList probes;
    } cases[] = {
        {"dot in folder",
         "sshot-%NUM%",
         "/p/my.pics",
         2,
         {"/p/my.pics/sshot-1.png", "/p/my.pics/sshot-2.png", "/p/my.pics/sshot-3.png"}},
        {"trailing slash not doubled", "s%NUM%", "/p/", 0, {"/p/s1.png"}},
        {"empty folder probes the bare name", "s%NUM%", "", 0, {"s1.png"}},
        {"cap not probed", "x%NUM1%", "/p", 100, Numbered("/p/x%d.png", 1, 8)},
        {"no slot, no probe", "plain", "/p", 100, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QStringList probes;
        const auto probe = [&](const QString& path) {
            probes << path;
            // The list already holds the current path, so with taken at 2 the first two probes
            // report a taken name and the third reports a free one.
            return probes.size() <= c.taken;
        };
        // The returned name is ignored here; this test is about the sequence of probes.
        GenerateFileName(AppSettings(), c.nameTemplate, kCaptureTime, {}, c.folder, FormatPng,
                         probe);
        EXPECT_EQ(probes, c.probes);
    }
}

TEST(GenerateFileName, AbsentInputsTakeSettings)
{
    AppSettings settings;
    settings.AutoName = QStringLiteral("auto-%NUM%");
    settings.AutoDir = QStringLiteral("/auto");
    settings.AutoFormat = FormatGif;
    QStringList probes;
    const auto probe = [&](const QString& path) {
        probes << path;
        // Reporting the name as free ends the search at once, so each call below adds exactly one
        // entry to probes.
        return false;
    };

    // Neither template nor folder is given and 0 is not a format, so AutoName, AutoDir and
    // AutoFormat fill in.
    EXPECT_EQ(GenerateFileName(settings, std::nullopt, kCaptureTime, {}, std::nullopt, 0, probe),
              "auto-1.gif");
    EXPECT_EQ(probes.value(0), "/auto/auto-1.gif");

    // With a template given and LastSaveDir set, the missing folder comes from LastSaveDir and not
    // from AutoDir. Format 9 is outside the table and falls back to AutoFormat, hence .gif.
    settings.LastSaveDir = QStringLiteral("/last");
    EXPECT_EQ(GenerateFileName(settings, QStringLiteral("n%NUM%"), kCaptureTime, {}, std::nullopt,
                               9, probe),
              "n1.gif");
    // Index 1 is the probe of the second call, because the list is not cleared between the two.
    EXPECT_EQ(probes.value(1), "/last/n1.gif");
}

TEST(FormatTable, ExtensionLookups)
{
    // Letter case is ignored and only the part after the last dot of the file name counts:
    // a.txt.png is PNG, a.png.txt is unknown. A name that merely starts with a dot, like .png, has
    // no extension, and a dot in a folder name does not count. Unknown gives -1.
    const struct
    {
        QString path;
        int format;
    } cases[] = {
        {"a.bmp", FormatBmp},
        {"a.PNG", FormatPng},
        {"a.jpg", FormatJpeg},
        {"a.jpe", FormatJpeg},
        {"a.JPEG", FormatJpeg},
        {"a.gif", FormatGif},
        {"a.tif", FormatTiff},
        {"a.tiff", FormatTiff},
        {"a.dib", -1},
        {"a.png.txt", -1},
        {"a.txt.png", FormatPng},
        {".png", -1},
        {"noext", -1},
        {"", -1},
        {"/x/my.png/shot", -1},
        {"/x/.png", -1},
        {"a.", -1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(FormatFromExtension(c.path), c.format);
    }

    // Indexed by format number: 1 to 5 have an extension, while 0 and 6 lie just outside and give
    // an empty string. Spellings such as jpe, jpeg and tiff are recognised when reading but are
    // not produced here.
    const char* written[] = {"", "bmp", "jpg", "png", "gif", "tif", ""};
    for (int f = 0; f <= 6; ++f)
        EXPECT_EQ(ExtensionForFormat(f), QLatin1String(written[f])) << f;
    // -1 is what FormatFromExtension returns for an unknown extension, so its result can be passed
    // on here and gives an empty string.
    EXPECT_EQ(ExtensionForFormat(-1), QString());
}

TEST(FormatTable, ChangeExtension)
{
    // An extension that already belongs to the format is kept with its spelling and case, so
    // shot.JPG stays for JPEG. A missing one is appended, and a name such as .hidden counts as
    // having none. An empty path and the invalid formats 0 and 6 leave the text unchanged.
    const struct
    {
        QString path;
        int format;
        QString expected;
        bool changed;
    } cases[] = {
        {"shot.jpeg", FormatJpeg, "shot.jpeg", false},
        {"shot.JPG", FormatJpeg, "shot.JPG", false},
        {"shot.png", FormatJpeg, "shot.jpg", true},
        {"shot", FormatPng, "shot.png", true},
        {"shot.tiff", FormatTiff, "shot.tiff", false},
        {"shot.dib", FormatBmp, "shot.bmp", true},
        {".hidden", FormatPng, ".hidden.png", true},
        {"/d/my.pics/shot", FormatPng, "/d/my.pics/shot.png", true},
        {"", FormatPng, "", false},
        {"shot.png", 0, "shot.png", false},
        {"shot.png", 6, "shot.png", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path.toStdString() + " -> " + std::to_string(c.format));
        // ChangeExtension edits its argument in place and the table row is const, so it works on a
        // copy.
        QString path = c.path;
        EXPECT_EQ(ChangeExtension(path, c.format), c.changed);
        EXPECT_EQ(path, c.expected);
    }
}

TEST(FormatTable, JoinFolder)
{
    // Exactly one slash must separate the parts. With an empty folder none is added, since a
    // leading slash would point to the root directory.
    EXPECT_EQ(JoinFolder("/a", "n.png"), "/a/n.png");
    EXPECT_EQ(JoinFolder("/a/", "n.png"), "/a/n.png");
    EXPECT_EQ(JoinFolder("", "n.png"), "n.png");
}

// A %TITLE% of 84 CJK characters (252 bytes) plus the extension failed to save: the
// file system takes 255 bytes per name. The name is cut at a character boundary, the
// extension and the number kept; the cut name must be one the file system accepts.
TEST(GenerateFileName, LongNamesAreCutToTheFileSystemLimit)
{
    // This character takes three bytes in UTF-8: 84 of them make 252, and .png brings the name to
    // 256, one byte too many. 83 of them give 249 + 4 = 253.
    const QString cjk84 = QString(84, QChar(0x622A));
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80"); // two UTF-16 units, 4 bytes
    // The text is shortened to the room left by number and extension. For the emoji, 255 - 4 for
    // .png - 1 for x leaves 250 bytes; 62 of them fill 248, and the last two bytes stay unused
    // because half a pair is not a character. The padded number leaves 255 - 4 - 3 = 248 letters.
    const struct
    {
        const char* label;
        QString nameTemplate;
        QString title;
        int format;
        // The numbered case plants a name that is already cut. Getting 2 shows that the free
        // number is searched with the shortened name; probing the full-length one would miss the
        // file on disk.
        QStringList files; // present before the call
        // In the numbered case the dash disappears with the cut text: 250 letters, one digit and
        // .gif make exactly 255 bytes.
        QString expected;
    } cases[] = {
        {"84 CJK characters", "%TITLE%", cjk84, FormatPng, {}, QString(83, QChar(0x622A)) + ".png"},
        {"84 CJK characters, JPEG name kept",
         "%TITLE%.jpeg",
         cjk84,
         FormatJpeg,
         {},
         QString(83, QChar(0x622A)) + ".jpeg"},
        {"ASCII", "%TITLE%", QString(300, 'a'), FormatTiff, {}, QString(251, 'a') + ".tif"},
        {"no surrogate pair split",
         "x%TITLE%",
         emoji.repeated(70),
         FormatPng,
         {},
         "x" + emoji.repeated(62) + ".png"},
        {"number kept while the text is cut",
         "%TITLE%-%NUM%",
         QString(300, 'b'),
         FormatGif,
         {QString(250, 'b') + "1.gif"},
         QString(250, 'b') + "2.gif"},
        {"padded number kept",
         "%NUM3%%TITLE%",
         QString(300, 'c'),
         FormatBmp,
         {},
         "001" + QString(248, 'c') + ".bmp"},
        {"short names untouched",
         "%TITLE%",
         cjk84.left(10),
         FormatPng,
         {},
         cjk84.left(10) + ".png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        QTemporaryDir dir;
        for (const QString& f : c.files)
            ASSERT_TRUE(Touch(dir.filePath(f)));
        const QString name = GenerateFileName(AppSettings(), c.nameTemplate, kCaptureTime, c.title,
                                              dir.path(), c.format);
        EXPECT_EQ(name, c.expected);
        // The limit is in bytes, so the UTF-8 form is measured; size on the QString would count
        // UTF-16 units.
        EXPECT_LE(name.toUtf8().size(), 255);
        EXPECT_TRUE(Touch(dir.filePath(name))) << "the file system refuses the name";
    }
}

// Titles "." and ".." and a template "../x" made hidden files.
TEST(GenerateFileName, LeadingDotIsReplacedLikeTheOtherCharacters)
{
    // A dot in first place becomes an underscore, whether it comes from the template or the title.
    // Later dots stay and can still begin an extension: ".." turns into an underscore and a dot,
    // and that dot then gives way to .png. In the last row the slash becomes an underscore and the
    // title y counts as an extension, which leaves x_.png.
    const struct
    {
        QString nameTemplate;
        QString title;
        QString expected;
    } cases[] = {
        {"%TITLE%", ".", "_.png"},
        {"%TITLE%", "..", "_.png"},
        {"%TITLE%", ".bashrc", "_bashrc.png"},
        {"../x", "", "_.png"}, // ".._x": its last dot starts the extension
        {".%NUM%", "", "_1.png"},
        {"%TITLE%.", "", "_.png"},
        {"a.b", "", "a.png"},
        {"x/.%TITLE%", "y", "x_.png"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE((c.nameTemplate + " / " + c.title).toStdString());
        // The folder does not exist, so no name in it is taken and the numbered row gets 1.
        EXPECT_EQ(GenerateFileName(AppSettings(), c.nameTemplate, kCaptureTime, c.title,
                                   QStringLiteral("/nonexistent"), FormatPng),
                  c.expected);
    }
}
