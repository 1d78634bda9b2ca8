/*
 * Checks how a picture travels to the clipboard and back. CopyImage renders the document and puts
 * a mime data object on the clipboard that encodes its formats on request, while CopyAhead can do
 * the work earlier, and PasteImage chooses among the formats it is given. FakeDocument records the
 * alpha argument of its renders, so the tests can tell from that list whether a copy rendered anew
 * or used what was already there. The copies go to the application's one clipboard, whose content
 * carries over from one copy to the next.
 */
#include "output/ClipboardOutput.h"

#include "app/AppSettings.h"
#include "output/DocumentSaver.h"
#include "output/FakeDocument.h"
#include "platform/DeferredMimeData.h"
#include "support/TestUtil.h"

#include <cstring>
#include <future>

#include <QApplication>
#include <QBuffer>
#include <QClipboard>
#include <QMimeData>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// The test picture over a background given as COLORREF.
QImage Over(const QImage& picture, COLORREF background)
{
    QImage out(picture.size(), QImage::Format_ARGB32);
    // COLORREF keeps red in the low byte, so the value has to be taken apart before QColor gets
    // red, green and blue.
    out.fill(QColor(int(background & 0xFF), int((background >> 8) & 0xFF),
                    int((background >> 16) & 0xFF)));
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is returned.
    QPainter(&out).drawImage(0, 0, picture);
    return out;
}

// What the data hands over without waiting, once the bytes are there.
QByteArray Deferred(const DeferredMimeData& data, const char* format)
{
    // Turns the callback into a blocking call: get() waits until the bytes have been handed over,
    // whether that happens inside WhenReady or later. The promise lives until then, so capturing
    // it by reference holds. A format that is not offered must still be answered, with empty
    // bytes, or the wait would not end.
    std::promise<QByteArray> promise;
    data.WhenReady(QString::fromLatin1(format),
                   [&promise](const QByteArray& bytes) { promise.set_value(bytes); });
    return promise.get_future().get();
}

} // namespace

TEST(ClipboardOutput, OffersBitmapAndPngsInOrder)
{
    const COLORREF green = 0x00FF00; // COLORREF 0x00BBGGRR
    const QImage picture = TestPicture();
    const struct
    {
        bool withAlpha;
        QStringList formats;
    } cases[] = {
        {false, {"image/bmp", "image/png"}},
        {true, {"image/bmp", "image/png", "PNG"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.withAlpha);
        const auto data = MakeImageMimeData(FakeDocument(picture).RenderFinalImage(c.withAlpha),
                                            green, c.withAlpha);
        ASSERT_TRUE(data);
        EXPECT_EQ(data->formats(), c.formats);

        // The bitmap is opaque: transparency became the background colour.
        const QImage bmp = QImage::fromData(data->data("image/bmp"), "BMP");
        EXPECT_FALSE(bmp.hasAlphaChannel());
        // The background passed in counts only for a picture with alpha. Without alpha the render
        // has already been laid over white, so green must not appear.
        const QImage opaque = c.withAlpha ? Over(picture, green) : Over(picture, 0xFFFFFF);
        EXPECT_TRUE(ImagesEqual(opaque, bmp.convertToFormat(QImage::Format_ARGB32), 1));

        const QImage png = QImage::fromData(data->data("image/png"), "PNG");
        EXPECT_TRUE(ImagesEqual(c.withAlpha ? picture : opaque,
                                png.convertToFormat(QImage::Format_ARGB32), 1));
        if (c.withAlpha) {
            EXPECT_EQ(data->data("PNG"), data->data("image/png"));
        }
    }
    // An empty bitmap gives no data object at all, so a caller has to check the result.
    EXPECT_FALSE(MakeImageMimeData(Bitmap32(), green, true));
}

// The formats are encoded when asked for, but from the picture rendered at the copy, and
// each only once however often programs ask.
TEST(ClipboardOutput, ServesThePictureOfTheCopyEncodedOnce)
{
    QClipboard* clipboard = QApplication::clipboard();
    AppSettings settings;
    const QImage copied = TestPicture();
    QImage edited(copied.size(), QImage::Format_ARGB32);
    edited.fill(Qt::green);
    for (const bool alpha : {true, false}) {
        SCOPED_TRACE(alpha);
        settings.Flags = alpha ? DWORD(FlagCopyWithAlpha) : 0u;
        FakeDocument document(copied);
        CopyImage(document, settings, *clipboard);
        // Changes the document after the copy. If a format were rendered at the time it is asked
        // for, the green picture would turn up below.
        document.picture = edited;

        const QMimeData* data = clipboard->mimeData();
        ASSERT_TRUE(data);
        // Holding this array keeps its buffer allocated, so a second encoding could not land at
        // the same address and pass the pointer comparison by chance.
        const QByteArray png = data->data("image/png");
        const QImage expected = alpha ? copied : Over(copied, 0xFFFFFF);
        EXPECT_TRUE(ImagesEqual(
            expected, QImage::fromData(png, "PNG").convertToFormat(QImage::Format_ARGB32), 1));
        // The same bytes again, not a second encoding.
        EXPECT_EQ(data->data("image/png").constData(), png.constData());
        const QByteArray bmp = data->data("image/bmp");
        EXPECT_EQ(data->data("image/bmp").constData(), bmp.constData());
        if (alpha) {
            EXPECT_EQ(data->data("PNG").constData(), png.constData());
        }
        EXPECT_TRUE(data->data("text/plain").isEmpty());

        // The window system's way in, without waiting, hands over the very same bytes.
        const auto* deferred = dynamic_cast<const DeferredMimeData*>(data);
        ASSERT_TRUE(deferred);
        for (const char* format : {"image/png", "image/bmp", "text/plain"}) {
            SCOPED_TRACE(format);
            const QByteArray bytes = Deferred(*deferred, format);
            EXPECT_EQ(bytes.constData(), data->data(format).constData());
            EXPECT_EQ(bytes.isEmpty(), std::strcmp(format, "text/plain") == 0);
        }
    }
}

// The auto-copy encodes during its timer what the copy would offer then; the copy takes it
// only while the snapshot, its revision and the copy settings are the same.
TEST(ClipboardOutput, CopyTakesThePictureEncodedAheadOnlyWhileNothingChanged)
{
    QClipboard* clipboard = QApplication::clipboard();
    QImage edited(TestPicture().size(), QImage::Format_ARGB32);
    edited.fill(QColor(10, 200, 30, 90));
    const struct
    {
        const char* name;
        void (*change)(FakeDocument&, AppSettings&, const QImage&);
        // The alpha arguments of the renders up to and including the first copy: the first entry
        // comes from Prepare, a second one from CopyImage when it could not use what was prepared.
        std::vector<bool> renders;
        bool edited;
        bool alpha;
    } cases[] = {
        {"unchanged", [](FakeDocument&, AppSettings&, const QImage&) {}, {true}, false, true},
        {"edited",
         [](FakeDocument& d, AppSettings&, const QImage& e) {
             d.picture = e;
             // The snapshot number stays the same, so the revision alone has to rule out the
             // prepared picture.
             ++d.revision;
         },
         {true, true},
         true,
         true},
        {"new snapshot",
         [](FakeDocument& d, AppSettings&, const QImage& e) {
             d.picture = e;
             // Here the revision stays the same, and the snapshot number has to make the
             // difference.
             ++d.snapshot;
         },
         {true, true},
         true,
         true},
        {"transparency turned off",
         [](FakeDocument&, AppSettings& s, const QImage&) { s.Flags = 0; },
         {true, false},
         false,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AppSettings settings;
        settings.Flags = DWORD(FlagCopyWithAlpha);
        FakeDocument document(TestPicture());
        CopyAhead ahead;
        ahead.Prepare(document, settings);
        c.change(document, settings, edited);
        CopyImage(document, settings, *clipboard, &ahead);
        EXPECT_EQ(document.renders, c.renders);

        const QImage source = c.edited ? edited : TestPicture();
        const QImage expected = c.alpha ? source : Over(source, 0xFFFFFF);
        const QImage png = QImage::fromData(clipboard->mimeData()->data("image/png"), "PNG");
        EXPECT_TRUE(ImagesEqual(expected, png.convertToFormat(QImage::Format_ARGB32), 1));

        // Used up: a second copy renders again.
        document.renders.clear();
        CopyImage(document, settings, *clipboard, &ahead);
        EXPECT_EQ(document.renders.size(), 1u);
    }
}

// Copying with transparency a picture that has none takes the opaque picture as it is: no
// render with alpha, and PNGs without an alpha channel.
TEST(ClipboardOutput, AnOpaquePictureIsCopiedWithoutRenderingAlpha)
{
    AppSettings settings;
    settings.Flags = DWORD(FlagCopyWithAlpha);
    const QImage picture = Over(TestPicture(), 0x00FF00);
    FakeDocument document(picture);
    // The document declares itself opaque, which outweighs the flag when it comes to rendering.
    // The flag still decides the formats, so "PNG" is offered too.
    document.opaque = true;
    CopyImage(document, settings, *QApplication::clipboard());
    EXPECT_EQ(document.renders, std::vector<bool>{false});

    const QMimeData* data = QApplication::clipboard()->mimeData();
    ASSERT_TRUE(data);
    EXPECT_TRUE(data->formats().contains("PNG"));
    const QImage png = QImage::fromData(data->data("image/png"), "PNG");
    EXPECT_FALSE(png.hasAlphaChannel());
    EXPECT_TRUE(ImagesEqual(picture, png.convertToFormat(QImage::Format_ARGB32), 1));
    EXPECT_EQ(data->data("PNG"), data->data("image/png"));
}

TEST(ClipboardOutput, PastePrefersPngAndKeepsTransparency)
{
    const QImage red = TestPicture();
    QImage blue(3, 2, QImage::Format_ARGB32);
    blue.fill(Qt::blue);
    const auto png = [](const QImage& image) {
        QByteArray out;
        QBuffer b(&out);
        b.open(QIODevice::WriteOnly);
        image.save(&b, "PNG");
        return out;
    };

    // The two formats carry different pictures, so the result tells which one was read: "PNG" has
    // to win although image/png was set first.
    QMimeData both;
    both.setData("image/png", png(blue));
    both.setData("PNG", png(red));
    EXPECT_TRUE(CanPasteImage(&both));
    EXPECT_TRUE(ImagesEqual(red, PasteImage(&both).convertToFormat(QImage::Format_ARGB32)));

    QMimeData plain;
    plain.setData("image/png", png(blue));
    EXPECT_TRUE(ImagesEqual(blue, PasteImage(&plain).convertToFormat(QImage::Format_ARGB32)));

    // Data under the preferred name that cannot be decoded must not end the paste; the image set
    // with setImageData is taken instead.
    QMimeData broken;
    broken.setData("PNG", "not a png");
    broken.setImageData(blue);
    EXPECT_TRUE(ImagesEqual(blue, PasteImage(&broken).convertToFormat(QImage::Format_ARGB32)));

    QMimeData text;
    text.setText("hello");
    EXPECT_FALSE(CanPasteImage(&text));
    EXPECT_TRUE(PasteImage(&text).isNull());
    EXPECT_FALSE(CanPasteImage(nullptr));
}

TEST(ClipboardOutput, CopyFollowsTheTransparencyFlag)
{
    QClipboard* clipboard = QApplication::clipboard();
    AppSettings settings;
    FakeDocument document(TestPicture());
    for (const bool alpha : {true, false}) {
        SCOPED_TRACE(alpha);
        document.renders.clear();
        settings.Flags = alpha ? DWORD(FlagCopyWithAlpha) : 0u;
        CopyImage(document, settings, *clipboard);
        // The list must hold exactly one entry, so this checks the alpha argument and also that a
        // copy renders once.
        EXPECT_EQ(document.renders, std::vector<bool>{alpha});
        EXPECT_EQ(clipboard->mimeData()->hasFormat("PNG"), alpha);
        EXPECT_EQ(PasteImage(clipboard->mimeData()).hasAlphaChannel(), alpha);
    }

    // Nothing to copy: the clipboard keeps what it had.
    clipboard->setText("kept");
    CopyImage(FakeDocument(), settings, *clipboard);
    EXPECT_EQ(clipboard->text(), "kept");
}
