// The running program's Window capture of a window that draws with an alpha channel of its
// own, under a compositor with shadows, as auto-save writes it to a PNG that keeps alpha.
#include "app/AppSettings.h"
#include "imaging/EffectSettings.h"
#include "support/Compositor.h"
#include "support/ProgramHarness.h"

#include <gtest/gtest.h>

namespace {

constexpr QRect kClient(400, 300, 300, 200);
constexpr std::uint32_t kOpaqueBlue = 0xFF3366CC;
constexpr std::uint32_t kHalfRed = 0x80800000; // premultiplied: red at alpha 128
constexpr DWORD kPngKeepingAlpha = 0x01000000u | 0x55u;

// Where the blue top half of the client lies in the picture.
QRect OpaqueArea(const QImage& picture)
{
    // The box starts null and grows by each matching pixel, so it ends as the bounding box of the
    // matches, or null if there are none. The match is exact, alpha included: a blended blue does
    // not count.
    QRect area;
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            if (picture.pixel(x, y) == kOpaqueBlue)
                area |= QRect(x, y, 1, 1);
    return area;
}

TEST(ProgramBackdrop, SavedPictureKeepsTheWindowsOwnAlphaBesideTheNativeShadow)
{
    if (!Compositor::Installed())
        GTEST_SKIP() << "picom is not installed: run scripts/install-deps.sh";
    // Dividing the alpha out of kHalfRed gives red 255 at alpha 128. Laid over white, red becomes
    // 128 + 127 = 255 and green and blue 0 + 127 = 127, all opaque.
    const struct
    {
        const char* name;
        DWORD flags;
        QRgb half;  // the half-transparent red part
        QRgb clear; // the fully transparent part
    } cases[] = {
        {"clear background: over white", FlagClearBehindTranslucent, qRgba(255, 127, 127, 255),
         qRgba(255, 255, 255, 255)},
        {"native shadow: the window's alpha", FlagNativeShadow, qRgba(255, 0, 0, 128), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ProgramHarness program;
        X11TestDesktop& desktop = program.Desktop();
        // Declared after the harness whose desktop it uses, so it is destroyed first.
        Compositor compositor(desktop);
        ASSERT_TRUE(compositor.running());
        program.SetDword(QStringLiteral("StartMode"), int(CaptureMode::Window));
        // The second argument works out to the other flag of the pair, so each case names both.
        program.SetFlags(c.flags, (FlagClearBehindTranslucent | FlagNativeShadow) & ~c.flags);
        program.SetDword(QStringLiteral("Effects"), EffectShadow);
        program.SetDword(QStringLiteral("Defaults"), EffectShadow);
        program.SetDword(QStringLiteral("AutoFlags"), kPngKeepingAlpha);
        ASSERT_TRUE(program.Start());

        // The lower right quarter is never filled below; the clear pixel is read there.
        const xcb_window_t w = desktop.create({.rect = kClient, .rgb = 0, .argb = true});
        ASSERT_NE(w, 0u);
        // Read back instead of reusing kClient, because a window manager may place the window
        // elsewhere.
        const QRect client = desktop.clientRect(w);
        desktop.fill(w, QRect(0, 0, client.width(), client.height() / 2), kOpaqueBlue);
        desktop.fill(w, QRect(0, client.height() / 2, client.width() / 2, client.height() / 2),
                     kHalfRed);
        desktop.activate(w);
        // The condition never holds, so this waits the full time and its result does not matter.
        WaitUntil([] { return false; }, 200); // the compositor shows the new pixels

        ASSERT_TRUE(ProgramHarness::PressKeys(QStringLiteral("Print")));
        const QImage saved = program.WaitForPicture(1);
        ASSERT_FALSE(saved.isNull());
        ASSERT_TRUE(saved.hasAlphaChannel());
        const QImage picture = saved.convertToFormat(QImage::Format_ARGB32);

        // The blue half locates the client inside the picture, whatever margin surrounds it; a
        // wrong size here would make every later sample point meaningless.
        const QRect opaque = OpaqueArea(picture);
        ASSERT_EQ(opaque.size(), QSize(client.width(), client.height() / 2));
        const QRect inPicture(opaque.topLeft(), client.size());
        // The middle of the lower left quarter: (75, 150) in a client of 300 x 200.
        const QPoint half =
            inPicture.topLeft() + QPoint(client.width() / 4, client.height() * 3 / 4);
        const QPoint clear =
            inPicture.topLeft() + QPoint(client.width() * 3 / 4, client.height() * 3 / 4);
        const QRgb halfPixel = picture.pixel(half);
        EXPECT_NEAR(qAlpha(halfPixel), qAlpha(c.half), 2);
        EXPECT_NEAR(qRed(halfPixel), qRed(c.half), 2);
        EXPECT_NEAR(qGreen(halfPixel), qGreen(c.half), 2);
        // Compared whole, so in the native shadow case the colour must be 0 as well as the alpha.
        EXPECT_EQ(picture.pixel(clear), c.clear);
        if (c.flags == FlagNativeShadow) {
            // The compositor's shadow beside the frame, fading outwards, and nothing beyond.
            const QRect frame =
                desktop.frameRect(w).translated(inPicture.topLeft() - client.topLeft());
            const int middle = frame.center().y();
            const int maxShadow = int(Compositor::kShadowOpacity * 255);
            // right() is the last column inside the frame, so + 1 is the first one outside it.
            const int near = qAlpha(picture.pixel(frame.right() + 1, middle));
            const int far =
                qAlpha(picture.pixel(frame.right() + Compositor::kShadowRadius - 2, middle));
            // Both bounds are strict: with an opacity of 0.8, maxShadow would be 204 and the alpha
            // would have to lie from 52 to 154.
            EXPECT_GT(near, maxShadow / 4);
            EXPECT_LT(near, maxShadow * 3 / 4 + 2);
            EXPECT_LT(far, near);
            EXPECT_EQ(qAlpha(picture.pixel(0, 0)), 0);
            EXPECT_EQ(qAlpha(picture.pixel(picture.width() - 1, picture.height() - 1)), 0);
        }
        EXPECT_TRUE(program.Stop());
    }
}

} // namespace
