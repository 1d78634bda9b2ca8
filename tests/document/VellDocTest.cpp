/*
 * Drives a CVellDoc through captures, crops, effect commands, clearing and file opening, with
 * recording doubles for the frame, the sound and the view, and compares what they were told with
 * the state of the document. The usual path is to set flags and effects in the shared settings,
 * capture through a scripted handler, discard the calls recorded so far, act, and then inspect the
 * new calls. Recorded calls pile up until they are taken, so the discard has to come before the
 * action under test. Timer entries show that copy and save output was scheduled, not that it ran.
 */
#include "command/CommandIds.h"
#include "document/DocTestSupport.h"
#include "imaging/PixelHelpers.h"

#include <cstring>

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs a command as the menus do: false when the document has no such command or its rule
// disables it.
bool Execute(const CVellDoc& doc, int id)
{
    // The chain holds the document's own command table and nothing else, so a true result means
    // that the document itself handled the id.
    CommandRouter router;
    router.SetChain({&doc.Commands()});
    return router.Execute(id);
}

QStringList Matching(const QStringList& calls, const QString& prefix)
{
    // Order is kept, so comparing the result with a list also checks the sequence of the calls,
    // such as the copy timer coming before the save timer.
    QStringList out;
    for (const QString& c : calls)
        if (c.startsWith(prefix))
            out << c;
    return out;
}

// A document with an attached capture record whose captures give a 100 x 80 picture.
class DocFixture : public ::testing::Test
{
protected:
    // The handler empties the capture before it loads a picture, so with captureSucceeds false the
    // document ends up without one. It reads captureSucceeds at call time, which lets a test
    // switch the outcome between two captures.
    DocFixture()
    {
        tc.settings.Flags = 0;
        tc.settings.Effects = EffectShadow | EffectReflectionPercent;
        tc.settings.Defaults = 0;
        doc.m_pCapture = &tc.capture;
        doc.AddView(&view);
        doc.SetCaptureHandler([this](CCapture& capture, int mode) {
            modes.push_back(mode);
            capture.Reset();
            if (captureSucceeds)
                capture.LoadFromImage(SolidImage(100, 80, 0xFF3080C0));
        });
    }

    AppSettings& settings() { return tc.settings; }

    // Brings the document to a captured state and then drops the calls and hints this produced, so
    // that later checks see the effects of the next action alone. A failed ASSERT leaves this
    // helper but not the test that called it.
    void Capture()
    {
        ASSERT_TRUE(doc.StartNewCapture());
        host.Take();
        view.hints.clear();
    }

    // The document is built from the settings, host and sound, so these have to be declared before
    // it. Members are destroyed in reverse order, which also keeps the capture record and the view
    // alive until the document is gone.
    TestCapture tc;
    RecordingHost host;
    RecordingSound sound;
    RecordingView view;
    CVellDoc doc{tc.settings, host, &sound};
    bool captureSucceeds = true;
    std::vector<int> modes;
};

} // namespace

// Timer 435 belongs to the copy and 434 to the save. The first output waits 100 and the second
// 200, so with both flags set the copy gets 100 and the save moves from 100 to 200.
TEST_F(DocFixture, NewCaptureRunsItsStepsByTheFlags)
{
    using AC = DocumentHost::AfterCapture;
    const struct
    {
        const char* name;
        DWORD flags;
        bool succeeds;
        bool cropTool;
        int sounds;
        QStringList timers;
        AC show;
        bool tray;
    } cases[] = {
        {"plain capture", FlagPlaySound, true, false, 1, {}, AC::Show, false},
        {"cancelled capture is silent",
         FlagPlaySound | FlagAutoCopy,
         false,
         false,
         0,
         {"timer(435,100)"},
         AC::Show,
         false},
        {"copy runs before save",
         FlagAutoCopy | FlagAutoSave,
         true,
         false,
         0,
         {"timer(435,100)", "timer(434,200)"},
         AC::Show,
         false},
        {"save alone", FlagAutoSave, true, true, 0, {"timer(434,100)"}, AC::Show, false},
        {"auto mode kept in the tray",
         FlagAutoSave | FlagKeepHiddenOnAuto | FlagMinimizeToTray,
         true,
         false,
         0,
         {"timer(434,100)"},
         AC::KeepHidden,
         false},
        {"auto mode kept minimised",
         FlagAutoCopy | FlagKeepHiddenOnAuto,
         true,
         false,
         0,
         {"timer(435,100)"},
         AC::KeepMinimized,
         false},
        {"keep-minimised needs an auto mode",
         FlagKeepHiddenOnAuto | FlagAlwaysShowTrayIcon,
         true,
         false,
         0,
         {},
         AC::Show,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Flags are assigned as a whole in each row, so no bit from the row before can influence
        // this one.
        settings().Flags = c.flags;
        captureSucceeds = c.succeeds;
        host.cropTool = c.cropTool;
        // The document has to pass this mode on to the capture handler, which records it in modes;
        // the check below also proves that the handler ran exactly once.
        host.captureMode = int(CaptureMode::Region);
        sound.played.clear();
        modes.clear();
        host.Take();

        // The call reports success for the cancelled row too: its result does not tell whether a
        // picture was taken, HasPicture does.
        ASSERT_TRUE(doc.StartNewCapture());
        const QStringList calls = host.Take();
        EXPECT_EQ(modes, std::vector<int>{int(CaptureMode::Region)});
        EXPECT_EQ(doc.HasPicture(), c.succeeds);
        EXPECT_EQ(int(sound.played.size()), c.sounds);
        EXPECT_EQ(Matching(calls, "timer"), c.timers);
        EXPECT_EQ(Matching(calls, "show"),
                  QStringList{QStringLiteral("show(%1)").arg(int(c.show))});
        EXPECT_EQ(calls.contains("tray"), c.tray);
        EXPECT_EQ(calls.contains("rectangle tool"), c.cropTool) << "only the crop tool is left";
        EXPECT_FALSE(doc.IsModified());
        EXPECT_EQ(doc.GetTitle(), "Untitled Snapshot");
    }
}

TEST_F(DocFixture, NewCaptureResetsEffectsOnlyWhenAsked)
{
    // The low bits of the defaults replace the effect bits. For 0x26 with defaults 0x09, bits 0x20
    // and 0x02 go, 0x04 stays and 0x09 comes in, which gives 0x0D. With the remember-last bit also
    // set, the reset is skipped and 0x26 survives.
    const struct
    {
        DWORD defaults;
        DWORD before;
        DWORD after;
        bool succeeds;
    } cases[] = {
        // Bit 0x04 (percent mode) is not an effect bit and is kept.
        {DefaultsResetEachSnapshot | 0x09, 0x26, 0x0D, true},
        {DefaultsResetEachSnapshot | 0x09, 0x26, 0x0D, false}, // also for a cancelled capture
        {DefaultsResetEachSnapshot | DefaultsRememberLast | 0x09, 0x26, 0x26, true},
        {0x09, 0x26, 0x26, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.defaults << " succeeds " << c.succeeds);
        settings().Defaults = c.defaults;
        settings().Effects = c.before;
        captureSucceeds = c.succeeds;
        host.Take();
        doc.StartNewCapture();
        EXPECT_EQ(settings().Effects, c.after);
        // The frame is asked to refresh its effect checkboxes when the bits really changed, and
        // left alone otherwise.
        EXPECT_EQ(host.Take().contains("checkboxes"), c.after != c.before);
    }
}

TEST_F(DocFixture, AutoSaveKeepsEditsOfTheSavedSnapshotBeforeCapturing)
{
    std::vector<QString> saved;
    bool hadPicture = false;
    // The handler notes whether the picture still exists at the moment of saving; after
    // StartNewCapture returns, the old picture is gone and the order could no longer be seen.
    doc.SetSaveHandler([&](CVellDoc& d, const QString& path) {
        saved.push_back(path);
        hadPicture = d.HasPicture();
        return true;
    });
    // This first capture runs with the flags at 0. Auto-save is switched on afterwards, so what
    // follows concerns the snapshot that is already there.
    Capture();
    settings().Flags = FlagAutoSave;
    doc.SetPathName("/pictures/sshot-1.png");

    doc.StartNewCapture(); // saved but unchanged: no save
    EXPECT_TRUE(saved.empty());

    // The capture above cleared the path, so it has to be set again. With both a path and the
    // modified flag, the old snapshot now qualifies for saving.
    doc.SetPathName("/pictures/sshot-1.png");
    doc.SetModified(true);
    doc.StartNewCapture();
    EXPECT_EQ(saved, std::vector<QString>{"/pictures/sshot-1.png"});
    EXPECT_TRUE(hadPicture) << "saved before the document was cleared";
    EXPECT_TRUE(doc.GetPathName().isEmpty());
}

TEST_F(DocFixture, RebuildComposesAndTellsViewsAndFrame)
{
    // Calls StartNewCapture directly because the Capture helper would throw away the calls and
    // hints that are examined here.
    ASSERT_TRUE(doc.StartNewCapture());
    const QStringList calls = host.Take();
    ASSERT_TRUE(doc.m_pCanvas);
    // The shadow enlarges the 100 x 80 picture by 32 in both directions, to 132 x 112. The picture
    // starts at x = 12, which leaves 20 to its right.
    EXPECT_EQ(doc.m_pCanvas->width(), 132);
    EXPECT_EQ(doc.m_pCanvas->height(), 112);
    EXPECT_EQ(doc.m_canvasX, 12.0f);
    EXPECT_EQ(host.sizeText, "132 x 112");
    EXPECT_TRUE(calls.contains("marker(0)"));
    EXPECT_TRUE(calls.contains("title"));
    ASSERT_FALSE(view.hints.empty());
    EXPECT_EQ(view.hints.back().hint, HintRebuild);
}

TEST_F(DocFixture, NoCaptureRecordMeansNothingToDo)
{
    // This document shares the settings and the host but gets no m_pCapture. Starting a capture
    // still returns true, while opening, composing and rendering report failure or come back
    // empty.
    CVellDoc bare(tc.settings, host, &sound);
    EXPECT_TRUE(bare.StartNewCapture());
    EXPECT_FALSE(bare.OpenImageFile("/nonexistent.png"));
    EXPECT_FALSE(bare.UpdateComposition(nullptr));
    EXPECT_TRUE(bare.RenderFinalImage(false).IsEmpty());
    EXPECT_TRUE(bare.GetImageExtent().isEmpty());
}

TEST_F(DocFixture, CropRecomposesAndMarksModified)
{
    // Without effects the canvas has exactly the size of the picture, so the crop can be read from
    // it directly: 50 - 10 = 40 wide and 40 - 10 = 30 high.
    settings().Effects = 0;
    settings().Flags = FlagAutoCopy;
    Capture();
    doc.CropSnapshot(Rect(10, 10, 50, 40));
    const QStringList calls = host.Take();
    ASSERT_TRUE(doc.m_pCanvas);
    EXPECT_EQ(doc.m_pCanvas->width(), 40);
    EXPECT_EQ(doc.m_pCanvas->height(), 30);
    EXPECT_EQ(host.sizeText, "40 x 30");
    EXPECT_TRUE(doc.IsModified());
    // The timer from the capture was already discarded by the helper, so this one was started by
    // the crop: an edit schedules the automatic copy again.
    EXPECT_EQ(Matching(calls, "timer"), QStringList{"timer(435,100)"});
    ASSERT_FALSE(view.hints.empty());
    EXPECT_EQ(view.hints.back().hint, HintRebuild);

    doc.ClearContents();
    host.Take();
    doc.CropSnapshot(Rect(0, 0, 5, 5));
    EXPECT_TRUE(host.Take().isEmpty()) << "without a picture a crop does nothing";
    EXPECT_FALSE(doc.IsModified());
}

TEST_F(DocFixture, ModifiedFlagAndTitle)
{
    EXPECT_EQ(doc.GetTitle(), "Untitled Snapshot");
    doc.SetModified(true);
    // The repeated call sets a value that is already there and must not add a second title entry.
    doc.SetModified(true);
    EXPECT_EQ(host.Take(), QStringList{"title"}) << "the title refreshes on a change only";

    doc.SetPathName("/home/ann/Pictures/shot 1.png");
    EXPECT_EQ(doc.GetTitle(), "shot 1.png");
    EXPECT_EQ(doc.GetPathName(), "/home/ann/Pictures/shot 1.png");
    // Drops what setting the path recorded, so that the title check after ClearContents covers
    // that call alone.
    host.Take();

    doc.ClearContents();
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(host.Take().contains("title")) << "cleared without a title refresh";
    EXPECT_EQ(doc.GetTitle(), "Untitled Snapshot");
    EXPECT_TRUE(doc.GetPathName().isEmpty());
}

TEST_F(DocFixture, CaptureOptionCommandsChangeOnlyFlags)
{
    // Menu and toolbar ids come in pairs that act on the same flag. The table uses one id of a
    // pair to switch on and the other to switch off, so both have to reach the same setting.
    const struct
    {
        int id;
        DWORD before;
        DWORD after;
        bool checked;
    } cases[] = {
        {cmd::IncludeCursor, 0, FlagIncludeCursor, true},
        {cmd::ToolIncludeCursor, FlagIncludeCursor, 0, false},
        {cmd::ClearBackground, 0, FlagClearBehindTranslucent, true},
        // Switching the cleared background off also switches the native shadow off ...
        {cmd::ToolClearBackground, FlagClearBehindTranslucent | FlagNativeShadow, 0, false},
        // ... and switching the native shadow on needs the cleared background.
        {cmd::NativeShadow, 0, FlagClearBehindTranslucent | FlagNativeShadow, true},
        {cmd::ToolNativeShadow, FlagClearBehindTranslucent | FlagNativeShadow,
         FlagClearBehindTranslucent, false},
        {cmd::DelayedCapture, 0, FlagDelayedCapture, true},
        {cmd::ToolDelayedCapture, FlagDelayedCapture, 0, false},
    };
    Capture();
    // The address identifies the canvas made by the capture. If it is still the same after the
    // loop, none of the option commands replaced the canvas.
    const Bitmap32* canvas = doc.m_pCanvas.get();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.id);
        // These two bits belong to none of the commands in the table. Carrying them through shows
        // that a command changes its own bits and does not overwrite the whole word.
        const DWORD others = FlagAutoSave | FlagHotKeysEnabled;
        settings().Flags = c.before | others;
        ASSERT_TRUE(Execute(doc, c.id));
        EXPECT_EQ(settings().Flags, c.after | others);
        EXPECT_EQ(doc.Commands().State(c.id).checked, c.checked);
    }
    EXPECT_EQ(doc.m_pCanvas.get(), canvas) << "no recomposition";
    EXPECT_FALSE(doc.IsModified());
    EXPECT_FALSE(Execute(doc, 12345));
}

TEST_F(DocFixture, EffectCommandsRecompose)
{
    settings().Flags = FlagAutoCopy;
    // Starting from no effects, the outline alone accounts for the growth from 100 x 80 to 108 x
    // 88, which is 4 on each side.
    settings().Effects = 0;
    Capture();
    ASSERT_TRUE(Execute(doc, cmd::EffectOutline));
    const QStringList calls = host.Take();
    EXPECT_EQ(settings().Effects, DWORD(EffectOutline));
    EXPECT_TRUE(doc.Commands().State(cmd::EffectOutline).checked);
    EXPECT_EQ(doc.m_pCanvas->width(), 108);
    EXPECT_EQ(host.sizeText, "108 x 88");
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(calls.contains("checkboxes"));
    EXPECT_EQ(Matching(calls, "timer"), QStringList{"timer(435,100)"});
    EXPECT_EQ(view.hints.back().hint, HintRebuild);
}

// The watermark is an object on top of the canvas, so toggling it updates that object and repaints
// the views while the canvas and the size text stay as they are. The picture still counts as
// changed for the automatic copy.
TEST_F(DocFixture, WatermarkCommandDoesNotRecompose)
{
    std::vector<bool> forced;
    doc.SetWatermarkHandler([&](CVellDoc&, bool force) { forced.push_back(force); });
    Capture();
    // Forgets calls made during the capture. The command must then add exactly one, with force
    // false.
    forced.clear();
    const Bitmap32* canvas = doc.m_pCanvas.get();
    settings().Flags = FlagAutoCopy;
    ASSERT_TRUE(Execute(doc, cmd::EffectWatermark));
    EXPECT_TRUE(settings().Effects & EffectWatermark);
    EXPECT_EQ(forced, std::vector<bool>{false});
    EXPECT_EQ(doc.m_pCanvas.get(), canvas);
    EXPECT_EQ(view.hints.back().hint, HintRebuild);
    const QStringList calls = host.Take();
    EXPECT_EQ(Matching(calls, "timer"), QStringList{"timer(435,100)"});
    EXPECT_TRUE(Matching(calls, "size").isEmpty());
}

TEST_F(DocFixture, ClearImageEmptiesTheDocument)
{
    EXPECT_FALSE(doc.Commands().State(cmd::ClearImage).enabled);
    Capture();
    doc.AddObject(std::make_unique<CDrawImage>(Rect(0, 0, 5, 5), QImage(), 100));
    // The selection holds a plain pointer to an object that the document owns. Clearing has to
    // empty the selection together with the objects, or the view would keep a pointer to a
    // destroyed object.
    view.selection.push_back(doc.m_objects.front().get());
    const DWORD effects = settings().Effects;
    EXPECT_TRUE(doc.Commands().State(cmd::ClearImage).enabled);

    ASSERT_TRUE(Execute(doc, cmd::ClearImage));
    EXPECT_FALSE(doc.HasPicture());
    EXPECT_FALSE(doc.Commands().State(cmd::ClearImage).enabled);
    EXPECT_TRUE(doc.m_objects.empty());
    EXPECT_TRUE(view.selection.empty());
    EXPECT_FALSE(doc.m_pCanvas);
    // The effects are user settings and not part of the picture, so they outlive it.
    EXPECT_EQ(settings().Effects, effects);
    EXPECT_EQ(host.sizeText, "");
    EXPECT_EQ(view.hints.back().hint, HintRebuild);
}

TEST_F(DocFixture, OpeningAFile)
{
    QTemporaryDir dir;
    const QString good = dir.filePath("good.png");
    ASSERT_TRUE(SolidImage(20, 10, 0xFF00FF00).save(good));
    const QString bad = dir.filePath("bad.png");
    {
        // The inner block closes the file, so its bytes are on disk before the document tries to
        // read it.
        QFile f(bad);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }

    Capture();
    doc.AddObject(std::make_unique<CDrawImage>(Rect(0, 0, 5, 5), QImage(), 100));
    // Starts unmodified, so the modified flag seen at the end comes from opening the good file.
    doc.SetModified(false);
    host.Take();

    for (const QString& path : {bad, dir.filePath("missing.png")}) {
        SCOPED_TRACE(path.toStdString());
        EXPECT_FALSE(doc.OpenImageFile(path));
        // Comparing the whole list shows that the message is the one thing the frame hears about:
        // no title, size or tool change follows a failed open. A missing file and a broken one
        // give the same text.
        EXPECT_EQ(host.Take(), QStringList{"message(Failed to load the image file '" + path +
                                           "'.\nThis is not a valid image file, or its format "
                                           "is not supported.)"});
        EXPECT_TRUE(doc.HasPicture()) << "a failed open keeps the current snapshot";
        EXPECT_EQ(doc.m_objects.size(), 1u);
        EXPECT_EQ(doc.m_pCanvas->width(), 132);
    }

    ASSERT_TRUE(doc.OpenImageFile(good));
    EXPECT_TRUE(host.Take().contains("rectangle tool"));
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(doc.m_objects.empty());
    // The new picture replaces the capture's image and goes through the same shadow composition as
    // a capture: 20 + 32 = 52 and 10 + 32 = 42.
    EXPECT_EQ(doc.m_pCapture->image.width(), 20);
    EXPECT_EQ(host.sizeText, "52 x 42");
}

TEST(SnapshotSound, IsAShortMonoEightBitWave)
{
    const QByteArray wav = SnapshotSound();
    // Guards the fixed offsets read below, which lie within the 44 bytes of header.
    ASSERT_GE(wav.size(), 44);
    EXPECT_EQ(wav.left(4), "RIFF");
    EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
    // WAVE numbers are little-endian. The casts to quint8 stop a byte of 0x80 or more from being
    // sign-extended. The bytes 2F 0D, for example, give 0x2F + 0x0D00 = 3375.
    const auto u16 = [&](int at) { return quint8(wav[at]) | quint8(wav[at + 1]) << 8; };
    const auto u32 = [&](int at) { return quint32(u16(at)) | quint32(u16(at + 2)) << 16; };
    EXPECT_EQ(u16(20), 1);      // PCM
    EXPECT_EQ(u16(22), 1);      // mono
    EXPECT_EQ(u32(24), 22050u); // samples per second
    EXPECT_EQ(u16(34), 8);      // bits per sample
    // One byte per sample makes the sample count equal to the data size in bytes; 3375 / 22050 is
    // about 0.15 seconds.
    EXPECT_EQ(u32(40), 3375u);  // samples
    EXPECT_EQ(wav.size(), 44 + 3375);
}

namespace {

// A selection that the user cancels or finishes with a 3 x 2 picture.
class ScriptedSelector : public RegionSelector
{
public:
    // Keeps a reference and not a copy, so a test can change the outcome after the capture has
    // taken ownership of the selector. The bool must live for as long as Select can be called.
    explicit ScriptedSelector(const bool& cancel) : m_cancel(cancel) {}
    bool Select(CaptureMode, CCapture& target) override
    {
        // Returns before the target is touched, which is what lets the previous snapshot survive a
        // cancelled selection.
        if (m_cancel)
            return false;
        target.LoadFromImage(SolidImage(3, 2, 0xFF00FF00));
        return true;
    }

private:
    const bool& m_cancel;
};

} // namespace

TEST_F(DocFixture, CancelledSelectionKeepsTheSnapshotItsFileAndRunsNoOutput)
{
    settings().Flags = FlagAutoSave | FlagAutoCopy;
    int saves = 0;
    // Counts the saves and reports success, since the counter is above zero once it has been
    // incremented.
    doc.SetSaveHandler([&](CVellDoc&, const QString&) { return ++saves > 0; });
    Capture();
    doc.SetPathName(QStringLiteral("/tmp/shot.png"));
    // With a path, a change and auto-save on, the snapshot is due for saving. A cancelled
    // selection must still not trigger that save, so the document may save only once a selection
    // is complete.
    doc.SetModified(true);
    bool cancel = true;
    tc.capture.SetSelector(std::make_unique<ScriptedSelector>(cancel));
    host.captureMode = int(CaptureMode::Region);
    // Unlike the fixture's handler, this one does not reset the capture first; the outcome is left
    // to the selector.
    doc.SetCaptureHandler([](CCapture& capture, int mode) { capture.Capture(CaptureMode(mode)); });

    ASSERT_TRUE(doc.StartNewCapture());
    const QStringList calls = host.Take();
    EXPECT_EQ(tc.capture.image.width(), 100) << "the snapshot stays";
    EXPECT_EQ(doc.GetPathName(), QStringLiteral("/tmp/shot.png"));
    EXPECT_EQ(saves, 0) << "nothing auto-saved";
    EXPECT_TRUE(Matching(calls, QStringLiteral("timer")).isEmpty()) << "no copy, no save";
    EXPECT_FALSE(Matching(calls, QStringLiteral("show")).isEmpty()) << "the window comes back";

    cancel = false;
    ASSERT_TRUE(doc.StartNewCapture());
    EXPECT_EQ(tc.capture.image.width(), 3);
    EXPECT_EQ(saves, 1) << "the changed previous snapshot was saved first";
    // One timer for the copy and one for the save, now that a new picture exists.
    EXPECT_EQ(Matching(host.Take(), QStringLiteral("timer")).size(), 2);
}

TEST_F(DocFixture, APlainCaptureKeepsOnePictureAndEditsNeverChangeWhatOthersHold)
{
    // Every pixel's colour follows from its position and stays below 256 (at most 198, 237 and
    // 178), so a pixel read later tells which place in the picture it came from.
    QImage gradient(100, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x)
            gradient.setPixel(x, y, qRgb(x * 2, y * 3, x + y));
    doc.SetCaptureHandler(
        [&](CCapture& capture, int) { ASSERT_TRUE(capture.LoadFromImage(gradient)); });
    // Uses EXPECT because the ASSERT macros return without a value and cannot stand in a lambda
    // that returns a bitmap.
    const auto copyOf = [](const Bitmap32& b) {
        Bitmap32 copy;
        EXPECT_TRUE(copy.CopyFrom(b));
        return copy;
    };
    // The sizes are compared first; the byte count for memcmp comes from the first bitmap and must
    // fit the second one as well.
    const auto same = [](const Bitmap32& a, const Bitmap32& b) {
        return a.width() == b.width() && a.height() == b.height() &&
               std::memcmp(a.bits(), b.bits(), std::size_t(a.stride()) * a.height()) == 0;
    };

    settings().Effects = 0;
    settings().Flags = FlagAutoCopy;
    Capture();
    ASSERT_TRUE(doc.m_pCanvas);
    EXPECT_TRUE(doc.m_pCanvas->SharesPixelsWith(tc.capture.image)) << "one copy of the picture";

    // An encoder on another thread holds the final image while the snapshot is edited.
    const std::shared_ptr<const Bitmap32> held = doc.SharedFinalImage(false);
    ASSERT_TRUE(held);
    // A deep copy taken before the edits is needed for the comparison: if the edits wrote into
    // shared pixels, both shared holders would change alike and hide it.
    const Bitmap32 heldBefore = copyOf(*held);
    doc.CropSnapshot(Rect(10, 10, 50, 40));
    ASSERT_TRUE(Execute(doc, cmd::EffectOutline));
    EXPECT_TRUE(same(*held, heldBefore));
    // The crop began at (10, 10), so one pixel inside the picture is (11, 11) of the gradient: 11
    // * 2 = 22, 11 * 3 = 33 and 11 + 11 = 22.
    EXPECT_EQ(PixelAt(*doc.m_pCanvas, int(doc.m_canvasX) + 1, int(doc.m_canvasY) + 1),
              qRgb(22, 33, 22));

    // Colorized, the canvas shares the colorized picture; a highlight drawn into the canvas
    // leaves it colorized for the next composition.
    settings().Effects = EffectColorize;
    settings().ClrEffect = 0x04;
    // Loads the full gradient again, which removes the crop and the outline before the colorized
    // part starts.
    Capture();
    ASSERT_TRUE(doc.m_pCanvas->SharesPixelsWith(tc.capture.effectCache));
    const Bitmap32 colorized = copyOf(tc.capture.effectCache);
    const Bitmap32 snapshot = copyOf(tc.capture.image);
    doc.AddObject(std::make_unique<CDrawRect>(Rect(10, 10, 30, 30)));
    ASSERT_TRUE(doc.UpdateComposition(nullptr));
    EXPECT_TRUE(same(tc.capture.effectCache, colorized));
    EXPECT_TRUE(same(tc.capture.image, snapshot));
    // Inside the highlight the original colour shows: (15, 15) gives 30, 45, 30. At (50, 50),
    // outside it, the gradient's 100, 150, 100 appears inverted.
    EXPECT_EQ(PixelAt(*doc.m_pCanvas, 15, 15), qRgb(30, 45, 30));
    EXPECT_EQ(PixelAt(*doc.m_pCanvas, 50, 50), qRgb(255 - 100, 255 - 150, 255 - 100));
}
