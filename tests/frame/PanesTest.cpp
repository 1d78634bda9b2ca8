/*
 * Checks the two tool panes below the snapshot, first against a recording host and then inside the
 * real frame, at the end with a real document and view. A pane changes settings or sends a command
 * through its host, and Refresh() reads the state back into the buttons. Effect boxes collect
 * their changes and start a short timer, so that quick clicks lead to a single recomposition. Some
 * tests write to object defaults that outlive them and must put the old values back.
 */
#include "app/AppSettings.h"
#include "command/CommandIds.h"
#include "document/DocTestSupport.h"
#include "document/DrawObj.h"
#include "document/view/ColorButton.h"
#include "document/view/SizeCombo.h"
#include "document/view/VellView.h"
#include "frame/FrameFakes.h"
#include "frame/MainFrame.h"
#include "frame/Timers.h"
#include "frame/panes/PaneHost.h"
#include "frame/panes/PaneSaving.h"
#include "frame/panes/PaneSnapshot.h"

#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

namespace {

// Records the commands the panes send and answers them as the frame would for the few that
// matter here; the effect timer is a real one, as in the frame.
class FakePaneHost : public PaneHost
{
public:
    AppSettings& Settings() override { return settings; }
    bool ExecuteCommand(int id) override
    {
        commands.push_back(id);
        if (id == cmd::EffectWatermark)
            settings.Effects ^= EffectWatermark;
        if (id == cmd::AutoSave)
            settings.Flags ^= FlagAutoSave;
        if (id == cmd::AutoCopy)
            settings.Flags ^= FlagAutoCopy;
        // False makes the pane fall back on its own handling, which the tool button test relies
        // on.
        return id != cmd::DrawToolFirst + 1; // one command nobody handles
    }
    CommandState CommandStatus(int id) const override
    {
        if (id == cmd::AutoSave)
            return {true, bool(settings.Flags & FlagAutoSave)};
        if (id == cmd::AutoCopy)
            return {true, bool(settings.Flags & FlagAutoCopy)};
        return {true, false};
    }
    void StartTimer(int id, int milliseconds) override
    {
        timersStarted.push_back(id);
        timers.StartTimer(id, milliseconds);
    }
    void ApplyEffectChange() override
    {
        // Copies the settings as they are at this moment, so later clicks do not alter what was
        // recorded.
        recompositions.push_back({settings.Effects, settings.ClrEffect});
    }
    bool HasSelection() const override { return selection; }
    void ApplyObjectColor(COLORREF color) override { colors.push_back(color); }
    void ApplyObjectSize(int sizeIndex) override { sizes.push_back(sizeIndex); }

    struct Recomposition
    {
        DWORD effects;
        DWORD clrEffect;
    };

    AppSettings settings;
    CPaneSnapshot* pane = nullptr;
    // Killing the timer first makes it fire once, and a timer started again by the pane's handler
    // survives. The pane pointer is null in tests without a snapshot pane.
    QtTimers timers{[this](int id) {
        timers.KillTimer(id);
        if (id == timer::PaneEffects && pane)
            pane->OnEffectTimer();
    }};
    std::vector<int> commands;
    std::vector<int> timersStarted;
    std::vector<Recomposition> recompositions;
    std::vector<COLORREF> colors;
    std::vector<int> sizes;
    bool selection = false;
};

// Puts a snapshot pane on the fake host. The host is declared first because the pane refers to it,
// and the pane is made known to the host afterwards so that the effect timer can reach it.
class SnapshotPaneTest : public ::testing::Test
{
protected:
    SnapshotPaneTest()
    {
        host.settings.Effects = 0x40; // a bit the pane does not own
        // The low digits hold the chosen filter and the rest belongs to other settings, so a
        // change of filter must leave 0x281E untouched.
        host.settings.ClrEffect = 0x281E0011;
        pane.Refresh();
        host.pane = &pane;
    }
    // Lets the zero-millisecond timer run, and anything it starts.
    void Settle()
    {
        // Several short waits instead of one, so that a timer started by the first one also gets
        // its turn.
        for (int i = 0; i < 5; ++i)
            QTest::qWait(5);
    }

    FakePaneHost host;
    CPaneSnapshot pane{host};
};

TEST_F(SnapshotPaneTest, ModeOutsideTheFiveBecomesFullScreen)
{
    // Modes run from 0 to 4, and a number on either side of that range becomes 0.
    const struct
    {
        int set;
        int mode;
        const char* name;
    } rows[] = {{3, 3, "Object"},      {4, 4, "Region"},       {7, 0, "Full Screen"},
                {1, 1, "Application"}, {-1, 0, "Full Screen"}, {5, 0, "Full Screen"}};
    for (const auto& row : rows) {
        pane.SetCaptureMode(row.set);
        EXPECT_EQ(pane.CaptureMode(), row.mode) << row.set;
        EXPECT_EQ(pane.ModeButton()->text(), QString::fromLatin1(row.name)) << row.set;
    }
    // The drop-down sends the mode commands, so the menu, keys and pane agree.
    pane.ModeButton()->menu()->actions().at(2)->trigger();
    // The list holds just this entry, so the calls to SetCaptureMode() above sent no command.
    // Otherwise pane and frame could answer each other in a loop.
    EXPECT_EQ(host.commands, std::vector<int>{cmd::ModeFullScreen + 2});
    EXPECT_TRUE(pane.ModeButton()->menu()->actions().at(0)->isChecked() || pane.CaptureMode() == 0);
}

TEST_F(SnapshotPaneTest, QuickEffectClicksGiveOneRecompositionWithBothBits)
{
    pane.EffectBox(EffectShadow)->click();
    pane.EffectBox(EffectReflection)->click();
    EXPECT_TRUE(host.recompositions.empty()) << "nothing before the timer runs";
    Settle();
    ASSERT_EQ(host.recompositions.size(), 1u);
    // The foreign bit 0x40 is still there, so the pane changes its own bits and does not write the
    // whole value anew.
    EXPECT_EQ(host.recompositions[0].effects, DWORD(0x40 | EffectShadow | EffectReflection));

    pane.EffectBox(EffectShadow)->click();
    Settle();
    ASSERT_EQ(host.recompositions.size(), 2u);
    EXPECT_EQ(host.recompositions[1].effects, DWORD(0x40 | EffectReflection));
}

TEST_F(SnapshotPaneTest, FilterChosenWhileColorizeIsOffTurnsItOn)
{
    ASSERT_FALSE(pane.EffectBox(EffectColorize)->isChecked());
    pane.FilterButton()->menu()->actions().at(3)->trigger(); // Sepia
    EXPECT_TRUE(pane.EffectBox(EffectColorize)->isChecked());
    Settle();
    // Turning the box on and changing the filter are two changes, yet they share one
    // recomposition.
    ASSERT_EQ(host.recompositions.size(), 1u);
    EXPECT_TRUE(host.recompositions[0].effects & EffectColorize);
    // Entry 3 replaces the filter in the low digits: 0x281E0011 becomes 0x281E0013.
    EXPECT_EQ(host.recompositions[0].clrEffect, DWORD(0x281E0013)) << "the other bits stay";
    EXPECT_EQ(pane.FilterButton()->text(), QStringLiteral("Sepia"));
}

// The watermark is an object over the canvas: its box acts at once through the watermark
// command, without the timer and without a recomposition.
TEST_F(SnapshotPaneTest, WatermarkBoxActsAtOnce)
{
    pane.EffectBox(EffectWatermark)->click();
    EXPECT_EQ(host.commands, std::vector<int>{cmd::EffectWatermark});
    EXPECT_TRUE(host.settings.Effects & EffectWatermark);
    EXPECT_TRUE(host.timersStarted.empty());
    // Deleting the watermark object clears the bit; the next refresh clears the box.
    host.settings.Effects &= ~DWORD(EffectWatermark);
    // The pane does not watch the settings; the box keeps its old look until this call.
    pane.Refresh();
    EXPECT_FALSE(pane.EffectBox(EffectWatermark)->isChecked());
    Settle();
    EXPECT_TRUE(host.recompositions.empty());
}

TEST_F(SnapshotPaneTest, ObjectBarFollowsSelectionAndTool)
{
    const struct
    {
        bool selection;
        DWORD tool;
        bool colourAndSize;
        bool arrangeAndDelete;
    } rows[] = {
        {false, 0, false, false}, {false, 1, false, false}, {false, 2, true, false},
        {false, 7, true, false},  {true, 0, true, true},    {true, 5, true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(testing::Message() << row.selection << " tool " << row.tool);
        host.selection = row.selection;
        host.settings.objectDefaults.DrawTool = row.tool;
        pane.Refresh();
        EXPECT_EQ(pane.ColorButton()->isEnabled(), row.colourAndSize);
        EXPECT_EQ(pane.SizeCombo()->isEnabled(), row.colourAndSize);
        EXPECT_EQ(pane.ArrangeButton()->isEnabled(), row.arrangeAndDelete);
        EXPECT_EQ(pane.DeleteButton()->isEnabled(), row.arrangeAndDelete);
        EXPECT_TRUE(pane.ToolButton(int(row.tool))->isChecked());
    }
}

TEST_F(SnapshotPaneTest, ColourAndSizeBecomeDefaultsAndApplyToTheSelection)
{
    // These defaults are shared beyond this fixture, so they are saved here and restored at the
    // end.
    const ObjectDefaults saved = TheObjectDefaults();
    host.selection = true;
    pane.Refresh();
    emit pane.ColorButton()->colorChanged(QColor(0x12, 0x34, 0x56));
    // COLORREF keeps red in the lowest byte, so 12 34 56 reads as 0x563412.
    EXPECT_EQ(TheObjectDefaults().color, COLORREF(0x563412));
    EXPECT_EQ(host.colors, std::vector<COLORREF>{0x563412});

    pane.SizeCombo()->setFocus();
    // Setting the index from code sends nothing. The list below holds only the 4 that the key
    // press produced.
    pane.SizeCombo()->setSizeIndex(3);
    QTest::keyClick(pane.SizeCombo(), Qt::Key_Down);
    EXPECT_EQ(TheObjectDefaults().sizeIndex, 4);
    EXPECT_EQ(host.sizes, std::vector<int>{4});

    pane.DeleteButton()->click();
    EXPECT_EQ(host.commands.back(), cmd::DeleteObjects);
    TheObjectDefaults() = saved;
}

TEST_F(SnapshotPaneTest, ToolButtonsSendTheToolCommands)
{
    pane.ToolButton(7)->click();
    EXPECT_EQ(host.commands.back(), cmd::DrawToolFirst + 7);
    // Nobody handles the crop command here: the pane keeps the choice itself.
    pane.ToolButton(1)->click();
    // The fake host refused the command, so this value was written by the pane itself.
    EXPECT_EQ(host.settings.objectDefaults.DrawTool, 1u);
    EXPECT_TRUE(pane.ToolButton(1)->isChecked());
}

TEST(SavingPaneTest, ButtonsSendTheirCommandsAndShowTheSwitches)
{
    FakePaneHost host;
    CPaneSaving pane(host);
    pane.SaveButton()->click();
    pane.CopyButton()->click();
    pane.AutoCopyButton()->click();
    EXPECT_EQ(host.commands, (std::vector<int>{cmd::SaveAs, cmd::CopyImage, cmd::AutoCopy}));
    // The fake host flipped the setting, and the button shows it without a call to Refresh() from
    // here.
    EXPECT_TRUE(pane.AutoCopyButton()->isChecked());
    EXPECT_FALSE(pane.AutoSaveButton()->isChecked());

    host.settings.Flags |= FlagAutoSave;
    pane.Refresh();
    EXPECT_TRUE(pane.AutoSaveButton()->isChecked());

    pane.SetImageSize(QStringLiteral("640 x 480"));
    EXPECT_EQ(pane.SizeLabel()->text(), QStringLiteral("640 x 480"));

    // The pane gets a known size so that the point below lies at its centre. A double click there
    // saves, while the Save button asks for Save As.
    pane.resize(600, 56);
    QTest::mouseDClick(&pane, Qt::LeftButton, {}, QPoint(300, 28));
    EXPECT_EQ(host.commands.back(), cmd::Save);
}

// In the real frame: the boxes meet in its timer 438, the mode follows the Mode commands,
// and the picture's size reaches the saving pane.
TEST(FramePanesTest, FrameDocksBothPanesAndRunsTheirTimer)
{
    FakeFrameHost host;
    host.settings.Delay = 0;
    host.settings.Flags |= FlagNoHotKeyWarning;
    // Starts from zero so that the comparison below can name the whole value.
    host.settings.Effects = 0;
    CMainFrame frame(host);
    QCoreApplication::processEvents();
    CPaneSnapshot* pane = frame.SnapshotPane();
    ASSERT_NE(pane, nullptr);
    ASSERT_NE(frame.SavingPane(), nullptr);

    pane->EffectBox(EffectOutline)->click();
    pane->EffectBox(EffectColorize)->click();
    QTRY_COMPARE(host.document.recompositions, 1);
    // Gives a second timer the time to fire, which would show that the two clicks were not joined.
    QTest::qWait(20);
    EXPECT_EQ(host.document.recompositions, 1);
    EXPECT_EQ(host.settings.Effects, DWORD(EffectOutline | EffectColorize));

    frame.ExecuteCommand(cmd::ModeFullScreen + 3);
    EXPECT_EQ(pane->CaptureMode(), 3);
    EXPECT_EQ(pane->ModeButton()->text(), QStringLiteral("Object"));
    // The frame and its pane must settle on the same replacement for a mode that does not exist.
    frame.SetCaptureMode(9);
    EXPECT_EQ(frame.CaptureMode(), 0);
    EXPECT_EQ(pane->CaptureMode(), 0);

    frame.SetImageSizeText(QStringLiteral("12 x 34"));
    EXPECT_EQ(frame.SavingPane()->SizeLabel()->text(), QStringLiteral("12 x 34"));
}

// The frame with the real document and view: the object bar acts on the view's selection
// and the effect boxes follow what the view does to the watermark.
class FrameEditorPanesTest : public ::testing::Test
{
protected:
    FrameEditorPanesTest()
    {
        host.settings.Flags |= FlagNoHotKeyWarning;
        host.settings.Effects = 0;
        doc.AttachCapture(tc.capture);
        // A plain white picture gives the document a snapshot, which is built before the view is
        // made.
        EXPECT_TRUE(tc.capture.LoadFromImage(SolidImage(400, 300, qRgb(255, 255, 255))));
        doc.RebuildSnapshot();
        view = new CVellView(doc);
        // The frame gets the view along with its commands, so that the buttons of the panes reach
        // the view's selection.
        frame.SetView(view, &view->Commands());
        QCoreApplication::processEvents();
        pane = frame.SnapshotPane();
    }
    ~FrameEditorPanesTest() override
    {
        // The frame holds pointers to the view and its commands, so it has to let go of both
        // before the view is deleted.
        frame.SetView(nullptr, nullptr);
        delete view; // before the document it shows
    }

    // The order matters: the document refers to the host's settings and to the frame, so it stands
    // after them and is destroyed before them.
    FakeFrameHost host;
    CMainFrame frame{host};
    TestCapture tc;
    CVellDoc doc{host.settings, frame};
    CVellView* view = nullptr;
    CPaneSnapshot* pane = nullptr;
};

TEST_F(FrameEditorPanesTest, SizeStepFourOnATextAndARectangle)
{
    const ObjectDefaults saved = TheObjectDefaults();
    auto* text =
        static_cast<CDrawText*>(doc.AddObject(std::make_unique<CDrawText>(Rect(10, 10, 10, 10))));
    text->SetText(QStringLiteral("note"));
    CDrawObj* rect = doc.AddObject(std::make_unique<CDrawRect>(Rect(50, 50, 120, 100)));
    view->SelectDrawObject(text, false);
    // True adds to the selection, so the size and colour below reach both objects.
    view->SelectDrawObject(rect, true);
    // Selecting does not refresh the pane by itself here, and a disabled box would ignore the key.
    frame.UpdateCommands();
    ASSERT_TRUE(pane->SizeCombo()->isEnabled());
    pane->SizeCombo()->setFocus();
    pane->SizeCombo()->setSizeIndex(3);
    QTest::keyClick(pane->SizeCombo(), Qt::Key_Down);
    // One step means different things by kind: step 4 is a font of 182 pixels for the text and a
    // pen width of 10 for the rectangle.
    EXPECT_EQ(text->m_textStyle.font->pixelSize(), 182);
    EXPECT_EQ(rect->m_sizeIndex, 4);
    EXPECT_EQ(PenWidthForStep(rect->m_sizeIndex), 10);
    EXPECT_EQ(host.settings.objectDefaults.ObjSize, 4u);

    emit pane->ColorButton()->colorChanged(QColor(0, 0x80, 0));
    EXPECT_EQ(rect->m_color, COLORREF(0x008000));
    EXPECT_EQ(text->m_color, COLORREF(0x008000));
    TheObjectDefaults() = saved;
}

TEST_F(FrameEditorPanesTest, DeletingTheWatermarkObjectClearsItsBox)
{
    CDrawObj* mark =
        doc.AddObject(std::make_unique<CDrawImage>(Rect(0, 0, 0, 0), SolidImage(8, 8, 0), 100));
    // This pointer is what makes an ordinary image object the watermark. The bit and the object
    // must go together.
    doc.m_pWatermarkObj = mark;
    host.settings.Effects |= EffectWatermark;
    view->SelectDrawObject(mark, false);
    frame.UpdateCommands();
    ASSERT_TRUE(pane->EffectBox(EffectWatermark)->isChecked());
    ASSERT_TRUE(pane->DeleteButton()->isEnabled());
    // The click travels from pane to frame to view. The view removes the object, the effect bit is
    // cleared with it, and the pane is refreshed without a call from here.
    pane->DeleteButton()->click();
    // The object may be gone by now, so the pointer serves as an address to look up and is not
    // followed.
    EXPECT_FALSE(doc.Contains(mark));
    EXPECT_FALSE(host.settings.Effects & EffectWatermark);
    EXPECT_FALSE(pane->EffectBox(EffectWatermark)->isChecked());
    EXPECT_FALSE(pane->DeleteButton()->isEnabled());
}

} // namespace
