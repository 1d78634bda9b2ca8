#include "capture/Capture.h"
#include "command/CommandIds.h"
#include "document/DocumentHost.h"
#include "document/VellDoc.h"
#include "frame/DocumentAdapter.h"
#include "frame/FrameFakes.h"
#include "frame/FrameForwardTarget.h"
#include "frame/MainFrame.h"
#include "frame/ProgramShell.h"
#include "support/FakeWindowSystem.h"

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QDialog>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until done() holds or a generous deadline passes.
bool ProcessUntil(const std::function<bool()>& done)
{
    const QDeadlineTimer deadline(5000);
    while (!done()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return true;
}

class FrameForwardTargetTest : public ::testing::Test
{
protected:
    FrameForwardTargetTest()
    {
        host.settings.Delay = 0;
        host.settings.Flags |= FlagNoHotKeyWarning;
        host.modeSource = [this] { return frame.CaptureMode(); };
        QCoreApplication::processEvents(); // the frame's own posted settings
    }

    FakeFrameHost host;
    CMainFrame frame{host};
    FrameForwardTarget target{frame};
};

// The sender waits for its reply while the target runs, so nothing may happen in place.
TEST_F(FrameForwardTargetTest, CaptureCommandsRunLaterInTheirMode)
{
    const struct
    {
        int command;
        bool switchFirst;
        int mode;
    } cases[] = {
        {cmd::CaptureRegion, false, int(CaptureMode::Region)},
        {cmd::CaptureFullScreen + 2, true, int(CaptureMode::Window)},
        {cmd::CaptureFullScreen, false, int(CaptureMode::FullScreen)},
        {12345, false, int(CaptureMode::FullScreen)}, // an unknown command captures the full screen
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        host.captureModes.clear();
        host.desktop.activations = 0;
        frame.SetCaptureMode(int(CaptureMode::Object));

        target.PostCaptureCommand(c.command, c.switchFirst);
        EXPECT_TRUE(host.captureModes.empty());
        EXPECT_EQ(frame.CaptureMode(), int(CaptureMode::Object));

        ASSERT_TRUE(ProcessUntil([&] { return !host.captureModes.empty(); }));
        EXPECT_EQ(host.captureModes, std::vector<int>{c.mode});
        EXPECT_EQ(host.desktop.activations, c.switchFirst ? 1 : 0);
    }
}

TEST_F(FrameForwardTargetTest, ShowAndExitRunLater)
{
    target.ShowAndRaise();
    EXPECT_FALSE(frame.isVisible());
    ASSERT_TRUE(ProcessUntil([&] { return frame.isVisible(); }));
    EXPECT_EQ(host.desktop.broughtToFront, 1);

    target.ExitRequested();
    EXPECT_EQ(host.destroyed, 0);
    ASSERT_TRUE(ProcessUntil([&] { return host.destroyed == 1; }));
    EXPECT_EQ(host.settingsSaves, 1) << "the settings are saved before the run ends";
    EXPECT_FALSE(frame.isVisible());

    // Calls still queued after the exit find a frame that has ended.
    host.captureModes.clear();
    target.PostCaptureCommand(cmd::CaptureRegion, true);
    target.ShowAndRaise();
    QCoreApplication::processEvents();
    EXPECT_TRUE(host.captureModes.empty());
    EXPECT_EQ(host.desktop.activations, 0);
    EXPECT_FALSE(frame.isVisible());
    EXPECT_EQ(host.destroyed, 1);
}

// An "/exit" or a capture forwarded while a capture runs its own event loop (the region
// selection) or one of our dialogs is open must not run inside that loop: it waits, in
// order, until the loop has ended.
TEST_F(FrameForwardTargetTest, RequestsWaitForACaptureOrADialogToEnd)
{
    host.busy = true; // a capture's nested loop
    target.PostCaptureCommand(cmd::CaptureRegion, false);
    target.ExitRequested();
    QTest::qWait(150);
    EXPECT_TRUE(host.captureModes.empty());
    EXPECT_EQ(host.destroyed, 0);

    host.busy = false;
    ASSERT_TRUE(ProcessUntil([&] { return host.destroyed == 1; }));
    EXPECT_EQ(host.captureModes, std::vector<int>{int(CaptureMode::Region)}) << "capture first";
}

TEST_F(FrameForwardTargetTest, CaptureWaitsForADialogWhichExitDismisses)
{
    QDialog dialog(&frame);
    dialog.setModal(true);
    dialog.show();
    target.PostCaptureCommand(cmd::CaptureRegion, false);
    QTest::qWait(150);
    EXPECT_TRUE(host.captureModes.empty()) << "a modal dialog is open";

    dialog.hide();
    ASSERT_TRUE(ProcessUntil([&] { return !host.captureModes.empty(); }));

    dialog.show();
    target.ExitRequested();
    ASSERT_TRUE(ProcessUntil([&] { return host.destroyed == 1; }));
    EXPECT_FALSE(dialog.isVisible()) << "dismissed as cancelled";
    EXPECT_EQ(dialog.result(), int(QDialog::Rejected));
}

class QuietHost : public DocumentHost
{
public:
    void ShowMessage(const QString& text) override { messages << text; }
    void RefreshTitle() override {}
    void SetImageSizeText(const QString&) override {}
    void StartTimer(int, int) override {}
    void RefreshEffectCheckBoxes() override {}
    void SetShadowMarker(bool) override {}
    int CurrentCaptureMode() const override { return 0; }
    void ShowTrayIcon() override {}
    void ShowAfterCapture(AfterCapture) override {}
    bool IsCropToolActive() const override { return false; }
    void SelectRectangleTool() override {}
    QStringList messages;
};

QImage Filled(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    return image;
}

// The document behind the frame, with a real capture record and the shadow effect on, so
// the picture does not start at the corner of what the frame shows.
class DocumentAdapterTest : public ::testing::Test
{
protected:
    DocumentAdapterTest()
    {
        settings.Effects = EffectShadow;
        doc.AttachCapture(capture);
    }

    AppSettings settings;
    FakeWindowSystem windows;
    CCapture capture{windows, settings};
    QuietHost docHost;
    CVellDoc doc{settings, docHost};
    DocumentFrameAdapter adapter{doc, settings, *QGuiApplication::clipboard(), nullptr};

    CommandRouter Router() const
    {
        CommandRouter router;
        router.SetChain(adapter.Commands());
        return router;
    }
};

TEST_F(DocumentAdapterTest, PastedPictureBecomesTheSnapshotShownWithItsEffects)
{
    EXPECT_FALSE(Router().State(cmd::CopyImage).enabled);
    EXPECT_TRUE(doc.RenderFinalImage(false).IsEmpty());

    auto* data = new QMimeData;
    QByteArray png;
    {
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        Filled(40, 30, qRgb(0, 0, 255)).save(&buffer, "PNG");
    }
    data->setData(QStringLiteral("image/png"), png);
    QGuiApplication::clipboard()->setMimeData(data);
    ASSERT_TRUE(Router().State(cmd::PasteImage).enabled);
    Router().Execute(cmd::PasteImage);

    ASSERT_TRUE(doc.HasPicture());
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(Router().State(cmd::CopyImage).enabled);
    const QImage preview = doc.RenderFinalImage(false).handle();
    const Rect extent = doc.GetImageExtent();
    ASSERT_EQ(preview.size(), QSize(extent.width(), extent.height()));
    EXPECT_GT(preview.width(), 40) << "the shadow lies around the picture";
    // Document (0, 0) is the pasted picture's corner.
    EXPECT_EQ(preview.pixel(-extent.left, -extent.top), qRgb(0, 0, 255));
    EXPECT_EQ(preview.pixel(-extent.left + 39, -extent.top + 29), qRgb(0, 0, 255));
}

} // namespace

// A window kept out of sight after an auto-save must not bring the icon back on its own:
// with the icon there, every next hot key would first wait to hide it again.
TEST_F(FrameForwardTargetTest, KeptHiddenAfterCaptureLeavesTheIconAway)
{
    for (const auto how :
         {DocumentHost::AfterCapture::KeepHidden, DocumentHost::AfterCapture::KeepMinimized}) {
        frame.hide();
        frame.ShowTrayIcon(false);
        frame.ShowAfterCapture(how);
        QCoreApplication::processEvents();
        EXPECT_FALSE(frame.isVisible());
        EXPECT_FALSE(host.trayShown);
    }
}
