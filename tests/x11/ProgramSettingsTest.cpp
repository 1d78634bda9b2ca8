// The settings dialog of the running program, driven from outside as a user would: opened
// by its shortcut, changed with the keyboard, confirmed with OK; the settings file and the
// next snapshot show the new values.
#include "imaging/Composition.h"
#include "support/ProgramHarness.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QTest>

#include <gtest/gtest.h>

namespace {

constexpr QSize kScreen(1920, 1080);

bool Keys(const QStringList& keys)
{
    return QProcess::execute(
               QStringLiteral("xdotool"),
               QStringList{QStringLiteral("key"), QStringLiteral("--delay"), QStringLiteral("60")} +
                   keys) == 0;
}

bool Activate(xcb_window_t window)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                              QString::number(window)}) == 0;
}

// The settings dialog once it is shown and has the keyboard.
xcb_window_t OpenSettings(ProgramHarness& program, xcb_window_t main)
{
    if (!Activate(main) || !Keys({QStringLiteral("F2")}))
        return 0;
    const xcb_window_t dialog = program.WaitForWindow(QStringLiteral("Settings"));
    if (dialog && !Activate(dialog))
        return 0;
    QTest::qWait(300);
    return dialog;
}

TEST(ProgramSettings, ShortcutOpensTheDialogAndOkStoresWhatTheNextSnapshotUses)
{
    ProgramHarness program;
    // Every new snapshot starts with the shadow.
    program.SetDword(QStringLiteral("Defaults"), 0x40000001);
    ASSERT_TRUE(program.Start({}));
    const xcb_window_t main = program.WaitForMainWindow();
    ASSERT_NE(main, 0u);

    // The page tree has the focus: down to Shadow, then along the page to the size field.
    ASSERT_NE(OpenSettings(program, main), 0u);
    ASSERT_TRUE(Keys({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Down")}));
    ASSERT_TRUE(Keys(QStringList(6, QStringLiteral("Tab"))));
    ASSERT_TRUE(Keys({QStringLiteral("ctrl+a"), QStringLiteral("4"), QStringLiteral("2"),
                      QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.StoredDword(QStringLiteral("ShSize")).value_or(0), 42u,
                              10000);

    // It opens again on Shadow; Saving is five items further down.
    ASSERT_NE(OpenSettings(program, main), 0u);
    ASSERT_TRUE(Keys(QStringList(5, QStringLiteral("Down"))));
    ASSERT_TRUE(Keys(QStringList(9, QStringLiteral("Tab"))));
    ASSERT_TRUE(Keys({QStringLiteral("Up"), QStringLiteral("Return")}));
    QTRY_COMPARE_WITH_TIMEOUT(program.StoredDword(QStringLiteral("AutoFormat")).value_or(0), 2u,
                              10000);
    EXPECT_EQ(program.StoredDword(QStringLiteral("SettPage")).value_or(0), 8u);

    ASSERT_EQ(program.RunSecond({QStringLiteral("/fullscreen")}), 0);
    QStringList pictures;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(pictures = QDir(program.PicturesDir())
                         .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
             .isEmpty(),
        20000);
    QImage picture;
    QTRY_VERIFY_WITH_TIMEOUT(
        !(picture = QImage(program.PicturesDir() + QLatin1Char('/') + pictures.first())).isNull(),
        5000);

    EffectSettings effects;
    effects.Effects = EffectShadow;
    effects.ShSize = 42;
    effects.ShDistance = int(program.StoredDword(QStringLiteral("ShDistance")).value_or(0));
    effects.ShAngle = int(program.StoredDword(QStringLiteral("ShAngle")).value_or(0));
    const Rect screen{0, 0, kScreen.width(), kScreen.height()};
    const CanvasGeometry expected =
        ComputeCanvasGeometry(effects, kScreen.width(), kScreen.height(), screen, false);
    effects.ShSize = 16;
    const CanvasGeometry before =
        ComputeCanvasGeometry(effects, kScreen.width(), kScreen.height(), screen, false);
    ASSERT_NE(expected.W, before.W) << "the size must show in the picture";
    EXPECT_EQ(picture.size(), QSize(expected.W, expected.H));
    EXPECT_TRUE(program.Stop());
}

} // namespace
