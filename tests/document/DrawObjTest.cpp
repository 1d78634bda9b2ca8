/*
 * Checks the geometry, hit testing and painting of the drawing objects by calling them directly,
 * without a document or view. Tables of cases feed a stored rectangle to a fresh object and
 * compare the result; painting tests draw into an in-memory image and sample its pixels.
 * Rectangles are kept as dragged, with right before left if need be, so reversed cases show which
 * results follow that direction and which are normalised. New objects start from the shared
 * TheObjectDefaults, so the fixture resets it around each test.
 */
#include "document/DrawObj.h"

#include <QFontDatabase>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

const QString kFamily = QStringLiteral("DejaVu Sans");
constexpr QRgb kWhite = 0xFFFFFFFFu;
// COLORREF keeps red in the low byte, QRgb in the third, so the same red is written differently.
// It is also the colour objects have under the initial defaults, which the painting tests count
// on.
constexpr QRgb kRed = 0xFFFF0000u; // COLORREF 0x0000FF

// Every test starts from the initial defaults, so objects do not depend on earlier tests.
class DrawObjects : public ::testing::Test
{
protected:
    void SetUp() override { TheObjectDefaults() = ObjectDefaults(); }
    // Reset again afterwards, so tests outside this fixture in the same process don't inherit
    // changed defaults.
    void TearDown() override { TheObjectDefaults() = ObjectDefaults(); }
};

// Paints an object as the final image does: white ground, antialiasing on.
QImage Paint(const CDrawObj& object, QSize size = {200, 160})
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(kWhite);
    QPainter painter(&image);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform |
                           QPainter::TextAntialiasing);
    object.Draw(painter);
    return image;
}

std::string Str(const Rect& r)
{
    return "(" + std::to_string(r.left) + "," + std::to_string(r.top) + "," +
           std::to_string(r.right) + "," + std::to_string(r.bottom) + ")";
}

// Kind 0 is a rectangle, 1 a rounded one and 2 an ellipse; step gives a pen 2 * step + 2 wide.
std::unique_ptr<CDrawRect> Shape(const Rect& r, int kind, int step)
{
    auto o = std::make_unique<CDrawRect>(r);
    o->m_shapeKind = kind;
    o->m_sizeIndex = step;
    return o;
}

std::unique_ptr<CDrawLine> Line(const Rect& r, int step, bool arrow = false)
{
    auto o = std::make_unique<CDrawLine>(r);
    // SetSize, not m_sizeIndex as in Shape, because a line stores a pen whose width has to follow
    // the step.
    o->SetSize(step);
    o->SetArrow(arrow);
    return o;
}

} // namespace

// Handles run round the box from the stored first corner, so number 1 is at the bottom right in
// the reversed case. With y from 20 to 61 the centre is (61 - 20) / 2 + 20 = 40; reversed it is
// (20 - 61) / 2 + 61 = 41, as -20.5 loses its fraction.
TEST_F(DrawObjects, HandlePointsFollowTheStoredCornersAndTruncatedCentres)
{
    struct Case
    {
        Rect rect;
        QPoint expected[8];
    };
    const Case cases[] = {
        {{10, 20, 50, 61},
         {{10, 20}, {30, 20}, {50, 20}, {50, 40}, {50, 61}, {30, 61}, {10, 61}, {10, 40}}},
        // Reversed: the centre is (R - L) / 2 + L with the division truncating toward zero.
        {{50, 61, 10, 20},
         {{50, 61}, {30, 61}, {10, 61}, {10, 41}, {10, 20}, {30, 20}, {50, 20}, {50, 41}}},
    };
    for (const Case& c : cases) {
        const CDrawRect shape(c.rect);
        ASSERT_EQ(shape.HandleCount(), 8);
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(shape.HandlePoint(n), c.expected[n - 1]) << Str(c.rect) << " handle " << n;
    }
    const CDrawLine line(Rect(100, 100, 10, 10));
    EXPECT_EQ(line.HandleCount(), 2);
    EXPECT_EQ(line.HandlePoint(1), QPoint(100, 100));
    EXPECT_EQ(line.HandlePoint(2), QPoint(10, 10)) << "handle 2 of a line is its second point";
}

// The diagonal depends on whether width and height have the same sign. In (10, 0, 0, 10) handle 1
// sits at the top right, so it gets the other diagonal from that of (0, 0, 10, 10). Opposite
// corners share a cursor.
TEST_F(DrawObjects, CornerCursorsFollowTheOrientation)
{
    struct Case
    {
        Rect rect;
        Qt::CursorShape first, third;
    };
    const Case cases[] = {
        {{0, 0, 10, 10}, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor},
        {{10, 10, 0, 0}, Qt::SizeFDiagCursor, Qt::SizeBDiagCursor},
        {{10, 0, 0, 10}, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor},
        {{0, 10, 10, 0}, Qt::SizeBDiagCursor, Qt::SizeFDiagCursor},
    };
    for (const Case& c : cases) {
        const CDrawRect shape(c.rect);
        EXPECT_EQ(shape.HandleCursor(1), c.first) << Str(c.rect);
        EXPECT_EQ(shape.HandleCursor(5), c.first) << Str(c.rect);
        EXPECT_EQ(shape.HandleCursor(3), c.third) << Str(c.rect);
        EXPECT_EQ(shape.HandleCursor(7), c.third) << Str(c.rect);
        EXPECT_EQ(shape.HandleCursor(2), Qt::SizeVerCursor);
        EXPECT_EQ(shape.HandleCursor(8), Qt::SizeHorCursor);
    }
}

// A shape at step 2 has a 6-wide pen, so its bounds grow by 3. Handles need 5 and replace that
// margin: 10 becomes 5, not 2. A line adds the 5 to its outline instead, 47 - 5 = 42. The shadow
// adds 2 at right and bottom for shapes and text, 1 for lines and nothing for pictures, and comes
// on top of the handles: 100 + 5 + 2 = 107.
TEST_F(DrawObjects, BoundsGrowByPenHandlesAndShadow)
{
    TheObjectDefaults().fontFamily = kFamily;
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<CDrawObj>()> make;
        bool handles, shadow;
        Rect expected;
    };
    const auto text = [] {
        auto t = std::make_unique<CDrawText>(Rect(10, 10, 0, 0));
        // Overwrites the box after construction, so the expected bounds don't rest on font
        // metrics. The reversed corners also show that bounds are normalised.
        t->m_rect = Rect(40, 30, 10, 10);
        return t;
    };
    const Case cases[] = {
        {"thin rect step 2",
         [] {
             return Shape({10, 10, 10, 40}, 0, 2);
         },
         false,
         false,
         {7, 7, 13, 43}},
        {"thin rect handles",
         [] {
             return Shape({10, 10, 10, 40}, 0, 2);
         },
         true,
         false,
         {5, 5, 15, 45}},
        {"thin rect shadow",
         [] {
             return Shape({10, 10, 10, 40}, 0, 2);
         },
         false,
         true,
         {7, 7, 15, 45}},
        {"step 0",
         [] {
             return Shape({100, 50, 0, 0}, 2, 0);
         },
         false,
         false,
         {-1, -1, 101, 51}},
        {"step 0 handles",
         [] {
             return Shape({0, 0, 100, 50}, 1, 0);
         },
         true,
         true,
         {-5, -5, 107, 57}},
        {"step 4",
         [] {
             return Shape({0, 0, 100, 50}, 0, 4);
         },
         false,
         false,
         {-5, -5, 105, 55}},
        {"picture ignores shadow",
         [] { return std::make_unique<CDrawImage>(Rect(20, 30, 0, 0), QImage(), 100); },
         false,
         true,
         {0, 0, 20, 30}},
        {"picture handles",
         [] { return std::make_unique<CDrawImage>(Rect(20, 30, 0, 0), QImage(), 100); },
         true,
         false,
         {-5, -5, 25, 35}},
        {"text shadow", text, false, true, {10, 10, 42, 32}},
        {"text handles", text, true, false, {5, 5, 45, 35}},
        {"line",
         [] {
             return Line({0, 50, 100, 50}, 2);
         },
         false,
         false,
         {0, 47, 100, 53}},
        {"line shadow",
         [] {
             return Line({0, 50, 100, 50}, 2);
         },
         false,
         true,
         {0, 47, 101, 54}},
        {"line handles",
         [] {
             return Line({0, 50, 100, 50}, 2);
         },
         true,
         false,
         {-5, 42, 105, 58}},
        // The head is 4 pen widths wide at its base: 12 either side of the line at step 2.
        {"arrow",
         [] {
             return Line({100, 50, 0, 50}, 2, true);
         },
         false,
         false,
         {0, 38, 100, 62}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Str(c.make()->GetBounds(c.handles, c.shadow)), Str(c.expected)) << c.name;
}

// The meaning of the result depends on selected. Without it, 1 is a hit and 0 a miss; with it, the
// result is a handle number, so 1 means the first handle and a point inside the shape but on no
// handle gives 0.
TEST_F(DrawObjects, HitTests)
{
    struct Case
    {
        const char* name;
        std::function<std::unique_ptr<CDrawObj>()> make;
        bool selected;
        int x, y;
        int expected;
    };
    const auto rect = [] { return Shape({0, 0, 100, 50}, 0, 2); };
    // A point's distance from this line is |x - y| / sqrt(2): (60, 40) gives 14.1 and (61, 39)
    // gives 15.6, either side of the limit of (6 + 24) / 2 = 15.
    const auto diagonal = [] { return Line({0, 0, 100, 100}, 2); };
    // The outline spans y 47 up to but not including 53, so 52 hits and 53 misses, and 46 misses
    // although it is just 4 from the line.
    const auto flat = [] { return Line({0, 50, 100, 50}, 2); };
    const auto dot = [] { return Line({20, 20, 20, 20}, 2); };
    const Case cases[] = {
        // Unselected shapes are hit in their bounds: the rectangle and half the 6-wide pen.
        {"rect bounds top-left inclusive", rect, false, -3, -3, 1},
        {"rect inside, not only the outline", rect, false, 50, 25, 1},
        {"rect bounds last pixel", rect, false, 102, 52, 1},
        {"rect bounds bottom-right exclusive", rect, false, 103, 53, 0},
        {"rect left of its bounds", rect, false, -4, 10, 0},
        {"handle 1 square starts at -5", rect, true, -5, -5, 1},
        {"handle 1 square ends before +5", rect, true, 5, 5, 0},
        {"handle 5", rect, true, 104, 54, 5},
        {"handle 2", rect, true, 50, 0, 2},
        {"selected inside, no handle", rect, true, 50, 25, 0},
        // 6-wide outline, widened by 24 more: hit within 15 of the line.
        {"diagonal 14 away", diagonal, false, 60, 40, 1},
        {"diagonal 15.6 away", diagonal, false, 61, 39, 0},
        {"diagonal on the line", diagonal, false, 50, 50, 1},
        {"past the end, inside the outline's bounds", diagonal, false, 102, 102, 1},
        {"past the end, outside the outline's bounds", diagonal, false, 104, 104, 0},
        // A flat line's outline bounds are only 6 high: they gate the wider tolerance.
        {"flat line within its outline", flat, false, 50, 52, 1},
        {"flat line just below its outline", flat, false, 50, 53, 0},
        {"flat line above, within tolerance", flat, false, 50, 46, 0},
        {"coinciding points hit", dot, false, 20, 20, 1},
        {"coinciding points next pixel", dot, false, 21, 20, 0},
        {"line handle 2 is the second point", diagonal, true, 100, 100, 2},
        {"line handle 1", diagonal, true, 0, 0, 1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.make()->TestHit(c.x, c.y, nullptr, c.selected), c.expected) << c.name;
}

TEST_F(DrawObjects, OverlapsRectangles)
{
    const auto rect = Shape({0, 0, 100, 50}, 0, 2);
    const auto line = Line({0, 0, 100, 100}, 2);
    struct Case
    {
        const CDrawObj* object;
        Rect q;
        bool expected;
    };
    // Shapes are compared by their stored rectangle, not their painted bounds: (101, 51) lies
    // within the pen's margin, which reaches 103 and 53, and still doesn't overlap. For the line,
    // the nearest corner of the fourth box, (70, 20), is 35 away, well past the 15 allowed.
    const Case cases[] = {
        {rect.get(), {100, 50, 120, 70}, true}, // touching counts
        {rect.get(), {120, 70, 101, 51}, false},
        {rect.get(), {-10, -10, -1, 10}, false},
        {line.get(), {70, 10, 90, 20}, false}, // in the line's bounds, far from the line
        {line.get(), {45, 45, 55, 55}, true},
        {line.get(), {60, 45, 55, 50}, true}, // unnormalised, within the hit zone
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.object->OverlapsRect(c.q), c.expected) << Str(c.q);
}

// A handle moves the edges it touches and leaves the rest, even past each other. Squaring at a
// corner takes the longer side and keeps the opposite corner: handle 1 at (-40, 10) is 140 by 40
// from (100, 50), so top becomes 50 - 140 = -90. An edge handle imposes its own side on the other:
// handle 4 at 150 gives top = 50 - 150 = -100, handle 2 at -30 gives left = 100 - 80 = 20.
// Directions survive, so a corner at (-60, 20) becomes (-60, 60).
TEST_F(DrawObjects, DragHandleResizesKeepingRectanglesUnnormalised)
{
    struct Case
    {
        int handle, x, y;
        bool square;
        Rect expected;
    };
    // From (0, 0, 100, 50).
    const Case cases[] = {
        {1, 10, 5, false, {10, 5, 100, 50}},     {2, 33, 7, false, {0, 7, 100, 50}},
        {3, 120, -10, false, {0, -10, 120, 50}}, {4, 150, 99, false, {0, 0, 150, 50}},
        {5, -20, -30, false, {0, 0, -20, -30}}, // crossed over both ways
        {6, 0, 80, false, {0, 0, 100, 80}},      {7, -5, 60, false, {-5, 0, 100, 60}},
        {8, 130, 0, false, {130, 0, 100, 50}}, // negative width
        {9, 1, 2, false, {1, 2, 100, 50}},     // unknown handles move the first corner
        {4, 150, 0, true, {0, -100, 150, 50}},   {5, 200, 70, true, {0, 0, 200, 200}},
        {5, 20, 90, true, {0, 0, 90, 90}},       {5, -60, 20, true, {0, 0, -60, 60}},
        {5, 40, 0, true, {0, 0, 40, -40}}, // no vertical change: upwards
        {1, -40, 10, true, {-40, -90, 100, 50}}, {3, 130, 40, true, {0, -80, 130, 50}},
        {7, 90, 60, true, {40, 0, 100, 60}},     {2, 0, -30, true, {20, -30, 100, 50}},
        {6, 0, 20, true, {0, 0, 20, 20}},        {8, 150, 0, true, {150, 0, 100, 50}},
    };
    for (const Case& c : cases) {
        CDrawRect shape(Rect(0, 0, 100, 50));
        shape.DragHandle(c.handle, c.x, c.y, nullptr, c.square);
        EXPECT_EQ(Str(shape.m_rect), Str(c.expected))
            << "handle " << c.handle << " to " << c.x << "," << c.y << " square " << c.square;
    }
    CDrawLine line(Rect(0, 0, 10, 10));
    line.DragHandle(2, 100, 30, nullptr, true);
    EXPECT_EQ(Str(line.m_rect), Str(Rect(0, 0, 100, 100))) << "a squared line lies at 45 degrees";
    line.DragHandle(1, 50, 60, nullptr, false);
    EXPECT_EQ(Str(line.m_rect), Str(Rect(50, 60, 100, 100)));
}

TEST_F(DrawObjects, RoundedFigureFarEdgesStayInside)
{
    // Whatever the side, the figure spans x .. x + W - 1; a side of 20 takes the
    // one-larger squares without moving those edges.
    for (int s : {0, 10, 19, 20, 21, 64}) {
        QPainterPath path;
        // Width and height count pixels, so 40 from x 5 ends at 44 and 40 from y 7 ends at 46. The
        // side of 64 is larger than the figure itself and must not push the edges out.
        AddRoundRectFigure(path, 5, 7, 40, 40, s);
        const QRectF b = path.boundingRect();
        EXPECT_DOUBLE_EQ(b.left(), 5) << s;
        EXPECT_DOUBLE_EQ(b.top(), 7) << s;
        EXPECT_DOUBLE_EQ(b.right(), 5 + 40 - 1) << s;
        EXPECT_DOUBLE_EQ(b.bottom(), 7 + 40 - 1) << s;
    }
}

TEST_F(DrawObjects, ShapesPaintOutlinesAndShadowsNotInsides)
{
    struct Pixel
    {
        int x, y;
        QRgb expected;
    };
    // 255 * (255 - 80) / 255 = 175, which is 0xAF.
    constexpr QRgb kShadowOnWhite = 0xFFAFAFAFu; // black at alpha 80 over white
    struct Case
    {
        const char* name;
        int kind;
        // A 2-wide pen on x 20 covers pixels 19 and 20, leaving 18 white. The shadow lies 2 to the
        // right and down, so beyond the right edge at 120 pixel 122 shows it clear of the outline.
        std::vector<Pixel> pixels;
    };
    // (20, 20, 120, 80), step 0: a 2-wide pen.
    const Case cases[] = {
        {"rectangle",
         0,
         {{19, 19, kRed},
          {20, 50, kRed},
          {120, 80, kRed},
          {70, 50, kWhite},
          {122, 50, kShadowOnWhite},
          {70, 82, kShadowOnWhite},
          {18, 50, kWhite}}},
        {"ellipse", 2, {{20, 50, kRed}, {70, 20, kRed}, {70, 50, kWhite}, {21, 21, kWhite}}},
        {"rounded", 1, {{19, 50, kRed}, {70, 19, kRed}, {70, 50, kWhite}, {20, 20, kWhite}}},
    };
    for (const Case& c : cases) {
        const QImage image = Paint(*Shape({120, 80, 20, 20}, c.kind, 0));
        for (const Pixel& p : c.pixels) {
            const QRgb actual = image.pixel(p.x, p.y);
            EXPECT_LE(std::abs(qRed(actual) - qRed(p.expected)), 2)
                << c.name << " " << p.x << "," << p.y;
            EXPECT_LE(std::abs(qGreen(actual) - qGreen(p.expected)), 2)
                << c.name << " " << p.x << "," << p.y;
            EXPECT_LE(std::abs(qBlue(actual) - qBlue(p.expected)), 2)
                << c.name << " " << p.x << "," << p.y;
        }
    }
}

TEST_F(DrawObjects, ArrowHeadSitsOnTheFirstPoint)
{
    // Head at (150, 100), pointing right; step 2: pen 6, head 24 long and 24 wide.
    const QImage image = Paint(*Line({150, 100, 30, 100}, 2, true));
    EXPECT_EQ(image.pixel(147, 100), kRed) << "the tip";
    // At 20 behind the tip, a head 24 long and 24 wide reaches 10 to either side, so 8 above the
    // line is inside it; the stroke alone reaches 3.
    EXPECT_EQ(image.pixel(130, 92), kRed) << "the head is wider than the line";
    EXPECT_EQ(image.pixel(60, 100), kRed) << "the stroke";
    EXPECT_EQ(image.pixel(60, 94), kWhite);
    EXPECT_EQ(image.pixel(34, 92), kWhite) << "no head at the second point";
    EXPECT_EQ(image.pixel(153, 100), kWhite) << "nothing beyond the tip";
    // The reversed line has its head at the other end.
    const QImage reversed = Paint(*Line({30, 100, 150, 100}, 2, true));
    EXPECT_EQ(reversed.pixel(50, 92), kRed);
    EXPECT_EQ(reversed.pixel(146, 92), kWhite);
}

TEST_F(DrawObjects, TextPaintsInsideItsBox)
{
    ASSERT_TRUE(QFontDatabase::hasFamily(kFamily));
    TheObjectDefaults().fontFamily = kFamily;
    // Starts as an empty box; SetText then grows it to fit the text, so the box has to be read
    // afterwards.
    CDrawText text(Rect(30, 40, 30, 40));
    text.SetText(QStringLiteral("HH"));
    const Rect box = text.m_rect;
    EXPECT_EQ(box.left, 30);
    EXPECT_GT(box.width(), 40) << "fitted to two 48 px capitals and a space";
    const QImage image = Paint(text);
    // The inside count takes pure red alone, since blended edges and shadow have other shades; the
    // outside count takes whatever isn't white.
    int inside = 0, outside = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            const QRgb p = image.pixel(x, y);
            if (p == kWhite)
                continue;
            // The shadow lies one pixel down and right, clipped to the box moved with it.
            if (Rect(box.left, box.top, box.right + 1, box.bottom + 1).contains(x, y))
                inside += p == kRed;
            else
                ++outside;
        }
    EXPECT_GT(inside, 50);
    EXPECT_EQ(outside, 0);
}

TEST_F(DrawObjects, PicturesAreDrawnOneToOneWithOpacity)
{
    QImage blue(10, 10, QImage::Format_ARGB32);
    blue.fill(0xFF0000FFu);
    const CDrawImage faded(Rect(20, 20, 60, 60), blue, 40);
    const QImage image = Paint(faded);
    const QRgb p = image.pixel(25, 25);
    // Red falls to 255 * 0.6 = 153, while blue is full in both colours and stays at 255.
    EXPECT_NEAR(qRed(p), 153, 2) << "40 % blue over white";
    EXPECT_NEAR(qBlue(p), 255, 2);
    EXPECT_EQ(image.pixel(35, 25), kWhite) << "a larger rectangle shows no more than the picture";

    const CDrawImage cropped(Rect(20, 20, 25, 22), blue, 100);
    const QImage small = Paint(cropped);
    EXPECT_EQ(small.pixel(24, 21), 0xFF0000FFu);
    EXPECT_EQ(small.pixel(25, 21), kWhite) << "a smaller rectangle crops right and bottom";
    EXPECT_EQ(small.pixel(24, 22), kWhite);

    const CDrawImage none(Rect(0, 0, 5, 5), QImage(), 100);
    EXPECT_EQ(Paint(none).pixel(4, 4), 0xFFFD9F46u) << "no picture: orange";
    // Opacity is a percentage, and 250 is cut to 100.
    EXPECT_EQ(CDrawImage(Rect(), blue, 250).m_opacity, 100);
}

// A handle spans from 5 before its point up to but not including 5 after it, the same square
// TestHit uses. For the corner (20, 20) it starts at pixel 15, and for (120, 80) its last pixel is
// (124, 84).
TEST_F(DrawObjects, HandlesArePaintedOnlyInStatesOneAndTwo)
{
    const CDrawRect shape(Rect(20, 20, 120, 80));
    for (int state : {0, 1, 2, 3}) {
        QImage image(160, 120, QImage::Format_ARGB32_Premultiplied);
        image.fill(kWhite);
        QPainter painter(&image);
        shape.DrawHandles(painter, state);
        painter.end();
        const bool painted = state == 1 || state == 2;
        EXPECT_EQ(image.pixel(15, 15) == 0xFF000000u, painted) << state;
        EXPECT_EQ(image.pixel(124, 84) == 0xFF000000u, painted) << state;
        EXPECT_EQ(image.pixel(125, 85), kWhite) << state;
    }
}

TEST_F(DrawObjects, SizeStepsGiveFontSizesAndPenWidths)
{
    ASSERT_TRUE(QFontDatabase::hasFamily(kFamily));
    TheObjectDefaults().fontFamily = kFamily;
    const int fonts[] = {24, 32, 48, 96, 182};
    for (int step = 0; step < 5; ++step) {
        EXPECT_EQ(PenWidthForStep(step), 2 * step + 2);
        CDrawText text(Rect(0, 0, 0, 0));
        text.SetSize(step);
        EXPECT_EQ(text.m_textStyle.font->pixelSize(), fonts[step]);
        EXPECT_EQ(text.m_sizeIndex, step);
        CDrawLine line(Rect(0, 0, 10, 10));
        line.SetSize(step);
        EXPECT_EQ(line.m_pen.width(), 2 * step + 2);
    }
    // The way back picks the smallest step whose font is at least as large: 24.5 is past 24, so it
    // gives step 1, and sizes below 24 stay at step 0.
    const struct
    {
        qreal pixels;
        int step;
    } reverse[] = {{10, 0}, {24, 0}, {24.5, 1}, {32, 1}, {48, 2}, {49, 3}, {96, 3}, {97, 4}};
    for (const auto& r : reverse)
        EXPECT_EQ(StepForFontSize(r.pixels), r.step) << r.pixels;
}

TEST_F(DrawObjects, TextStyleIsFlatWithSoftShadowAndColourFollows)
{
    TheObjectDefaults().fontFamily = kFamily;
    TheObjectDefaults().textAlignment = 2;
    // COLORREF and QRgb have red and blue swapped: 0x00FF8040 holds red 40, green 80 and blue FF,
    // and becomes 0xFF4080FF with full alpha.
    TheObjectDefaults().color = 0x00FF8040;
    CDrawText text(Rect(5, 6, 0, 0));
    EXPECT_EQ(text.m_textStyle.topColor, 0xFF4080FFu);
    EXPECT_EQ(text.m_textStyle.bottomColor, 0xFF4080FFu);
    EXPECT_EQ(text.m_textStyle.shadowColor, 0x50000000u);
    EXPECT_EQ(text.m_textStyle.shadowOffset, 1);
    EXPECT_EQ(text.m_textStyle.outlineWidth, 0);
    EXPECT_EQ(text.m_textStyle.alignment, 2);
    EXPECT_TRUE(text.m_textStyle.font->bold());
    text.SetColor(0x000000FF);
    EXPECT_EQ(text.m_textStyle.topColor, 0xFFFF0000u);
    text.SetFontStyleBit(FontItalic, true);
    // The style bit reaches the defaults at once, before StoreAsDefaults is called, and joins the
    // initial bold bit.
    EXPECT_EQ(TheObjectDefaults().textStyleBits, FontBold | FontItalic);
    // An alignment out of range falls back to 0 rather than to the nearest valid value.
    text.SetAlignment(7);
    EXPECT_EQ(text.m_textStyle.alignment, 0);
    text.StoreAsDefaults();
    EXPECT_EQ(TheObjectDefaults().color, 0x000000FFu);
    EXPECT_EQ(TheObjectDefaults().fontFamily, kFamily);
}

TEST_F(DrawObjects, OnlyShapesAddHighlightOutlines)
{
    QPainterPath path;
    // The outline is the normalised rectangle without the 6-wide pen: x 10 to 30, y 20 to 40.
    EXPECT_TRUE(Shape({30, 40, 10, 20}, 0, 2)->AddOutlineToPath(path));
    EXPECT_EQ(path.boundingRect(), QRectF(10, 20, 20, 20));
    // Shared by both refusals, so the empty check at the end shows that neither added anything
    // before returning false.
    QPainterPath other;
    EXPECT_FALSE(Line({0, 0, 10, 10}, 2)->AddOutlineToPath(other));
    EXPECT_FALSE(CDrawImage(Rect(0, 0, 5, 5), QImage(), 100).AddOutlineToPath(other));
    EXPECT_TRUE(other.isEmpty());
}
