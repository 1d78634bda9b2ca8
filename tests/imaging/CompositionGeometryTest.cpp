/*
 * Checks how far shadow, outline and reflection enlarge the canvas around a picture, and where the
 * picture then lands on it. Table rows are copied into an EffectSettings, passed through
 * ComputeCanvasGeometry and compared field by field. Captures that carry their own shadow, and the
 * rounding in ShadowOffset, have tests of their own.
 */
#include "imaging/Composition.h"

#include <gtest/gtest.h>

namespace {

struct GeometryCase
{
    const char* name;
    // Bits as the rows use them: 0x01 shadow, 0x02 reflection, 0x08 outline; 0x04 sizes the
    // reflection by percentage instead of by reflPixels.
    DWORD effects;
    int distance, size, angle, outline;
    int reflPixels, reflOffset;
    // Left margin is size less sdx, right margin size plus sdx: the defaults give 16 - 4 = 12 and
    // 16 + 4 = 20, so W is 12 + 100 + 20 = 132. An sdx of -7 adds on the left but takes nothing
    // off the right: 12 + 100 + 5 = 117.
    int sdx, sdy, X, Y, W, H;
};

// Picture 100 x 80, no native shadow; expected values worked out by hand from the rule.
const GeometryCase kGeometryCases[] = {
    {"defaults", 0x05, 5, 16, 135, 4, 80, 0, 4, 4, 12, 12, 132, 112},
    {"defaults with outline", 0x0D, 5, 16, 135, 4, 80, 0, 4, 4, 12, 12, 132, 112},
    {"reflection 30 percent", 0x07, 5, 16, 135, 4, 80, 0, 4, 4, 12, 12, 132, 145},
    {"light from 45 degrees", 0x01, 10, 5, 45, 4, 80, 0, -7, 7, 12, 0, 117, 92},
    {"light from 315 degrees", 0x01, 10, 5, 315, 4, 80, 0, -7, -7, 12, 12, 117, 97},
    {"outline only", 0x08, 5, 16, 135, 4, 80, 0, 0, 0, 4, 4, 108, 88},
    {"no effects", 0x00, 5, 16, 135, 4, 80, 0, 0, 0, 0, 0, 100, 80},
    {"shadow under the picture", 0x01, 0, 0, 135, 4, 80, 0, 0, 0, 0, 0, 100, 80},
    {"pixel band taller than the picture area", 0x03, 5, 16, 135, 4, 500, 0, 4, 4, 12, 12, 132,
     224},
    {"pixel band with a gap", 0x03, 5, 16, 135, 4, 50, 10, 4, 4, 12, 12, 132, 172},
    {"outline wider than the shadow margin", 0x09, 0, 2, 135, 6, 80, 0, 0, 0, 6, 6, 112, 92},
    {"zero-height band adds no gap", 0x03, 5, 16, 135, 4, 0, 10, 4, 4, 12, 12, 132, 112},
};

} // namespace

TEST(CanvasGeometry, WorkedExamples)
{
    for (const GeometryCase& c : kGeometryCases) {
        SCOPED_TRACE(c.name);
        EffectSettings s;
        s.Effects = c.effects;
        s.ShDistance = c.distance;
        s.ShSize = c.size;
        s.ShAngle = c.angle;
        s.Outline = c.outline;
        s.ReflPixels = c.reflPixels;
        s.ReflOffset = c.reflOffset;
        const CanvasGeometry g = ComputeCanvasGeometry(s, 100, 80, Rect(0, 0, 100, 80), false);
        EXPECT_EQ(g.sdx, c.sdx);
        EXPECT_EQ(g.sdy, c.sdy);
        EXPECT_EQ(g.X, c.X);
        EXPECT_EQ(g.Y, c.Y);
        EXPECT_EQ(g.W, c.W);
        EXPECT_EQ(g.H, c.H);
        EXPECT_EQ(g.Dx, c.X);
        EXPECT_EQ(g.Dy, c.Y);
    }
}

TEST(CanvasGeometry, NativeShadowCaptures)
{
    // 140 x 120 capture whose object sits at (20, 10)-(120, 90) inside its own shadow.
    const Rect box(20, 10, 120, 90);
    EffectSettings s;
    s.Outline = 4;

    s.Effects = EffectShadow;
    CanvasGeometry g = ComputeCanvasGeometry(s, 140, 120, box, true);
    EXPECT_EQ(g.W, 140);
    EXPECT_EQ(g.H, 120);
    EXPECT_EQ(g.X, 20);
    EXPECT_EQ(g.Y, 10);
    EXPECT_EQ(g.Dx, 0);
    EXPECT_EQ(g.Dy, 0);

    // Without the shadow the margins are cut away.
    s.Effects = EffectOutline;
    g = ComputeCanvasGeometry(s, 140, 120, box, true);
    EXPECT_EQ(g.W, 108);
    EXPECT_EQ(g.H, 88);
    EXPECT_EQ(g.X, 4);
    // The whole capture is drawn at -16, which brings the object's left edge from 20 to 4, just
    // inside the outline.
    EXPECT_EQ(g.Dx, 4 - 20);
    EXPECT_EQ(g.Dy, 4 - 10);
}

TEST(ShadowOffset, SinglePrecisionDecidesExactHalves)
{
    const struct
    {
        // sdx follows -distance * cos(angle) and sdy distance * sin(angle). Angles 60 and 120 at
        // distance 1 put sdx at -0.5 and 0.5, where the rows expect 0 and 1.
        int angle, distance, sdx, sdy;
    } cases[] = {
        {60, 1, 0, 1},   {120, 1, 1, 1},  {135, 5, 4, 4},   {45, 10, -7, 7},   {315, 10, -7, -7},
        {0, 10, -10, 0}, {90, 10, 0, 10}, {180, 10, 10, 0}, {270, 10, 0, -10}, {30, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "angle " << c.angle << " distance " << c.distance);
        // No row expects 99, so an output left unwritten shows up even where 0 is right.
        int sdx = 99, sdy = 99;
        ShadowOffset(c.angle, c.distance, sdx, sdy);
        EXPECT_EQ(sdx, c.sdx);
        EXPECT_EQ(sdy, c.sdy);
    }
}
