// Redacted pixels never reach a picture that leaves the program.
#include "app/AppSettings.h"
#include "document/DocTestSupport.h"
#include "document/DrawRedact.h"
#include "output/ClipboardOutput.h"
#include "output/DocumentSaver.h"
#include "output/FakeDocument.h"
#include "output/ObjectClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Aligned with the blocks and with JPEG's 16-pixel units, so that the lossy formats keep
// the flat blocks flat and the test can ask for closeness there.
const Rect kArea(16, 16, 48, 48);

class RedactionOutput : public ::testing::Test
{
protected:
    RedactionOutput()
    {
        TheObjectDefaults() = ObjectDefaults();
        tc.settings.Flags = 0;
        tc.settings.Effects = 0;
        doc.m_pCapture = &tc.capture;
        tc.capture.LoadFromImage(Checkerboard(64, 64));
        doc.RebuildSnapshot();
        redact = doc.AddObject(std::make_unique<CDrawRedact>(kArea));
        redact->m_sizeIndex = 0; // the smallest blocks leak the most
    }
    ~RedactionOutput() override { TheObjectDefaults() = ObjectDefaults(); }

    TestCapture tc;
    RecordingHost host;
    CVellDoc doc{tc.settings, host};
    CDrawObj* redact = nullptr;
};

} // namespace

TEST_F(RedactionOutput, SavedPictures)
{
    QTemporaryDir dir;
    FakeHost outputHost;
    DocumentSaver saver(tc.settings, doc, outputHost);
    const struct
    {
        const char* name;
        bool alpha;
        int tolerance;
    } cases[] = {
        {"a.png", true, 0}, {"o.png", false, 0}, {"a.bmp", false, 0},
        {"a.tif", true, 0}, {"a.jpg", false, 4},
    };
    tc.settings.AutoFlags = 75; // JPEG quality
    for (const auto& c : cases) {
        doc.setSaveAlpha(c.alpha);
        const QString path = dir.filePath(QLatin1String(c.name));
        ASSERT_TRUE(saver.OnSaveDocument(path)) << c.name;
        EXPECT_EQ(RedactionFault(QImage(path), kArea, c.tolerance), "") << c.name;
    }
}

TEST_F(RedactionOutput, ClipboardPictures)
{
    QClipboard* clipboard = QApplication::clipboard();
    for (const DWORD flags : {DWORD(0), DWORD(FlagCopyWithAlpha)}) {
        tc.settings.Flags = flags;
        CopyImage(doc, tc.settings, *clipboard);
        const QMimeData* data = clipboard->mimeData();
        ASSERT_TRUE(data);
        for (const char* format : {"image/png", "image/bmp"})
            EXPECT_EQ(RedactionFault(QImage::fromData(data->data(QLatin1String(format))), kArea, 0),
                      "")
                << format;
    }
    // The picture beside copied objects: the redaction alone, at its own size.
    const std::unique_ptr<QMimeData> objects = MakeObjectMimeData({redact});
    ASSERT_TRUE(objects);
    const QImage selection = QImage::fromData(objects->data(QStringLiteral("PNG")), "PNG");
    ASSERT_EQ(selection.size(), QSize(kArea.width(), kArea.height()));
    QImage placed(64, 64, QImage::Format_ARGB32);
    placed.fill(0);
    QPainter(&placed).drawImage(kArea.left, kArea.top, selection);
    EXPECT_EQ(RedactionFault(placed, kArea, 0), "");
}
