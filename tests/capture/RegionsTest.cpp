/*
 * Checks the region functions against two independent sources: small pictures drawn in text, and a
 * slow floating-point test of each pixel centre. FromPicture and Reference both build a QRegion
 * pixel by pixel, which is compared with the function's result as a whole. Boxes passed to the
 * round shapes cover one column and one row less than their right and bottom suggest.
 */
#include "capture/Regions.h"

#include <cmath>

#include <gtest/gtest.h>

namespace {

// Pixel rows drawn by hand: '#' inside the region, '.' outside; origin (0, 0).
QRegion FromPicture(const std::vector<const char*>& rows)
{
    QRegion region;
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; rows[std::size_t(y)][x]; ++x)
            if (rows[std::size_t(y)][x] == '#')
                region += QRect(x, y, 1, 1);
    return region;
}

// Reference by direct evaluation of the outline in floating point: the box spans
// left .. right - 1, the corners are quarter ellipses of ew x eh, centres decide.
QRegion Reference(const Rect& r, int ew, int eh)
{
    // The outline ends at right - 1 and bottom - 1, so a box 5 wide gives 4 columns of pixels.
    const double l = r.left, t = r.top, rr = r.right - 1, b = r.bottom - 1;
    // Corner sizes larger than the box are cut to it before halving; otherwise the clamp below
    // would get its limits in the wrong order.
    const double a = std::min<double>(ew, rr - l) / 2, bb = std::min<double>(eh, b - t) / 2;
    QRegion region;
    for (int y = r.top; y < r.bottom - 1; ++y) {
        for (int x = r.left; x < r.right - 1; ++x) {
            const double cx = x + 0.5, cy = y + 0.5;
            // Finds the nearest point of the inner rectangle, so the distance is zero along
            // straight edges. For a 5 x 5 box with corners of 4, pixel (0, 0) gives 0.75² + 0.75²
            // = 1.125 and is outside, while (1, 0) gives 0.625 and is inside.
            const double ex = std::clamp(cx, l + a, rr - a), ey = std::clamp(cy, t + bb, b - bb);
            const double dx = a > 0 ? (cx - ex) / a : 0, dy = bb > 0 ? (cy - ey) / bb : 0;
            // The small allowance keeps centres that lie exactly on the curve inside despite
            // rounding.
            if (dx * dx + dy * dy <= 1.0 + 1e-12)
                region += QRect(x, y, 1, 1);
        }
    }
    return region;
}

TEST(RoundRectRegion, MatchesHandDrawnShapes)
{
    struct Case
    {
        const char* name;
        QRegion actual;
        std::vector<const char*> expected;
    };
    const Case cases[] = {
        {"4x4 corners on 5x5 arguments",
         RoundRectRegion({0, 0, 5, 5}, 4, 4),
         {".##.", "####", "####", ".##."}},
        {"ellipse 6x4 arguments", EllipseRegion({0, 0, 6, 4}), {".###.", "#####", ".###."}},
        {"zero ellipse is the rectangle less one row and column",
         RoundRectRegion({0, 0, 4, 3}, 0, 5),
         {"###", "###"}},
        {"one pixel wide", RoundRectRegion({0, 0, 2, 5}, 3, 3), {"#", "#", "#", "#"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.actual, FromPicture(c.expected));
    }
}

TEST(RoundRectRegion, MatchesTheOutlineRuleOverManySizes)
{
    for (int w = 1; w <= 24; w += 3) {
        for (int h = 1; h <= 20; h += 4) {
            // Covers no corner at all, odd sizes and 40, which exceeds every box here. The height
            // of e + 1 makes a swap of the two radii visible.
            for (int e : {0, 1, 2, 5, 11, 13, 40}) {
                SCOPED_TRACE(testing::Message() << w << "x" << h << " corner " << e);
                const Rect r(-7, 3, -7 + w + 1, 3 + h + 1);
                EXPECT_EQ(RoundRectRegion(r, e, e + 1), Reference(r, e, e + 1));
            }
        }
    }
}

TEST(RoundRectRegion, FillsTheBoxWhenCallersPassOneMore)
{
    const QRegion shape = RoundRectRegion({10, 20, 10 + 200 + 1, 20 + 100 + 1}, 11, 11);
    EXPECT_EQ(shape.boundingRect(), QRect(10, 20, 200, 100));
    EXPECT_FALSE(shape.contains(QPoint(10, 20)));
    EXPECT_FALSE(shape.contains(QPoint(209, 119)));
    EXPECT_TRUE(shape.contains(QPoint(110, 20)));
    EXPECT_TRUE(shape.contains(QPoint(10, 70)));
}

TEST(RoundRectRegion, DegenerateBoxesAreEmpty)
{
    // A width of 1 leaves no column once the last one is dropped.
    EXPECT_TRUE(RoundRectRegion({5, 5, 6, 20}, 3, 3).isEmpty());
    EXPECT_TRUE(RoundRectRegion({5, 5, 5, 5}, 0, 0).isEmpty());
    EXPECT_TRUE(EllipseRegion({0, 0, 1, 1}).isEmpty());
}

TEST(LargestRectInRgn, PicksTheLargestAndTheEarlierOnATie)
{
    struct Case
    {
        const char* name;
        QRegion region;
        std::optional<Rect> expected;
    };
    QRegion twoEqual(0, 0, 10, 2);
    twoEqual += QRect(0, 5, 4, 5); // 20 pixels each; the upper band comes first
    QRegion steps(0, 0, 3, 3);
    // 30 x 1 has 30 pixels against 9 in the square, so area decides and not the shorter side.
    steps += QRect(10, 10, 30, 1);
    const Case cases[] = {
        {"empty", QRegion(), std::nullopt},
        {"single", QRegion(2, 3, 4, 5), Rect(2, 3, 6, 8)},
        {"tie", twoEqual, Rect(0, 0, 10, 2)},
        {"thin but long wins", steps, Rect(10, 10, 40, 11)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LargestRectInRgn(c.region), c.expected);
    }
}

TEST(TransformRgn, TranslatesACopyAndGivesNoneForNothing)
{
    EXPECT_EQ(TransformRgn(QRegion(1, 2, 3, 4), -5, 10), QRegion(-4, 12, 3, 4));
    EXPECT_EQ(TransformRgn(std::nullopt, 1, 1), std::nullopt);
    // An empty region counts as nothing and gives no value, just as a missing one does.
    EXPECT_EQ(TransformRgn(QRegion(), 1, 1), std::nullopt);
}

} // namespace
