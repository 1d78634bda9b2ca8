/*
 * Drives CCapture through screen, window, application, object and region captures, cropping, and
 * loading from images and files, then checks the record left behind: picture, shape, shapeBox,
 * title, cursor and alpha image. The screen is a FakeWindowSystem, so a test first sets up
 * monitors, windows, the pointer or a fault and captures afterwards. Captures and loads write into
 * the same record, which lets a test see what a failure clears and what it keeps. Prepare leaves
 * the record as it is until Capture takes the prepared result, whereas a direct capture or load
 * that fails leaves the record invalid.
 */
#include "capture/Capture.h"

#include "imaging/PictureFile.h"
#include "support/FakeWindowSystem.h"
#include "support/TestUtil.h"

#include <QBuffer>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

WindowStyle Framed()
{
    return {.visible = true, .framed = true, .resizable = true};
}

QColor PixelAt(const Bitmap32& image, int x, int y)
{
    return image.handle().pixelColor(x, y);
}

class CaptureTest : public testing::Test
{
protected:
    // Black, so that parts of a picture which no window covers stand out from the coloured
    // windows.
    CaptureTest() { ws.setBackground(Qt::black); }
    void ExpectNoMisuse()
    {
        EXPECT_TRUE(ws.misuses().isEmpty()) << ws.misuses().join(QLatin1Char('\n')).toStdString();
    }
    FakeWindowSystem ws;
    AppSettings settings;
    // Declared last because it is constructed from the two members above; settings made on ws
    // later still take effect.
    CCapture capture{ws, settings};
};

TEST_F(CaptureTest, FullScreenTakesTheMonitorUnderThePointerOrAllWithCtrl)
{
    // A monitor left of the primary gives the virtual screen a negative origin.
    ws.setVirtualScreen({-1280, 0, 1920, 1080});
    ws.setMonitors({{{0, 0, 1920, 1080}, true}, {{-1280, 0, 0, 1024}, false}});
    ws.add({.id = 1, .rect = {-100, 100, 100, 200}, .color = Qt::red});
    struct Case
    {
        const char* name;
        QPoint pointer;
        bool ctrl;
        Rect area;
    };
    // The third pointer, (-5, 1050), is inside the virtual screen but below the left monitor,
    // which ends at 1024. No monitor contains it, so the primary one is taken.
    const Case cases[] = {
        {"primary", {50, 50}, false, {0, 0, 1920, 1080}},
        {"left monitor", {-5, 10}, false, {-1280, 0, 0, 1024}},
        {"below the short monitor: primary", {-5, 1050}, false, {0, 0, 1920, 1080}},
        {"ctrl held: everything", {50, 50}, true, {-1280, 0, 1920, 1080}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ws.setPointer({c.pointer, c.ctrl});
        ws.setCursor(
            {true, c.pointer, {3, 4}, QImage(16, 16, QImage::Format_ARGB32_Premultiplied)});
        capture.Capture(CaptureMode::FullScreen);
        ASSERT_TRUE(capture.IsValid());
        EXPECT_EQ(capture.image.rect(), Rect(0, 0, c.area.width(), c.area.height()));
        EXPECT_EQ(capture.shapeBox, capture.image.rect());
        EXPECT_FALSE(capture.shape.has_value());
        EXPECT_EQ(capture.title, QStringLiteral("Full Screen"));
        // Stored as the top-left corner of the cursor image: pointer minus area origin minus hot
        // spot. On the left monitor that is -5 + 1280 - 3 = 1272. It may be negative, as in the
        // third row with -5 - 0 - 3 = -8.
        EXPECT_EQ(capture.cursorX, c.pointer.x() - c.area.left - 3);
        EXPECT_EQ(capture.cursorY, c.pointer.y() - c.area.top - 4);
        EXPECT_FALSE(capture.cursor.isNull());
        // The window's pixels sit where the area puts them.
        const QPoint inside = QPoint(-50, 150) - QPoint(c.area.left, c.area.top);
        // The probe (-50, 150) is off the primary monitor, so it is read only for the left monitor
        // and for the whole virtual screen, at (1230, 150) in both.
        if (capture.image.rect().contains(inside.x(), inside.y())) {
            EXPECT_EQ(PixelAt(capture.image, inside.x(), inside.y()), QColor(Qt::red));
        }
    }
    ExpectNoMisuse();
}

// Without a monitor list the virtual screen gives the size, its negative origin counted in: 630 +
// 10 = 640 and 470 + 10 = 480.
TEST_F(CaptureTest, FullScreenWithoutMonitorsUsesTheScreenSize)
{
    ws.setMonitors({});
    ws.setVirtualScreen({-10, -10, 630, 470});
    EXPECT_TRUE(capture.CaptureScreen(true));
    EXPECT_EQ(capture.image.rect(), Rect(0, 0, 640, 480));
}

// The title changes on success only. Neither "Full Screen" nor a window title may replace the old
// one when no picture came of it.
TEST_F(CaptureTest, FailedGrabLeavesTheRecordInvalidWithItsOldTitle)
{
    capture.SetTitle(QStringLiteral("before"));
    ws.setGrabFails(true);
    EXPECT_FALSE(capture.CaptureScreen(true));
    EXPECT_FALSE(capture.IsValid());
    EXPECT_EQ(capture.title, QStringLiteral("before"));

    ws.add({.id = 1, .rect = {10, 10, 50, 50}, .style = Framed()});
    ws.setActive(1);
    EXPECT_FALSE(capture.CaptureWindows(false));
    EXPECT_FALSE(capture.IsValid());
    EXPECT_EQ(capture.title, QStringLiteral("before"));
}

// The style has only visible set, no frame, and the window must still come out in full at 200 x
// 150. The blue window behind it fills the area around, so a picture taken a pixel off would show
// blue at an edge.
TEST_F(CaptureTest, WindowModeTakesABorderlessWindowWhole)
{
    ws.add({.id = 1, .rect = {0, 0, 1920, 1080}, .color = Qt::blue});
    ws.add({.id = 2,
            .rect = {100, 120, 300, 270},
            .style = {.visible = true},
            .color = Qt::red,
            .title = QStringLiteral("Notes")});
    ws.setActive(2);
    ws.setCursor({true, {150, 160}, {1, 2}, QImage(8, 8, QImage::Format_ARGB32_Premultiplied)});

    capture.Capture(CaptureMode::Window);
    ASSERT_TRUE(capture.IsValid());
    QImage expected(200, 150, QImage::Format_RGB32);
    expected.fill(Qt::red);
    EXPECT_TRUE(ImagesEqual(expected, capture.image.handle()));
    EXPECT_EQ(capture.shapeBox, Rect(0, 0, 200, 150));
    EXPECT_EQ(capture.shape, QRegion(0, 0, 200, 150));
    EXPECT_EQ(capture.title, QStringLiteral("Notes"));
    EXPECT_EQ(capture.cursorX, 150 - 100 - 1);
    EXPECT_EQ(capture.cursorY, 160 - 120 - 2);
    EXPECT_FALSE(capture.nativeShadow);
    ExpectNoMisuse();
}

// The window is 200 x 200, but its shape is bounded by 100 x 100 from (50, 60). The picture
// therefore starts at screen point (250, 260), and the stored shape is moved back to (0, 0). The
// hole is not filled in: (50, 50) shows the black desktop.
TEST_F(CaptureTest, WindowModeKeepsTheWindowsOwnShape)
{
    QRegion ring(0, 0, 100, 100);
    ring -= QRegion(25, 25, 50, 50);
    ws.add({.id = 2,
            .rect = {200, 200, 400, 400},
            .shape = ring.translated(50, 60),
            .style = {.visible = true},
            .color = Qt::green});
    ws.setActive(2);
    ASSERT_TRUE(capture.CaptureWindows(false));
    EXPECT_EQ(capture.image.rect(), Rect(0, 0, 100, 100));
    EXPECT_EQ(capture.shape, ring);
    EXPECT_EQ(PixelAt(capture.image, 5, 5), QColor(Qt::green));
    EXPECT_EQ(PixelAt(capture.image, 50, 50), QColor(Qt::black));
}

// The union runs from (100, 100) to (650, 500), so 550 x 400, with the dialog at (450 - 100, 350 -
// 100) = (350, 250) in it. Window 9 has another pid and must stay out, or the union would start at
// (0, 0).
TEST_F(CaptureTest, ApplicationModeUnitesTheMainWindowAndItsDialog)
{
    ws.add({.id = 1,
            .rect = {100, 100, 500, 400},
            .style = Framed(),
            .pid = 7,
            .color = Qt::blue,
            .title = QStringLiteral("Editor")});
    ws.add({.id = 9, .rect = {0, 0, 80, 80}, .style = Framed(), .pid = 8});
    ws.add({.id = 2,
            .rect = {450, 350, 650, 500},
            .style = Framed(),
            .type = WindowType::Dialog,
            .owner = 1,
            .pid = 7,
            .color = Qt::green,
            .title = QStringLiteral("Save As")});
    ws.setActive(1);

    ASSERT_TRUE(capture.CaptureWindows(true));
    EXPECT_EQ(capture.image.rect(), Rect(0, 0, 550, 400));
    QRegion expected(0, 0, 400, 300);
    expected += QRect(350, 250, 200, 150);
    EXPECT_EQ(capture.shape, expected);
    EXPECT_EQ(capture.shapeBox, Rect(0, 0, 550, 400));
    EXPECT_EQ(capture.title, QStringLiteral("Save As")) << "the top-most listed window names it";
    EXPECT_EQ(PixelAt(capture.image, 10, 10), QColor(Qt::blue));
    EXPECT_EQ(PixelAt(capture.image, 400, 300), QColor(Qt::green));
    // Picture point (500, 100) is screen point (600, 200), right of the main window and above the
    // dialog: inside the union but in neither window.
    EXPECT_FALSE(capture.shape->contains(QPoint(500, 100)));
}

// An empty title is replaced by a word for the mode, and a long one keeps its first 127
// characters.
TEST_F(CaptureTest, TitleFallsBackAndIsCut)
{
    struct Case
    {
        QString title;
        bool application;
        QString expected;
    };
    const QString longTitle(300, QLatin1Char('x'));
    const Case cases[] = {
        {{}, true, QStringLiteral("Application")},
        {{}, false, QStringLiteral("Window")},
        {longTitle, false, longTitle.left(127)},
    };
    ws.add({.id = 1, .rect = {10, 10, 50, 50}, .style = Framed()});
    ws.setActive(1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.left(20).toStdString());
        // The same window serves all rows; its title is changed in place, and the next capture has
        // to read it again.
        ws.window(1).title = c.title;
        ASSERT_TRUE(capture.CaptureWindows(c.application));
        EXPECT_EQ(capture.title, c.expected);
    }
}

TEST_F(CaptureTest, WindowCaptureFailsWithoutAWindowToTake)
{
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
    };
    // The rows build on one another in the same ws. The first needs a desktop without windows, so
    // it has to stay first.
    const Case cases[] = {
        {"no foreground window", [] {}},
        {"foreground off the screen",
         [&] {
             ws.add({.id = 1, .rect = {3000, 10, 3050, 50}, .style = Framed()});
             ws.setActive(1);
         }},
        {"foreground gone before it was measured",
         [&] {
             ws.add({.id = 2, .rect = {10, 10, 50, 50}, .style = Framed()});
             ws.setActive(2);
             // With a count of 0 the window is gone before a single query is answered, so not even
             // its rectangle can be read.
             ws.vanishAfter(2, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.setUp();
        EXPECT_FALSE(capture.CaptureWindows(false));
        EXPECT_FALSE(capture.IsValid());
    }
    ExpectNoMisuse();
}

// Losing the window late is not a failure, because its pixels are already known to lie in a 40 x
// 40 area. The shape stays unset instead of empty, and shapeBox falls back to the whole picture.
TEST_F(CaptureTest, WindowGoneBeforeItsShapeKeepsTheWholePicture)
{
    ws.add({.id = 1, .rect = {10, 10, 50, 50}, .style = Framed(), .color = Qt::red});
    ws.setActive(1);
    // The count depends on how many queries CaptureWindows makes and in what order. If a query is
    // added there, this number has to follow, or the window vanishes at another step.
    ws.vanishAfter(1, 3); // rectangle, style and own shape read; gone for the shape pass
    ASSERT_TRUE(capture.CaptureWindows(false));
    EXPECT_EQ(capture.image.rect(), Rect(0, 0, 40, 40));
    EXPECT_EQ(capture.shapeBox, Rect(0, 0, 40, 40));
    EXPECT_FALSE(capture.shape.has_value());
}

// The cursor has a position and an image but is marked as not visible, so neither may reach the
// record and cursorX keeps its cleared value.
TEST_F(CaptureTest, HiddenCursorIsNotRecorded)
{
    ws.setCursor({false, {5, 5}, {}, QImage(8, 8, QImage::Format_ARGB32_Premultiplied)});
    ASSERT_TRUE(capture.CaptureScreen(true));
    EXPECT_TRUE(capture.cursor.isNull());
    EXPECT_EQ(capture.cursorX, 0);
}

// Records the modes it is asked for; finishes with a 3 x 2 picture unless told to cancel.
class FakeSelector : public RegionSelector
{
public:
    // Keeps references, since the capture owns the selector once it is handed over and the test
    // still has to read the modes and switch cancel from outside. Both variables must be alive
    // whenever Select runs.
    FakeSelector(std::vector<CaptureMode>& modes, const bool& cancel)
        : m_modes(modes), m_cancel(cancel)
    {
    }
    bool Select(CaptureMode mode, CCapture& target) override
    {
        // Noted before the cancel check, so a cancelled selection counts as asked for too.
        m_modes.push_back(mode);
        if (m_cancel)
            return false;
        // The pixels are left unset, because the tests look only at the width of 3.
        target.LoadFromImage(QImage(3, 2, QImage::Format_RGB32));
        return true;
    }

private:
    std::vector<CaptureMode>& m_modes;
    const bool& m_cancel;
};

TEST_F(CaptureTest, ObjectAndRegionGoToTheSelector)
{
    // Makes the record valid first, so the check below shows that a region capture without a
    // selector drops the old picture.
    ASSERT_TRUE(capture.CaptureScreen(true));
    capture.Capture(CaptureMode::Region);
    EXPECT_FALSE(capture.IsValid()) << "no selector yet: nothing captured";

    std::vector<CaptureMode> modes;
    bool cancel = false;
    capture.SetSelector(std::make_unique<FakeSelector>(modes, cancel));
    capture.Capture(CaptureMode::Object);
    capture.Capture(CaptureMode::Region);
    EXPECT_EQ(modes, (std::vector<CaptureMode>{CaptureMode::Object, CaptureMode::Region}));
    EXPECT_EQ(capture.image.width(), 3);
}

// The width tells which picture the record holds: 1920 for a full-screen one, 3 for the
// selector's. Prepare does the selecting, and Capture with the same mode then takes that result
// instead of asking again.
TEST_F(CaptureTest, PreparedSelectionIsTakenByTheCaptureAndACancelKeepsTheSnapshot)
{
    std::vector<CaptureMode> modes;
    bool cancel = false;
    capture.SetSelector(std::make_unique<FakeSelector>(modes, cancel));
    struct Case
    {
        const char* name;
        CaptureMode mode;
        bool cancel;
        bool prepared;
        int width; // after Prepare and, when prepared, Capture
    };
    const Case cases[] = {
        {"full screen asks nothing", CaptureMode::FullScreen, false, true, 1920},
        {"a finished region", CaptureMode::Region, false, true, 3},
        {"a cancelled object selection keeps the snapshot", CaptureMode::Object, true, false, 1920},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(capture.CaptureScreen(true));
        // The selector already handed over refers to this variable, so the change reaches it.
        cancel = c.cancel;
        modes.clear();
        EXPECT_EQ(capture.Prepare(c.mode), c.prepared);
        EXPECT_EQ(capture.image.width(), 1920) << "Prepare alone changes nothing";
        if (c.prepared)
            capture.Capture(c.mode);
        EXPECT_EQ(capture.image.width(), c.width);
        // Counts Prepare and Capture together; a second entry would mean that the user had to
        // select twice. Full screen may leave the list empty.
        EXPECT_LE(modes.size(), 1u) << "the selection runs once";
    }
}

TEST_F(CaptureTest, ResetClearsTheResultButNotTitleAndTime)
{
    ws.setCursor({true, {5, 5}, {}, QImage(8, 8, QImage::Format_ARGB32_Premultiplied)});
    ASSERT_TRUE(capture.CaptureScreen(true));
    // The fields get values other than the cleared ones, or the checks below would pass even if
    // Reset skipped them.
    capture.effectCacheKey = 42;
    capture.effectCache.Create(2, 2, Bitmap32::Format24);
    capture.alphaImage = QImage(2, 2, QImage::Format_ARGB32);
    capture.nativeShadow = true;
    const QDateTime time = capture.time;
    capture.Reset();
    EXPECT_FALSE(capture.IsValid());
    EXPECT_TRUE(capture.effectCache.IsEmpty());
    EXPECT_EQ(capture.effectCacheKey, 0u);
    EXPECT_TRUE(capture.alphaImage.isNull());
    EXPECT_TRUE(capture.cursor.isNull());
    EXPECT_FALSE(capture.nativeShadow);
    EXPECT_EQ(capture.shapeBox, Rect());
    EXPECT_EQ(capture.title, QStringLiteral("Full Screen"));
    EXPECT_EQ(capture.time, time);
}

// A 100 x 80 picture whose object lies in shapeBox (10, 12, 90, 61), as a capture with a
// shadow margin on every side has it.
class CropTest : public CaptureTest
{
protected:
    // gtest calls this before each test, and the table test calls it again to undo the crop of the
    // row before.
    void SetUp() override
    {
        QImage picture(100, 80, QImage::Format_RGB32);
        // Each pixel's colour is its own position, so the first pixel of a cropped picture tells
        // where the cut was made: red 40 and green 0 mean source point (40, 0).
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
                picture.setPixel(x, y, qRgb(x, y, 0));
        ASSERT_TRUE(capture.LoadFromImage(picture));
        capture.shapeBox = {10, 12, 90, 61};
        capture.shape = QRegion(10, 12, 80, 49);
        capture.alphaImage = QImage(100, 80, QImage::Format_ARGB32);
        capture.cursorX = 5;
        capture.cursorY = 6;
    }
};

// A side is cut only where the crop ends inside the object; a side level with the object or beyond
// it keeps its margin. For {30, 0, 80, 49} the left edge moves to 10 + 30 = 40 and the other three
// sides stay, so (40, 0, 100, 80) is kept.
TEST_F(CropTest, KeepsMarginsOnSidesItDoesNotCut)
{
    struct Case
    {
        const char* name;
        Rect crop; // relative to shapeBox
        Rect kept; // image area kept
        Rect shapeBox;
    };
    const Case cases[] = {
        {"left part removed", {30, 0, 80, 49}, {40, 0, 100, 80}, {0, 12, 50, 61}},
        {"inside on every side", {5, 5, 20, 20}, {15, 17, 30, 32}, {0, 0, 15, 15}},
        {"whole object", {0, 0, 80, 49}, {0, 0, 100, 80}, {10, 12, 90, 61}},
        {"beyond the object is cut to it", {-50, -50, 500, 10}, {0, 0, 100, 22}, {10, 12, 90, 22}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SetUp();
        ASSERT_TRUE(capture.Crop(c.crop));
        EXPECT_EQ(capture.image.rect(), Rect(0, 0, c.kept.width(), c.kept.height()));
        EXPECT_EQ(capture.alphaImage.size(), capture.image.handle().size());
        EXPECT_EQ(PixelAt(capture.image, 0, 0), QColor(qRgb(c.kept.left, c.kept.top, 0)));
        EXPECT_EQ(capture.shapeBox, c.shapeBox);
        EXPECT_EQ(capture.shape, QRegion(c.shapeBox.toQRect()));
        // The crop in picture coordinates, limited to the object: {-50, -50, 500, 10} becomes
        // (-40, -38, 510, 22) and then (10, 12, 90, 22).
        const Rect moved = c.crop.translated(10, 12).intersected({10, 12, 90, 61});
        // The cursor is counted from the corner of shapeBox, not of the picture, so margins do not
        // enter. With the left side uncut it stays 5 + 10 - 10 = 5; with a cut at 40 it becomes 5
        // + 10 - 40 = -25, left of the picture.
        EXPECT_EQ(capture.cursorX, 5 + 10 - moved.left);
        EXPECT_EQ(capture.cursorY, 6 + 12 - moved.top);
    }
}

// Right edges are exclusive: the object is 80 wide, so a crop starting at 80 touches none of it,
// and one from 10 to 10 is empty. Both must be refused before picture or shapeBox is altered.
TEST_F(CropTest, OutsideTheObjectChangesNothing)
{
    EXPECT_FALSE(capture.Crop({80, 0, 90, 10}));
    EXPECT_FALSE(capture.Crop({10, 10, 10, 20}));
    EXPECT_EQ(capture.image.rect(), Rect(0, 0, 100, 80));
    EXPECT_EQ(capture.shapeBox, Rect(10, 12, 90, 61));
}

// Over white, black with alpha 0 turns white and black with alpha 128 turns into 255 - 128 = 127.
// The title is left alone, and a null image is refused.
TEST_F(CaptureTest, LoadFromImageFlattensTransparencyOntoWhite)
{
    QImage picture(3, 1, QImage::Format_ARGB32);
    picture.setPixel(0, 0, qRgba(0, 0, 0, 0));
    picture.setPixel(1, 0, qRgba(255, 0, 0, 255));
    picture.setPixel(2, 0, qRgba(0, 0, 0, 128));
    capture.SetTitle(QStringLiteral("kept"));
    ASSERT_TRUE(capture.LoadFromImage(picture));
    EXPECT_EQ(capture.image.format(), Bitmap32::Format24);
    EXPECT_EQ(PixelAt(capture.image, 0, 0), QColor(Qt::white));
    EXPECT_EQ(PixelAt(capture.image, 1, 0), QColor(Qt::red));
    EXPECT_NEAR(PixelAt(capture.image, 2, 0).red(), 127, 1);
    EXPECT_EQ(capture.shapeBox, Rect(0, 0, 3, 1));
    EXPECT_EQ(capture.title, QStringLiteral("kept"));
    EXPECT_FALSE(capture.LoadFromImage(QImage()));
}

// Bit-by-bit CRC-32 in the reflected form that PNG uses: it starts with all bits set and is
// inverted at the end.
std::uint32_t Crc32(const QByteArray& data)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (char ch : data) {
        // The cast to an unsigned byte matters where char is signed: a negative value would be
        // sign-extended and flip the upper 24 bits as well.
        crc ^= static_cast<std::uint8_t>(ch);
        // 0u - (crc & 1u) is all ones when the low bit is set and 0 otherwise, so the mask applies
        // the polynomial just when a 1 is shifted out.
        for (int k = 0; k < 8; ++k)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

// A real small PNG whose header is rewritten to claim width x height.
QByteArray PngClaiming(int width, int height)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage(4, 4, QImage::Format_RGB32).save(&buffer, "PNG");
    // Writes the highest byte first, as PNG requires: 100000 is 0x000186A0 and is stored as 00 01
    // 86 A0.
    auto put32 = [&](int at, std::uint32_t v) {
        for (int i = 0; i < 4; ++i)
            png[at + i] = char((v >> (24 - 8 * i)) & 0xFF);
    };
    put32(16, std::uint32_t(width)); // IHDR data starts after signature, length and type
    put32(20, std::uint32_t(height));
    // Has to come after both sizes are written. The checksum covers the 4 type bytes and 13 data
    // bytes, 17 from offset 12, and is stored right behind them at 12 + 17 = 29. With an old
    // checksum the file could be refused for that and not for its size.
    put32(29, Crc32(png.mid(12, 17)));
    return png;
}

TEST_F(CaptureTest, LoadFromFileRefusesWhatIsNotASanePicture)
{
    QTemporaryDir dir;
    QByteArray good;
    {
        QBuffer buffer(&good);
        buffer.open(QIODevice::WriteOnly);
        QImage picture(30, 20, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(&buffer, "PNG");
    }
    struct Case
    {
        const char* name;
        QByteArray bytes;
        bool ok;
    };
    // The last row is a tiny file whose header claims 100000 * 100000 = 10,000,000,000 pixels,
    // about 40 GB at 4 bytes each.
    const Case cases[] = {
        {"png", good, true},
        {"text", QByteArray("just some words, not a picture\n"), false},
        {"empty", QByteArray(), false},
        {"truncated", good.left(good.size() / 2), false},
        {"claims 100000 x 100000", PngClaiming(100000, 100000), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The row names serve as file names and have no picture suffix, so the good file must be
        // recognised by its content.
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.bytes);
        file.close();
        ASSERT_TRUE(capture.CaptureScreen(true)); // something valid to replace
        EXPECT_EQ(capture.LoadFromFile(path), c.ok);
        // A refused file also costs the picture that was there before: the record ends up invalid,
        // not unchanged.
        EXPECT_EQ(capture.IsValid(), c.ok);
        if (c.ok) {
            EXPECT_EQ(capture.image.rect(), Rect(0, 0, 30, 20));
        }
    }
    EXPECT_FALSE(capture.LoadFromFile(dir.filePath(QStringLiteral("missing.png"))));
}

// Files named like "shot@2x.png" carry a pixel ratio from their name; a painter honouring
// it would shrink the picture into a corner of the record.
TEST_F(CaptureTest, LoadFromFileKeepsEveryPixelWhateverTheFileName)
{
    QTemporaryDir dir;
    QImage red(40, 20, QImage::Format_RGB32);
    red.fill(Qt::red);
    for (const char* name : {"shot.png", "shot@2x.png", "shot@3x.png"}) {
        SCOPED_TRACE(name);
        const QString path = dir.filePath(QString::fromLatin1(name));
        ASSERT_TRUE(red.save(path));
        ASSERT_TRUE(capture.LoadFromFile(path));
        ASSERT_EQ(capture.image.rect(), Rect(0, 0, 40, 20));
        // Last pixel of the last row, at 3 bytes a pixel. A picture shrunk to 20 x 10 would not
        // reach this corner, and a white one would show 255 in blue.
        const std::uint8_t* corner = capture.image.scanLine(19) + 39 * 3;
        EXPECT_EQ(corner[0], 0);   // blue
        EXPECT_EQ(corner[2], 255); // red
        // The reader itself has to give the ratio 1, so that painting its image elsewhere keeps
        // the full size too.
        EXPECT_EQ(ReadPictureFile(path).devicePixelRatio(), 1.0);
    }
}

} // namespace

namespace {

// A capture that brings nothing (the grab refused, no foreground window any more) must not
// cost the user the snapshot already there.
TEST_F(CaptureTest, FailedCaptureIsPreparedAsideAndKeepsTheSnapshot)
{
    ASSERT_TRUE(capture.CaptureScreen(true));
    const int width = capture.image.width();
    ws.setGrabFails(true);
    // No window exists here, so Window mode has nothing to take even apart from the failing grab;
    // FullScreen fails by the grab alone.
    for (CaptureMode mode : {CaptureMode::FullScreen, CaptureMode::Window}) {
        SCOPED_TRACE(int(mode));
        EXPECT_FALSE(capture.Prepare(mode));
        EXPECT_EQ(capture.image.width(), width);
    }
    // A failed Prepare must not stick: the next one has to work without a Reset in between.
    ws.setGrabFails(false);
    ASSERT_TRUE(capture.Prepare(CaptureMode::FullScreen));
    EXPECT_EQ(capture.image.width(), width) << "prepared aside until Capture takes it";
    capture.Capture(CaptureMode::FullScreen);
    EXPECT_TRUE(capture.IsValid());
}

} // namespace
