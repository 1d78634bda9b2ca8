#include "document/DocTestSupport.h"
#include "document/DrawMarker.h"
#include "document/DrawRedact.h"
#include "document/ObjArchive.h"

#include <gtest/gtest.h>

namespace {

// A document over a checkerboard without effects, so document and picture pixels coincide.
class StepObjectsFixture : public ::testing::Test
{
protected:
    StepObjectsFixture()
    {
        TheObjectDefaults() = ObjectDefaults();
        tc.settings.Flags = 0;
        tc.settings.Effects = 0;
        doc.m_pCapture = &tc.capture;
        doc.AddView(&view);
        tc.capture.LoadFromImage(Checkerboard(64, 48));
        doc.RebuildSnapshot();
        doc.SetModified(false);
    }
    ~StepObjectsFixture() override { TheObjectDefaults() = ObjectDefaults(); }

    QImage Final() const
    {
        return doc.RenderFinalImage(false).handle().convertToFormat(QImage::Format_RGB32);
    }

    CDrawMarker* AddMarker(int x)
    {
        return static_cast<CDrawMarker*>(
            doc.AddObject(std::make_unique<CDrawMarker>(QPoint(x, 20), doc.NextMarkerNumber())));
    }
    std::vector<int> Numbers() const
    {
        std::vector<int> numbers;
        for (const auto& object : doc.m_objects)
            if (const auto* marker = dynamic_cast<const CDrawMarker*>(object.get()))
                numbers.push_back(marker->m_number);
        return numbers;
    }

    TestCapture tc;
    RecordingHost host;
    RecordingView view;
    CVellDoc doc{tc.settings, host};
};

} // namespace

TEST(PixelateBlocks, AverageTheWholeBlockOverTheCanvasOnly)
{
    // Canvas 10 x 6 at document (100, 50): column x holds red = 10 * x, row y green = 10 * y.
    Bitmap32 canvas;
    ASSERT_TRUE(canvas.Create(10, 6, Bitmap32::Format24));
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x) {
            std::uint8_t* p = canvas.scanLine(y) + 3 * x;
            p[0] = 7, p[1] = std::uint8_t(10 * y), p[2] = std::uint8_t(10 * x);
        }
    const QPoint origin(100, 50);
    struct Case
    {
        const char* name;
        Rect rect;
        int block;
        QSize cells;
        QPoint topLeft;
        QRgb firstCell;
    };
    const Case cases[] = {
        // Columns 0..3 and rows 0..3: red mean 15, green mean 15.
        {"inside", Rect(100, 50, 108, 58), 4, {2, 2}, {100, 50}, qRgb(15, 15, 7)},
        // Starts 6 left and 2 above the canvas: the first cell that reaches it is column 1
        // (document 98..102), which sees canvas columns 0 and 1 and rows 0 and 1.
        {"over the top-left edge", Rect(94, 48, 104, 56), 4, {2, 2}, {98, 48}, qRgb(5, 5, 7)},
        // A rectangle of one pixel still averages the whole 4 x 4 block beneath it.
        {"one pixel", Rect(101, 51, 102, 52), 4, {1, 1}, {101, 51}, qRgb(25, 25, 7)},
        // The bottom-right cell is cut by the canvas: columns 8, 9 and rows 4, 5 only.
        {"past the bottom-right", Rect(104, 50, 200, 200), 4, {2, 2}, {104, 50}, qRgb(55, 15, 7)},
        // Far larger than the picture: only the one cell over it is computed.
        {"huge", Rect(-16777216, -16777216, 16777216, 16777216), 32, {1, 1}, {96, 32}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const RedactCells blocks = PixelateBlocks(canvas, origin, c.rect, c.block);
        EXPECT_EQ(blocks.cells.size(), c.cells);
        EXPECT_EQ(blocks.topLeft, c.topLeft);
        if (c.firstCell) {
            EXPECT_EQ(blocks.cells.pixel(0, 0), c.firstCell);
        }
    }
    const RedactCells edge = PixelateBlocks(canvas, origin, Rect(104, 50, 200, 200), 4);
    EXPECT_EQ(edge.cells.pixel(1, 1), qRgb(85, 45, 7)) << "columns 8, 9, rows 4, 5";
    EXPECT_TRUE(PixelateBlocks(canvas, origin, Rect(0, 0, 100, 50), 4).cells.isNull())
        << "nothing beneath";
}

TEST_F(StepObjectsFixture, PixelatedAreaHoldsOnlyBlockColours)
{
    // Not aligned with the blocks, and 41 x 33, so that the last blocks are cut.
    const Rect area(5, 7, 46, 40);
    for (int step = 0; step <= 4; ++step) {
        SCOPED_TRACE(step);
        auto* redact = doc.AddObject(std::make_unique<CDrawRedact>(area));
        redact->m_sizeIndex = step;
        const int block = RedactBlockForStep(step);
        const QImage original = Checkerboard(64, 48);
        const QImage out = Final();
        ASSERT_EQ(out.size(), original.size());
        for (int y = 0; y < out.height(); ++y)
            for (int x = 0; x < out.width(); ++x) {
                const QRgb p = out.pixel(x, y);
                if (!area.contains(x, y)) {
                    ASSERT_EQ(p, original.pixel(x, y)) << x << "," << y << " outside";
                    continue;
                }
                ASSERT_NE(p, original.pixel(x, y)) << x << "," << y;
                // Every pixel of a block has the block's top-left pixel's colour.
                const int bx = area.left + (x - area.left) / block * block;
                const int by = area.top + (y - area.top) / block * block;
                ASSERT_EQ(p, out.pixel(std::max(bx, area.left), std::max(by, area.top)))
                    << x << "," << y;
            }
        // A full block of an even side has as many of each colour.
        EXPECT_EQ(out.pixel(area.left, area.top), CheckerMean());
        doc.RemoveObject(redact);
    }
}

TEST_F(StepObjectsFixture, SolidRedactionFillsWithTheObjectColour)
{
    auto* redact =
        doc.AddObject(std::make_unique<CDrawRedact>(Rect(30, 20, 10, 5), CDrawRedact::Solid));
    redact->m_color = 0x00336699;
    const QImage out = Final();
    for (int y = 5; y < 20; ++y)
        for (int x = 10; x < 30; ++x)
            ASSERT_EQ(out.pixel(x, y), 0xFF996633u) << x << "," << y;
    EXPECT_EQ(out.pixel(9, 5), Checkerboard(64, 48).pixel(9, 5));
}

TEST_F(StepObjectsFixture, RedactionFollowsTheCanvasAndHidesObjectsBeneath)
{
    // An image object beneath the redaction is covered by the snapshot's blocks.
    doc.AddObject(std::make_unique<CDrawImage>(Rect(8, 8, 24, 24), QImage(), 100));
    doc.AddObject(std::make_unique<CDrawRedact>(Rect(8, 8, 24, 24)));
    EXPECT_EQ(Final().pixel(12, 12), CheckerMean());

    // Moved over the picture's edge, it reads the new pixels beneath; its block over the
    // edge is filled whole.
    CDrawObj* redact = doc.m_objects.back().get();
    redact->SetPosition(Rect(56, 40, 72, 56), nullptr);
    QImage out = Final();
    EXPECT_EQ(out.size(), QSize(72, 56));
    EXPECT_EQ(out.pixel(58, 42), CheckerMean());
    EXPECT_EQ(out.pixel(70, 54), CheckerMean());
    // Beside the picture there is nothing to hide.
    redact->SetPosition(Rect(64, 48, 72, 56), nullptr);
    out = Final();
    EXPECT_EQ(out.pixel(66, 50), 0xFFFFFFFFu);
}

TEST_F(StepObjectsFixture, MarkersNumberOnAndCloseGaps)
{
    EXPECT_EQ(doc.NextMarkerNumber(), 1);
    CDrawMarker* first = AddMarker(10);
    CDrawMarker* second = AddMarker(20);
    doc.AddObject(std::make_unique<CDrawRect>(Rect(0, 0, 5, 5)));
    AddMarker(30);
    AddMarker(40);
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3, 4}));

    // Removing 2 renumbers 3 and 4; the next is one above the highest.
    std::unique_ptr<CDrawObj> taken = doc.TakeObject(second);
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 2, 3}));
    EXPECT_EQ(doc.NextMarkerNumber(), 4);

    // Putting it back (undo) gives it its number and moves the later ones up again.
    doc.AddObject(std::move(taken));
    EXPECT_EQ(Numbers(), (std::vector<int>{1, 3, 4, 2}));

    doc.RemoveObject(first);
    EXPECT_EQ(Numbers(), (std::vector<int>{2, 3, 1}));
    EXPECT_TRUE(doc.IsModified());

    // Pasted markers continue the steps, whatever numbers they were copied with.
    const QByteArray archive = WriteObjectArchive({doc.m_objects.back().get()});
    ASSERT_TRUE(doc.PasteArchive(archive));
    ASSERT_TRUE(doc.PasteArchive(archive));
    EXPECT_EQ(Numbers(), (std::vector<int>{2, 3, 1, 4, 5}));
}

TEST_F(StepObjectsFixture, MarkerPaintsItsNumberInAFilledCircle)
{
    TheObjectDefaults().sizeIndex = 4;
    TheObjectDefaults().color = 0x00003300; // dark green: white digits
    CDrawMarker* marker = AddMarker(32);
    EXPECT_EQ(marker->m_rect, Rect(-4, -16, 68, 56));
    marker->SetSize(2);
    EXPECT_EQ(marker->m_rect, Rect(12, 0, 52, 40)) << "the centre stays";
    const QImage out = Final();
    const QRgb fill = ArgbFromColorref(0x00003300);
    EXPECT_EQ(out.pixel(32, 4), fill) << "inside the circle, above the digit";
    EXPECT_EQ(out.pixel(14, 3), Checkerboard(64, 48).pixel(14, 3)) << "outside the circle";
    int white = 0;
    for (int y = 8; y < 32; ++y)
        for (int x = 20; x < 44; ++x)
            white += out.pixel(x, y) == 0xFFFFFFFFu;
    EXPECT_GT(white, 20) << "the digit";
    EXPECT_EQ(marker->GetBounds(false, true), Rect(12, 0, 54, 42));
}
