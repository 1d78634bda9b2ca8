// Drawing objects through the real X clipboard: one process copies, another pastes them
// into its document, and an outside program (xclip) reads the picture of the selection.
// There is no view with a copy command yet, so both sides are this test program.
#include "output/ObjectClipboard.h"

#include "document/DocTestSupport.h"
#include "document/DrawObj.h"
#include "support/ClipboardSides.h"
#include "support/TestUtil.h"

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

constexpr const char* kOwnerVariable = "VELLUMO_TEST_OBJECT_OWNER";
constexpr const char* kReaderVariable = "VELLUMO_TEST_OBJECT_READER";
const QString kFamily = QStringLiteral("DejaVu Sans");

std::vector<std::unique_ptr<CDrawObj>> Originals()
{
    TheObjectDefaults().fontFamily = kFamily;
    return EveryKindOfObject();
}

std::vector<const CDrawObj*> Pointers(const std::vector<std::unique_ptr<CDrawObj>>& objects)
{
    std::vector<const CDrawObj*> list;
    for (const auto& o : objects)
        list.push_back(o.get());
    return list;
}

QByteArray Descriptions(const std::vector<const CDrawObj*>& objects)
{
    QByteArray text;
    for (const CDrawObj* o : objects)
        text += QByteArray::fromStdString(Describe(*o)) + '\n';
    return text;
}

QByteArray XclipOutput(const char* target)
{
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"),
                {QStringLiteral("-selection"), QStringLiteral("clipboard"), QStringLiteral("-t"),
                 QLatin1String(target), QStringLiteral("-o")});
    if (!xclip.waitForFinished(10000) || xclip.exitCode() != 0)
        return {};
    return xclip.readAllStandardOutput();
}

} // namespace

// The copying side: copies every kind of object, says so, and serves the clipboard until
// another program takes it.
TEST(ObjectClipboardOwner, Serve)
{
    if (qgetenv(kOwnerVariable).isEmpty())
        GTEST_SKIP() << "runs only as the copying side of ObjectClipboardRoundTrip";
    QWidget window;
    ShowAWindow(window);
    const auto objects = Originals();
    QClipboard* clipboard = QApplication::clipboard();
    CopyObjects(Pointers(objects), *clipboard);
    ServeUntilTaken(*clipboard);
}

// The pasting side: pastes into a document of its own, writes what it got to the named
// file and takes the clipboard.
TEST(ObjectClipboardReader, Paste)
{
    const QString out = qEnvironmentVariable(kReaderVariable);
    if (out.isEmpty())
        GTEST_SKIP() << "runs only as the pasting side of ObjectClipboardRoundTrip";
    QWidget window;
    ShowAWindow(window);
    TestCapture tc;
    tc.settings.Effects = 0;
    RecordingHost host;
    CVellDoc doc(tc.settings, host);
    doc.m_pCapture = &tc.capture;
    tc.capture.LoadFromImage(SolidImage(40, 30, 0xFF3080C0u));
    doc.RebuildSnapshot();
    QClipboard* clipboard = QApplication::clipboard();
    ASSERT_TRUE(CanPasteObjects(clipboard->mimeData()));
    const QList<CDrawObj*> pasted = PasteObjects(doc, *clipboard);
    ASSERT_FALSE(pasted.isEmpty());
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(Descriptions(std::vector<const CDrawObj*>(pasted.begin(), pasted.end())));
    file.close();
    clipboard->setText(QStringLiteral("taken"));
    QTest::qWait(100);
}

TEST(ObjectClipboardRoundTrip, AnotherInstanceGetsEveryFieldAndOthersAPicture)
{
    const std::unique_ptr<QProcess> owner =
        StartSide("ObjectClipboardOwner.Serve", kOwnerVariable, QStringLiteral("1"));
    ASSERT_TRUE(owner->waitForStarted());
    ASSERT_TRUE(WaitUntilReady(*owner)) << "the copying process did not get ready";

    // An outside program reads the selection's picture under both picture targets.
    const auto originals = Originals();
    const QImage expected = RenderObjectsPicture(Pointers(originals));
    for (const char* target : {"PNG", "image/png"}) {
        const QImage picture = QImage::fromData(XclipOutput(target), "PNG");
        ASSERT_FALSE(picture.isNull()) << target;
        EXPECT_TRUE(ImagesEqual(expected.convertToFormat(QImage::Format_ARGB32),
                                picture.convertToFormat(QImage::Format_ARGB32)))
            << target;
    }

    QTemporaryDir dir;
    const QString pastedFile = dir.filePath(QStringLiteral("pasted.txt"));
    const std::unique_ptr<QProcess> reader =
        StartSide("ObjectClipboardReader.Paste", kReaderVariable, pastedFile);
    ASSERT_TRUE(reader->waitForFinished(20000));
    EXPECT_EQ(reader->exitCode(), 0) << reader->readAllStandardOutput().constData();
    QFile file(pastedFile);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Pasted into an empty document, the objects keep their places too; only the
    // opacity, which does not travel, is back at 100 (every original has 100).
    EXPECT_EQ(file.readAll(), Descriptions(Pointers(originals)));
    EXPECT_TRUE(owner->waitForFinished(20000));
}
