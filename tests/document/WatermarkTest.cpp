/*
 * Checks where a watermark is placed, which picture it shows and how the document keeps its object
 * up to date. The settings choose a corner, offsets, an opacity and either a file or a text; the
 * document turns them into one image object at the head of its object list and remembers it in
 * m_pWatermarkObj. An update without force leaves an existing object alone, so a test that changes
 * the settings has to force the update or clear the document first. The fixture loads its picture
 * straight into the capture, so the object appears once a test calls RebuildSnapshot or
 * UpdateWatermarkObject.
 */
#include "document/Watermark.h"

#include "DocTestSupport.h"

#include <QFile>
#include <QFontDatabase>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Combines the top row bit 0x10 with the left column bit 0x40.
constexpr DWORD kTopLeft = 0x50;

TEST(WatermarkPosition, NinePlacesOnAKnownPicture)
{
    // Index = 3 * row + column, as the settings page numbers them.
    const DWORD rows[] = {0x10, 0x00, 0x20};
    // A zero in either table means centred. Index 5, for example, is row 1 and column 2: the bits
    // are 0x00 | 0x80 and the place is (288, 125).
    const DWORD columns[] = {0x40, 0x00, 0x80};
    // A 100 x 50 mark leaves 300 and 250 free. The near edge is at the default offset of 12, the
    // middle at half the free space, and the far edge at 300 - 12 = 288 or 250 - 12 = 238.
    const int xs[] = {12, 150, 288};
    const int ys[] = {12, 125, 238};
    EffectSettings s;
    for (int index = 0; index < 9; ++index) {
        s.StFlags = rows[index / 3] | columns[index % 3];
        EXPECT_EQ(WatermarkPosition(s, QSize(400, 300), QSize(100, 50)),
                  QPoint(xs[index % 3], ys[index / 3]))
            << index;
    }
    // The free space is 400 - 501 = -101 and 300 - 401 = -101, and half of that is -50 when
    // truncated.
    s.StFlags = 0;
    EXPECT_EQ(WatermarkPosition(s, QSize(400, 300), QSize(501, 401)), QPoint(-50, -50))
        << "larger than the picture: negative halves, truncated toward zero";
    // At the bottom right the offsets count inwards from the far edges: 400 - 100 - 0 = 300 and
    // 300 - 50 - 100 = 150.
    s.StFlags = 0xA0;
    s.StOffsetX = 0;
    s.StOffsetY = 100;
    EXPECT_EQ(WatermarkPosition(s, QSize(400, 300), QSize(100, 50)), QPoint(300, 150));
}

class Watermark : public ::testing::Test
{
protected:
    // The configured file does not exist, so a test that sets no file of its own gets the built-in
    // picture, at the bottom right.
    void SetUp() override
    {
        tc.settings.Flags = 0;
        tc.settings.Effects = EffectWatermark;
        tc.settings.StFlags = 0xA0;
        tc.settings.StFile = dir.filePath(QStringLiteral("missing.png"));
        doc.m_pCapture = &tc.capture;
        doc.AddView(&view);
        tc.capture.LoadFromImage(SolidImage(400, 300, 0xFF0000FFu));
    }

    // The file is closed when the function returns, so the caller can have it read at once. EXPECT
    // is used because a function that returns a value cannot contain ASSERT.
    QString WriteFile(const char* name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    }

    // The cast is unchecked and relies on the watermark object being a CDrawImage. A null pointer
    // stays null, which the tests use to see that there is no watermark.
    CDrawImage* Mark() const { return static_cast<CDrawImage*>(doc.m_pWatermarkObj); }

    QTemporaryDir dir;
    TestCapture tc;
    RecordingHost host;
    RecordingView view;
    CVellDoc doc{tc.settings, host};
};

} // namespace

TEST_F(Watermark, UnusableFilesFallBackToTheBuiltInPicture)
{
    const QImage builtIn = BuiltInWatermark();
    ASSERT_FALSE(builtIn.isNull());
    struct Case
    {
        const char* name;
        QString path;
    };
    // The cut file keeps 50 bytes, enough for the PNG signature and header chunk (33 bytes) but
    // not for the picture. The bomb claims 100000 x 100000 pixels, which would take 40 GB at four
    // bytes each.
    const Case cases[] = {
        {"missing", dir.filePath(QStringLiteral("nothing-here.png"))},
        {"empty setting", QString()},
        {"not a picture", WriteFile("text.png", "just some words, no picture\n")},
        {"truncated", WriteFile("cut.png", Png(VariedPicture()).left(50))},
        {"decompression bomb", WriteFile("bomb.png", PngClaiming(100000, 100000))},
        {"a folder", dir.path()},
    };
    for (const Case& c : cases) {
        tc.settings.StFile = c.path;
        // Removes the watermark of the previous row, which an unforced update would keep. Clearing
        // also empties the capture, so the picture has to be loaded again before the rebuild.
        doc.ClearContents();
        tc.capture.LoadFromImage(SolidImage(400, 300, 0xFF0000FFu));
        doc.RebuildSnapshot();
        ASSERT_NE(Mark(), nullptr) << c.name;
        EXPECT_EQ(Mark()->m_pPicture.size(), builtIn.size()) << c.name;
        // Both sides are brought to one format so that the comparison is about pixels and not
        // about how they are stored.
        EXPECT_EQ(Mark()->m_pPicture.convertToFormat(QImage::Format_ARGB32),
                  builtIn.convertToFormat(QImage::Format_ARGB32))
            << c.name;
    }
    // The control: a good file is used.
    tc.settings.StFile = WriteFile("good.png", Png(VariedPicture()));
    // The built-in mark from the last row is still in place, so the new file is picked up only
    // with force.
    doc.UpdateWatermarkObject(true);
    ASSERT_NE(Mark(), nullptr);
    EXPECT_EQ(Mark()->m_pPicture.size(), QSize(7, 5));
    EXPECT_EQ(Mark()->m_rect, Rect(400 - 7 - 12, 300 - 5 - 12, 400 - 12, 300 - 12));
}

TEST_F(Watermark, KeptAtTheHeadAndReplacedWhenForced)
{
    tc.settings.StFile = WriteFile("good.png", Png(VariedPicture()));
    tc.settings.StOpacity = 40;
    doc.RebuildSnapshot();
    ASSERT_NE(Mark(), nullptr);
    EXPECT_EQ(doc.m_objects.front().get(), Mark());
    EXPECT_EQ(Mark()->m_opacity, 40);
    doc.AddObject(std::make_unique<CDrawRect>(Rect(0, 0, 10, 10)));
    // Moves the mark away from its computed place, so a later return to the corner can only come
    // from a new placement.
    Mark()->m_rect = Mark()->m_rect.translated(-100, -100); // dragged by the user

    // Without force the object stays as it is.
    const CDrawObj* before = Mark();
    doc.ApplyEffectChange();
    EXPECT_EQ(Mark(), before);

    tc.settings.StFlags = kTopLeft;
    doc.UpdateWatermarkObject(true);
    ASSERT_NE(Mark(), nullptr);
    // Still the rectangle and one watermark: the forced update replaced the old mark and did not
    // add a second one.
    EXPECT_EQ(doc.m_objects.size(), 2u);
    EXPECT_EQ(doc.m_objects.front().get(), Mark());
    // The top left corner is at the offset (12, 12), and the 7 x 5 picture ends at (19, 17).
    EXPECT_EQ(Mark()->m_rect, Rect(12, 12, 19, 17)) << "placed anew";

    tc.settings.Effects &= ~DWORD(EffectWatermark);
    // Switching the effect off removes the object even without force, and switching it on again
    // creates one. It has to go in front of the rectangle that is already in the list.
    doc.UpdateWatermarkObject(false);
    EXPECT_EQ(Mark(), nullptr);
    EXPECT_EQ(doc.m_objects.size(), 1u);
    tc.settings.Effects |= EffectWatermark;
    doc.UpdateWatermarkObject(false);
    ASSERT_NE(Mark(), nullptr);
    EXPECT_EQ(doc.m_objects.front().get(), Mark());

    // Deleted by the user: forgotten, and made again on the next update.
    doc.RemoveObject(Mark());
    // The remembered pointer must be reset along with the removal, since the object it pointed to
    // no longer belongs to the document.
    EXPECT_EQ(Mark(), nullptr);
}

TEST_F(Watermark, OpacityReachesTheFinalImage)
{
    QImage red(10, 10, QImage::Format_ARGB32);
    red.fill(0xFFFF0000u);
    tc.settings.StFile = WriteFile("red.png", Png(red));
    tc.settings.StFlags = kTopLeft;
    // With no offset the mark covers pixels 0 to 9 in both directions, so (5, 5) lies inside it
    // and (15, 15) outside.
    tc.settings.StOffsetX = tc.settings.StOffsetY = 0;
    for (int opacity : {0, 50, 100}) {
        tc.settings.StOpacity = opacity;
        doc.ClearContents();
        tc.capture.LoadFromImage(SolidImage(40, 30, 0xFF0000FFu));
        doc.RebuildSnapshot();
        const Bitmap32 final = doc.RenderFinalImage(false);
        ASSERT_FALSE(final.IsEmpty());
        const QRgb inside = final.handle().pixel(5, 5);
        // Red over blue blends linearly: at 50 the red is 255 * 50 / 100 = 127 and the blue 128.
        // The tolerance of 2 allows for rounding.
        EXPECT_NEAR(qRed(inside), 255 * opacity / 100, 2) << opacity;
        EXPECT_NEAR(qBlue(inside), 255 - 255 * opacity / 100, 2) << opacity;
        EXPECT_EQ(final.handle().pixel(15, 15), 0xFF0000FFu) << "beside the watermark";
    }
}

TEST_F(Watermark, TextIsRenderedOnTransparentGround)
{
    ASSERT_TRUE(QFontDatabase::hasFamily(QStringLiteral("DejaVu Sans")));
    EffectSettings s;
    s.StText = QStringLiteral("Mark");
    s.StTextFont = QStringLiteral("DejaVu Sans");
    // The value has red in its lowest byte, the reverse of Qt's order.
    s.StTextColor = 0x0000FF; // red
    const QImage text = RenderWatermarkText(s);
    ASSERT_FALSE(text.isNull());
    EXPECT_GT(text.width(), text.height());
    EXPECT_EQ(text.pixel(0, 0), 0u) << "transparent where there is no text";
    // Counts fully opaque red pixels; the blended pixels at smoothed glyph edges do not match and
    // are left out.
    int red = 0;
    for (int y = 0; y < text.height(); ++y)
        for (int x = 0; x < text.width(); ++x)
            red += text.pixel(x, y) == 0xFFFF0000u;
    EXPECT_GT(red, 20);
    s.StTextSize = 72;
    EXPECT_GT(RenderWatermarkText(s).height(), text.height() * 3 / 2);
    s.StText.clear();
    EXPECT_TRUE(RenderWatermarkText(s).isNull());

    // In the document, text mode with an empty text falls back to the built-in picture.
    tc.settings.StFlags = 0xA1;
    tc.settings.StText.clear();
    doc.RebuildSnapshot();
    ASSERT_NE(Mark(), nullptr);
    EXPECT_EQ(Mark()->m_pPicture.size(), BuiltInWatermark().size());
    tc.settings.StText = QStringLiteral("Mark");
    // Force is needed because the built-in picture already fills the watermark's place.
    doc.UpdateWatermarkObject(true);
    EXPECT_LT(Mark()->m_pPicture.height(), 200);
    EXPECT_NE(Mark()->m_pPicture.size(), BuiltInWatermark().size());
}
