/*
 * Checks how a document keeps its drawn objects and turns them, together with the captured
 * picture, into a final image. The fixture loads a plain 4 x 3 picture, builds the canvas from it
 * and clears the modified mark, so a test sees the effects of its own steps. Tests then add
 * objects, change settings or set public fields directly, and compare pointers, extents and single
 * pixels. Because settings and capture are shared with the document but changed behind its back, a
 * rebuild, refresh or update call has to follow before the canvas shows such a change.
 */
#include "document/DocTestSupport.h"
#include "imaging/PixelHelpers.h"

#include <cstring>

#include <gtest/gtest.h>

namespace {

// An object that reveals the picture under its rectangle, as shape objects do.
class OutlinedObject : public CDrawObj
{
public:
    using CDrawObj::CDrawObj;
    // Normalising first means a rectangle stored with swapped corners still outlines the same
    // area.
    bool AddOutlineToPath(QPainterPath& path) const override
    {
        path.addRect(NormalizedRect().toQRect());
        return true;
    }
};

constexpr std::uint32_t kPicture = 0xFF3080C0u;
constexpr std::uint32_t kOrange = 0xFFFD9F46u; // an image object without a picture

class ObjectListFixture : public ::testing::Test
{
protected:
    ObjectListFixture()
    {
        tc.settings.Flags = 0;
        tc.settings.Effects = 0;
        // Green occurs in neither the picture nor the objects, so a background that leaks into a
        // final image shows up in the pixel checks.
        tc.settings.BgColor = 0x00FF00;
        doc.m_pCapture = &tc.capture;
        doc.AddView(&view);
        tc.capture.LoadFromImage(SolidImage(4, 3, kPicture));
        doc.RebuildSnapshot();
        // Attaching the view and building the canvas may leave traces, so the modified mark and
        // the recorded hints are reset last.
        doc.SetModified(false);
        view.hints.clear();
    }

    // The document takes ownership and the returned pointer only observes, so it must not be used
    // once the object has been removed. The empty QImage makes the object paint as a plain kOrange
    // area, which the pixel checks rely on.
    CDrawObj* Add(const Rect& r)
    {
        return doc.AddObject(std::make_unique<CDrawImage>(r, QImage(), 100));
    }

    TestCapture tc;
    RecordingHost host;
    RecordingView view;
    // Declared last because it is built from the settings and the host: members are constructed in
    // order of declaration and destroyed in reverse, so both outlive the document.
    CVellDoc doc{tc.settings, host};
};

} // namespace

TEST_F(ObjectListFixture, AddedObjectsBelongToTheDocument)
{
    CDrawObj* a = Add(Rect(0, 0, 10, 10));
    EXPECT_EQ(a->m_pDoc, &doc);
    EXPECT_TRUE(doc.IsModified());
    EXPECT_EQ(doc.m_objects.back().get(), a);
}

TEST_F(ObjectListFixture, TopmostObjectIsHit)
{
    // The two rectangles share the area from 5 to 10. Point (7, 7) lies in both and goes to the
    // object added later, while (2, 2) lies in the lower one alone.
    CDrawObj* lower = Add(Rect(0, 0, 10, 10));
    CDrawObj* upper = Add(Rect(5, 5, 15, 15));
    EXPECT_EQ(doc.ObjectAt(QPoint(7, 7)), upper);
    EXPECT_EQ(doc.ObjectAt(QPoint(2, 2)), lower);
    EXPECT_EQ(doc.ObjectAt(QPoint(15, 15)), nullptr) << "right and bottom are exclusive";
    EXPECT_EQ(doc.ObjectAt(QPoint(-1, 3)), nullptr);
}

TEST_F(ObjectListFixture, PasteOffsetSkipsCoincidingObjects)
{
    Add(Rect(10, 10, 20, 20));
    const CDrawImage pasted(Rect(10, 10, 20, 20), QImage(), 100);
    EXPECT_EQ(doc.FindPasteOffset(pasted, 0), 20);
    Add(Rect(30, 30, 40, 40));
    Add(Rect(50, 50, 60, 60));
    // Offsets 0, 20 and 40 would land on the objects at 10, 30 and 50, so the first free place is
    // 70, which is offset 60.
    EXPECT_EQ(doc.FindPasteOffset(pasted, 0), 60);
    // Stored coordinates count, not normalised ones.
    const CDrawImage flipped(Rect(20, 20, 10, 10), QImage(), 100);
    EXPECT_EQ(doc.FindPasteOffset(flipped, 0), 0);
}

TEST_F(ObjectListFixture, RemovingDropsSelectionAndSpecialPointers)
{
    CDrawObj* a = Add(Rect(0, 0, 10, 10));
    doc.m_pWatermarkObj = a;
    view.selection.push_back(a);
    doc.SetModified(false);
    doc.RemoveObject(a);
    EXPECT_TRUE(doc.m_objects.empty());
    EXPECT_TRUE(view.selection.empty());
    EXPECT_EQ(doc.m_pWatermarkObj, nullptr);
    EXPECT_TRUE(doc.IsModified());

    // An object that is not in the list still leaves the selections and marks modified.
    CDrawImage stray(Rect(0, 0, 1, 1), QImage(), 100);
    view.selection.push_back(&stray);
    doc.SetModified(false);
    doc.RemoveObject(&stray);
    EXPECT_TRUE(view.selection.empty());
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(ObjectListFixture, ExtentGrowsToObjectsSticking)
{
    EXPECT_EQ(doc.GetImageExtent(), Rect(0, 0, 4, 3));
    Add(Rect(2, 1, 6, 5));
    Add(Rect(-2, -1, -1, 0));
    // The first object pushes the right and bottom edges to 6 and 5. The second lies wholly
    // outside the picture and still pulls left and top to -2 and -1, giving 6 + 2 = 8 by 5 + 1 =
    // 6.
    EXPECT_EQ(doc.GetImageExtent(), Rect(-2, -1, 6, 5));
    doc.ShowImageSize();
    EXPECT_EQ(host.sizeText, "8 x 6");
}

TEST_F(ObjectListFixture, WithoutObjectsTheOpaqueCanvasIsTheFinalImage)
{
    const Bitmap32* inPlace = doc.FinalImageInPlace(false);
    ASSERT_EQ(inPlace, doc.m_pCanvas.get());
    const Bitmap32 rendered = doc.RenderFinalImage(false);
    ASSERT_EQ(rendered.format(), inPlace->format());
    ASSERT_EQ(rendered.rect(), inPlace->rect());
    // Rows are compared over three bytes per pixel, so padding at the end of a row cannot cause a
    // mismatch.
    for (int y = 0; y < rendered.height(); ++y)
        EXPECT_EQ(0, std::memcmp(rendered.scanLine(y), inPlace->scanLine(y),
                                 std::size_t(rendered.width()) * 3));

    EXPECT_EQ(doc.FinalImageInPlace(true), nullptr) << "alpha is rendered apart";
    Add(Rect(1, 1, 2, 2));
    EXPECT_EQ(doc.FinalImageInPlace(false), nullptr) << "objects are drawn on a copy";
}

TEST_F(ObjectListFixture, FinalImageAroundTheCanvasIsWhiteOrTransparent)
{
    Add(Rect(2, 1, 6, 5)); // sticks out right and bottom
    const struct
    {
        bool alpha;
        std::uint32_t around;
    } cases[] = {{false, 0xFFFFFFFFu}, {true, 0x00000000u}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.alpha ? "with alpha" : "opaque");
        const Bitmap32 out = doc.RenderFinalImage(c.alpha);
        ASSERT_EQ(out.width(), 6);
        ASSERT_EQ(out.height(), 5);
        EXPECT_EQ(out.format(), c.alpha ? Bitmap32::Format32 : Bitmap32::Format24);
        // The same constants serve both formats because PixelAt reports a 24-bit pixel with full
        // alpha.
        EXPECT_EQ(PixelAt(out, 0, 0), kPicture);
        EXPECT_EQ(PixelAt(out, 1, 2), kPicture);
        EXPECT_EQ(PixelAt(out, 2, 1), kOrange) << "objects lie over the canvas";
        EXPECT_EQ(PixelAt(out, 5, 4), kOrange);
        // Column 5 is right of the picture and row 0 is above the object, so neither covers this
        // pixel. The same holds for (0, 4), below the picture and left of the object.
        EXPECT_EQ(PixelAt(out, 5, 0), c.around) << "never the background colour";
        EXPECT_EQ(PixelAt(out, 0, 4), c.around);
    }
}

TEST_F(ObjectListFixture, FinalImageOfAnEmptyDocumentIsNone)
{
    doc.ClearContents();
    EXPECT_TRUE(doc.RenderFinalImage(false).IsEmpty());
    EXPECT_TRUE(doc.RenderFinalImage(true).IsEmpty());
}

TEST_F(ObjectListFixture, HighlightAreasShowTheUncolorizedPicture)
{
    tc.settings.Effects = EffectColorize;
    tc.settings.ClrEffect = 0x04; // invert, no blur
    // Each colour channel of kPicture is subtracted from 0xFF: 0x30 gives 0xCF, 0x80 gives 0x7F
    // and 0xC0 gives 0x3F.
    const std::uint32_t inverted = 0xFFCF7F3Fu;
    doc.RefreshComposition();
    EXPECT_EQ(PixelAt(*doc.m_pCanvas, 0, 0), inverted);

    CDrawObj* shape = doc.AddObject(std::make_unique<OutlinedObject>(Rect(0, 0, 2, 3)));
    EXPECT_TRUE(doc.UpdateComposition(nullptr)) << "a path counts as a change";
    // The outline covers columns 0 and 1, so (1, 2) is its last revealed pixel and (2, 0) is just
    // past its exclusive right edge.
    EXPECT_EQ(PixelAt(*doc.m_pCanvas, 1, 2), kPicture);
    EXPECT_EQ(PixelAt(*doc.m_pCanvas, 2, 0), inverted);
    EXPECT_EQ(PixelAt(doc.RenderFinalImage(true), 0, 0), kPicture);

    // While the view drags the object it does not reveal the picture.
    view.selection.push_back(shape);
    // Passing the view leaves its selected objects out of the path. That empties the path, which
    // is itself a change, so this call returns true and the repeat below returns false.
    EXPECT_TRUE(doc.UpdateComposition(&view));
    EXPECT_FALSE(doc.m_pHighlightPath);
    EXPECT_EQ(PixelAt(*doc.m_pCanvas, 1, 2), inverted);
    EXPECT_FALSE(doc.UpdateComposition(&view)) << "nothing changed since";
}

class CursorFixture : public ObjectListFixture
{
protected:
    CursorFixture()
    {
        // A 2 x 2 cursor, premultiplied: one opaque blue pixel, the rest half-transparent red.
        QImage cursor(2, 2, QImage::Format_ARGB32_Premultiplied);
        // fill and setPixel store the raw value, so the colour must already be multiplied by
        // alpha: 0x80 red at alpha 0x80 is full red, half covered.
        cursor.fill(qRgba(0x80, 0, 0, 0x80));
        cursor.setPixel(0, 0, qRgba(0, 0, 0xFF, 0xFF));
        tc.capture.cursor = cursor;
        tc.capture.cursorX = 3;
        tc.capture.cursorY = 2;
        tc.settings.Flags = FlagIncludeCursor;
    }
};

TEST_F(CursorFixture, CursorBecomesTheBottomObject)
{
    CDrawObj* note = Add(Rect(0, 0, 1, 1));
    // Adding the note marked the document modified. Clearing that shows the later mark comes from
    // applying the cursor.
    doc.SetModified(false);
    doc.ApplyCursorObject();
    ASSERT_NE(doc.m_pCursorObj, nullptr);
    EXPECT_EQ(doc.m_objects.front().get(), doc.m_pCursorObj) << "beneath the annotations";
    EXPECT_EQ(doc.m_objects.back().get(), note);
    EXPECT_EQ(doc.m_pCursorObj->m_rect, Rect(3, 2, 5, 4));
    EXPECT_TRUE(doc.IsModified());

    // The cursor sticks out of the 4 x 3 picture: the output grows and shows it.
    const Bitmap32 out = doc.RenderFinalImage(true);
    ASSERT_EQ(out.width(), 5);
    ASSERT_EQ(out.height(), 4);
    EXPECT_EQ(PixelAt(out, 3, 2), 0xFF0000FFu);
    // Undoing the premultiplication gives 0x80 * 255 / 0x80 = 0xFF for red, with alpha kept at
    // 0x80.
    EXPECT_EQ(PixelAt(out, 4, 3), 0x80FF0000u) << "straight alpha out of premultiplied in";
    EXPECT_EQ(PixelAt(out, 4, 0), 0x00000000u);

    doc.ApplyCursorObject();
    EXPECT_EQ(doc.m_objects.size(), 2u) << "applied once only";
}

TEST_F(CursorFixture, CursorFollowsTheOption)
{
    doc.ApplyCursorObject();
    ASSERT_NE(doc.m_pCursorObj, nullptr);
    tc.settings.Flags = 0;
    doc.SetModified(false);
    doc.ApplyCursorObject();
    EXPECT_EQ(doc.m_pCursorObj, nullptr);
    EXPECT_TRUE(doc.m_objects.empty());
    EXPECT_TRUE(doc.IsModified());

    // Deleted by the user, then applied again: a fresh cursor object.
    tc.settings.Flags = FlagIncludeCursor;
    doc.ApplyCursorObject();
    doc.RemoveObject(doc.m_objects.front().get());
    doc.ApplyCursorObject();
    // A count of 1 shows that deleting the cursor object by hand does not block applying it again.
    EXPECT_EQ(doc.m_objects.size(), 1u);
    EXPECT_EQ(doc.m_objects.front().get(), doc.m_pCursorObj);
}

TEST_F(CursorFixture, NoCursorObjectWithoutAPictureOrOutsideIt)
{
    // The cursor is 2 x 2 and edges are exclusive: at x = 4 it starts where the picture ends, at y
    // = -2 it ends where the picture starts, and at (-1, -1) it still covers pixel (0, 0).
    const struct
    {
        const char* name;
        int x, y;
        bool hasCursor;
    } cases[] = {
        {"touching the right edge", 4, 0, false},
        {"above the picture", 0, -2, false},
        {"overlapping the top-left corner", -1, -1, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        doc.m_objects.clear();
        // Clearing the list destroys the cursor object, so the pointer has to be reset with it or
        // it would dangle into the next case.
        doc.m_pCursorObj = nullptr;
        tc.capture.cursorX = c.x;
        tc.capture.cursorY = c.y;
        doc.ApplyCursorObject();
        EXPECT_EQ(doc.m_pCursorObj != nullptr, c.hasCursor);
    }
    doc.ClearContents();
    doc.ApplyCursorObject();
    EXPECT_TRUE(doc.m_objects.empty());
}

TEST_F(ObjectListFixture, TheCanvasStandsForTheAlphaPictureOnlyWhenItHasNoTransparency)
{
    EXPECT_EQ(doc.OpaqueFinalImageInPlace(), doc.m_pCanvas.get());
    const struct
    {
        const char* label;
        DWORD effects;
        bool shaped;
    } cases[] = {{"a margin around the picture", EffectShadow, false},
                 {"a shaped window", 0, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        tc.settings.Effects = c.effects;
        if (c.shaped)
            tc.capture.shape = QRegion(0, 0, 2, 2);
        doc.RebuildSnapshot();
        // The canvas still serves as the opaque image here, so the null below is due to
        // transparency and not to a missing canvas.
        ASSERT_NE(doc.FinalImageInPlace(false), nullptr);
        EXPECT_EQ(doc.OpaqueFinalImageInPlace(), nullptr);
        // Both causes are undone after each case so that the next one is tested alone. The rebuild
        // after the loop does the same for the added object.
        tc.settings.Effects = 0;
        tc.capture.shape.reset();
    }
    doc.RebuildSnapshot();
    Add(Rect(1, 1, 2, 2));
    EXPECT_EQ(doc.OpaqueFinalImageInPlace(), nullptr);
}

TEST_F(ObjectListFixture, ACanvasHeldByAnEncoderIsNeverChangedUnderIt)
{
    // Colorize redraws the picture in place as objects reveal parts of it.
    tc.settings.Effects = EffectColorize;
    tc.settings.ClrEffect = 0x808080;
    doc.RebuildSnapshot();
    // Holding this pointer stands in for an encoder still reading the canvas. It shares the bitmap
    // without copying, so a later change must go to a different one.
    const std::shared_ptr<const Bitmap32> held = doc.SharedFinalImage(false);
    ASSERT_EQ(held.get(), doc.m_pCanvas.get());
    const std::uint32_t before = PixelAt(*held, 1, 1);
    const quint64 revision = doc.Revision();

    doc.AddObject(std::make_unique<OutlinedObject>(Rect(0, 0, 4, 3)));
    doc.UpdateComposition(nullptr);
    EXPECT_NE(doc.m_pCanvas.get(), held.get()) << "the change went to a copy";
    EXPECT_EQ(PixelAt(*held, 1, 1), before);
    EXPECT_EQ(PixelAt(*doc.m_pCanvas, 1, 1), kPicture) << "the object reveals the picture";
    // The new revision lets a holder of the old bitmap notice that the document has moved on.
    EXPECT_NE(doc.Revision(), revision);
}
