#include "document/view/VellView.h"

#include "command/CommandIds.h"
#include "document/DocTestSupport.h"

#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A view over a document whose snapshot is a white 60 x 50 picture with a drop shadow, so
// the picture does not start at the corner of what the view shows.
class ViewTest : public ::testing::Test
{
protected:
    ViewTest()
    {
        tc.settings.Effects = EffectShadow;
        doc.AttachCapture(tc.capture);
        view.resize(400, 300);
    }

    void Snapshot()
    {
        ASSERT_TRUE(tc.capture.LoadFromImage(SolidImage(60, 50, qRgb(255, 255, 255))));
        doc.RebuildSnapshot();
    }

    QString Picture(const char* name, QRgb colour)
    {
        const QString path = dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(SolidImage(4, 4, colour).save(path));
        return path;
    }

    QTemporaryDir dir;
    TestCapture tc;
    RecordingHost host;
    CVellDoc doc{tc.settings, host};
    CVellView view{doc};
};

// Rendering the final image is the dearest step of a capture; a window kept hidden (a hot
// key with auto-save) must not pay for it, and a burst of changes costs one rendering.
TEST_F(ViewTest, FinalImageIsRenderedOnlyWhenPainted)
{
    Snapshot();
    doc.RefreshComposition();
    QCoreApplication::processEvents();
    EXPECT_EQ(view.RenderCount(), 0) << "hidden";

    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTRY_COMPARE(view.RenderCount(), 1);

    doc.NotifyViews(nullptr, HintRebuild);
    doc.NotifyViews(nullptr, HintRebuild);
    QTRY_COMPARE(view.RenderCount(), 2);
    QTest::qWait(20);
    EXPECT_EQ(view.RenderCount(), 2);

    view.repaint();
    EXPECT_EQ(view.RenderCount(), 2) << "a repaint alone reuses the picture";
}

TEST_F(ViewTest, DroppedPicturesBecomeSelectedObjectsWhereTheyWereDropped)
{
    Snapshot();
    const QString red = Picture("red.png", qRgb(255, 0, 0));
    const QString notes = dir.filePath(QStringLiteral("notes.png"));
    {
        QFile file(notes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("not a picture");
    }
    const QString blue = Picture("blue.png", qRgb(0, 0, 255));

    // The view shows the final image unscaled and centred; this point lies on it.
    const QRect shown = view.PictureRect();
    const QPoint at = shown.topLeft() + QPoint(10, 12);
    view.DropFiles({red, notes, blue}, at, false);

    ASSERT_EQ(doc.m_objects.size(), 2u) << "the file that is no picture is ignored";
    EXPECT_TRUE(doc.IsModified());
    EXPECT_TRUE(view.IsSelected(doc.m_objects[0].get()));
    EXPECT_TRUE(view.IsSelected(doc.m_objects[1].get()));
    const QImage final = doc.RenderFinalImage(false).handle();
    const QPoint pixel = at - shown.topLeft();
    EXPECT_EQ(final.pixel(pixel), qRgb(255, 0, 0));
    EXPECT_EQ(final.pixel(pixel + QPoint(3, 3)), qRgb(255, 0, 0));
    EXPECT_EQ(final.pixel(pixel + QPoint(20, 20)), qRgb(0, 0, 255)) << "the next 20 further";
    EXPECT_NE(final.pixel(pixel + QPoint(4, 4)), qRgb(255, 0, 0));

    // A second drop replaces the selection with its own objects.
    view.DropFiles({red}, at, false);
    ASSERT_EQ(doc.m_objects.size(), 3u);
    EXPECT_FALSE(view.IsSelected(doc.m_objects[0].get()));
    EXPECT_TRUE(view.IsSelected(doc.m_objects[2].get()));
}

TEST_F(ViewTest, DropWithCtrlOrWithoutSnapshotOpensTheFirstFile)
{
    const QString red = Picture("red.png", qRgb(255, 0, 0));
    const QString blue = Picture("blue.png", qRgb(0, 0, 255));
    view.DropFiles({red, blue}, QPoint(5, 5), false);
    ASSERT_TRUE(doc.HasPicture());
    EXPECT_EQ(tc.capture.image.width(), 4);
    EXPECT_TRUE(doc.m_objects.empty());

    Snapshot();
    view.DropFiles({blue, red}, QPoint(5, 5), true);
    EXPECT_EQ(tc.capture.image.width(), 4) << "Ctrl: the dropped file replaces the snapshot";
    EXPECT_TRUE(doc.m_objects.empty());
}

TEST_F(ViewTest, ViewDeclaresTheEditingCommandsDisabledUntilToolsExist)
{
    CommandRouter router;
    router.SetChain({&view.Commands(), &doc.Commands()});
    for (int id : {cmd::Undo, cmd::Cut, cmd::Copy, cmd::Paste}) {
        SCOPED_TRACE(id);
        ASSERT_NE(router.Spec(id), nullptr);
        EXPECT_FALSE(router.State(id).enabled);
    }
}

} // namespace
