/*
 * Tests both directions of the object clipboard: which formats a copied selection offers, and
 * which of several offered formats a paste takes. The fixture builds a document over a small solid
 * capture and marks it unmodified, so a change of that flag can be put down to the paste. Paste
 * tests fill a QMimeData by hand, pass it to PasteFromClipboard and check both the returned
 * objects and the document.
 */
#include "output/ObjectClipboard.h"

#include "document/DocTestSupport.h"
#include "document/DrawObj.h"
#include "document/ObjArchive.h"

#include <QMimeData>

#include <gtest/gtest.h>

namespace {

class ObjectClipboard : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The defaults are shared by the whole process, so they are reset before and after each
        // test to keep one test's changes out of the next.
        TheObjectDefaults() = ObjectDefaults();
        tc.settings.Effects = 0;
        doc.m_pCapture = &tc.capture;
        tc.capture.LoadFromImage(SolidImage(40, 30, 0xFF3080C0u));
        // Runs once the capture is attached and loaded. The modified flag is cleared last, so
        // nothing done during set-up leaves it raised.
        doc.RebuildSnapshot();
        doc.SetModified(false);
    }
    void TearDown() override { TheObjectDefaults() = ObjectDefaults(); }

    // Declaration order matters: doc is constructed from tc.settings and host, so both must be
    // built before it and destroyed after it.
    TestCapture tc;
    RecordingHost host;
    CVellDoc doc{tc.settings, host};
};

} // namespace

TEST_F(ObjectClipboard, CopyOffersTheArchiveAndAPictureOfTheSelection)
{
    CDrawRect rect(Rect(10, 10, 30, 20));
    CDrawImage image(Rect(-5, 40, 0, 0), VariedPicture(), 100);
    const std::unique_ptr<QMimeData> data = MakeObjectMimeData({&rect, &image});
    ASSERT_TRUE(data);
    EXPECT_EQ(data->formats(),
              QStringList({kObjectMimeType, QStringLiteral("image/png"), QStringLiteral("PNG")}));
    EXPECT_EQ(data->data(kObjectMimeType), WriteObjectArchive({&rect, &image}));
    const QImage picture = QImage::fromData(data->data(QStringLiteral("PNG")), "PNG");
    // Bounds of both with shadows: (-5, 7) to (35, 45).
    EXPECT_EQ(picture.size(), QSize(40, 38));
    // The bounds start at (-5, 7), so the image's corner at (-5, 40) lands at column 0, row 40 - 7
    // = 33.
    const QRgb corner = picture.pixel(0, 33); // the picture object's first pixel, alpha 40
    EXPECT_EQ(qAlpha(corner), qAlpha(VariedPicture().pixel(0, 0)));
    EXPECT_NEAR(qBlue(corner), qBlue(VariedPicture().pixel(0, 0)), 4);
    // This pixel is document point (15, 27), below the rectangle's bottom edge at 20 and above the
    // image's top at 40.
    EXPECT_EQ(qAlpha(picture.pixel(20, 20)), 0) << "transparent between the objects";
    // An empty selection gives a null pointer rather than an empty data object.
    EXPECT_FALSE(MakeObjectMimeData({}));
}

TEST_F(ObjectClipboard, PasteTakesObjectsFirstThenPictures)
{
    CDrawLine line(Rect(1, 2, 3, 4));
    QImage red(6, 4, QImage::Format_ARGB32);
    red.fill(0xFFFF0000u);
    struct Case
    {
        const char* name;
        std::function<void(QMimeData&)> fill;
        std::string expected; // the class of what is pasted, or empty for nothing
        Rect rect;
    };
    const Case cases[] = {
        {"objects beside a picture",
         [&](QMimeData& d) {
             d.setData(kObjectMimeType, WriteObjectArchive({&line}));
             d.setData(QStringLiteral("PNG"), Png(red));
         },
         "CDrawLine",
         {1, 2, 3, 4}},
        {"a damaged archive pastes nothing, not the picture beside it",
         [&](QMimeData& d) {
             d.setData(kObjectMimeType, WriteObjectArchive({&line}).chopped(1));
             d.setData(QStringLiteral("PNG"), Png(red));
         },
         "",
         {}},
        {"PNG target",
         [&](QMimeData& d) { d.setData(QStringLiteral("PNG"), Png(red)); },
         "CDrawImage",
         {0, 0, 6, 4}},
        {"image/png",
         [&](QMimeData& d) { d.setData(QStringLiteral("image/png"), Png(red)); },
         "CDrawImage",
         {0, 0, 6, 4}},
        {"other image data",
         [&](QMimeData& d) { d.setImageData(red); },
         "CDrawImage",
         {0, 0, 6, 4}},
        {"a PNG claiming a huge size",
         [&](QMimeData& d) { d.setData(QStringLiteral("PNG"), PngClaiming(100000, 100000)); },
         "",
         {}},
        {"text only", [&](QMimeData& d) { d.setText(QStringLiteral("words")); }, "", {}},
    };
    for (const Case& c : cases) {
        // The cases share one document. An object left from an earlier case could push the next
        // pasted picture off its expected place, as the test below shows, and a raised flag would
        // hide whether this paste set it.
        doc.m_objects.clear();
        doc.SetModified(false);
        QMimeData data;
        c.fill(data);
        const QList<CDrawObj*> pasted = PasteFromClipboard(doc, &data);
        // A paste that yields nothing must leave no trace: no returned object, none added to the
        // document and no modified flag.
        if (c.expected.empty()) {
            EXPECT_TRUE(pasted.isEmpty()) << c.name;
            EXPECT_TRUE(doc.m_objects.empty()) << c.name;
            EXPECT_FALSE(doc.IsModified()) << c.name;
            continue;
        }
        // Has to stop the test on failure, because the lines below read element 0.
        ASSERT_EQ(pasted.size(), 1) << c.name;
        EXPECT_EQ(pasted[0]->ClassName(), c.expected) << c.name;
        EXPECT_EQ(pasted[0]->m_rect, c.rect) << c.name;
        EXPECT_TRUE(doc.IsModified()) << c.name;
    }
}

TEST_F(ObjectClipboard, APastedPictureMovesOffAnEqualObject)
{
    QImage red(6, 4, QImage::Format_ARGB32);
    red.fill(0xFFFF0000u);
    // Shares only its class, rectangle and opacity with the picture to be pasted; its image is
    // null, so the move must not depend on equal pixels.
    doc.AddObject(std::make_unique<CDrawImage>(Rect(0, 0, 6, 4), QImage(), 100));
    QMimeData data;
    data.setData(QStringLiteral("PNG"), Png(red));
    const QList<CDrawObj*> pasted = PasteFromClipboard(doc, &data);
    ASSERT_EQ(pasted.size(), 1);
    // Both corners move by 20, from (0, 0, 6, 4) to (20, 20, 26, 24), so the size stays 6 x 4.
    EXPECT_EQ(pasted[0]->m_rect, Rect(20, 20, 26, 24));
    EXPECT_EQ(static_cast<CDrawImage*>(pasted[0])->m_opacity, 100);
}
