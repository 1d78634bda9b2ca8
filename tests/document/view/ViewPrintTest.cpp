#include "document/view/ViewPrint.h"

#include "command/CommandIds.h"
#include "document/DocTestSupport.h"
#include "document/DrawRedact.h"

#include <QDir>
#include <QGuiApplication>
#include <QPrinter>
#include <QProcess>
#include <QScreen>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(PrintPlacement, ScreenSizeShrunkToThePrintableAreaAtItsTop)
{
    const struct
    {
        const char* name;
        QSize image;
        int printerDpi;
        int screenDpi;
        QRect printable;
        QRect expected;
    } cases[] = {
        // 100 x 50 at 600 / 96 is 625 x 312 (truncated), centred in 1000: left 187 + 10.
        {"fits", {100, 50}, 600, 96, {10, 20, 1000, 2000}, {197, 20, 625, 312}},
        {"same resolution", {100, 50}, 96, 96, {0, 0, 300, 300}, {100, 0, 100, 50}},
        // 2000 x 100 at 2x is 4000 x 200; to 1000 wide: 200 * 1000 / 4000 = 50 high.
        {"too wide", {2000, 100}, 192, 96, {5, 7, 1000, 1000}, {5, 7, 1000, 50}},
        // 100 x 3000 at 1x; 3000 > 600, so 600 * 100 / 3000 = 20 wide, centred in 400.
        {"too tall", {100, 3000}, 96, 96, {0, 30, 400, 600}, {190, 30, 20, 600}},
        // Too wide first (4000 x 8000 -> 1000 x 2000), then too tall (-> 500 x 1000).
        {"both", {2000, 4000}, 192, 96, {0, 0, 1000, 1000}, {250, 0, 500, 1000}},
        // Only the horizontal ratio is used, for both directions.
        {"odd", {33, 17}, 300, 72, {0, 0, 5000, 5000}, {2431, 0, 137, 70}},
        // Large pictures at high resolutions do not overflow.
        {"large", {30000, 20000}, 2400, 96, {0, 0, 19842, 28062}, {0, 0, 19842, 13228}},
        {"no picture", {0, 0}, 600, 96, {0, 0, 100, 100}, {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PrintPlacement(c.image, c.printerDpi, c.screenDpi, c.printable), c.expected)
            << c.name;
}

// A checkerboard snapshot with a pixelated area, printed to a PDF file.
class ViewPrintTest : public ::testing::Test
{
protected:
    ViewPrintTest()
    {
        TheObjectDefaults() = ObjectDefaults();
        tc.settings.Flags = 0;
        tc.settings.Effects = 0;
        doc.AttachCapture(tc.capture);
        QPrinter& printer = print.printer();
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        printer.setPageSize(QPageSize(QPageSize::A4));
        printer.setPageMargins(QMarginsF(10, 15, 10, 15), QPageLayout::Millimeter);
    }
    ~ViewPrintTest() override { TheObjectDefaults() = ObjectDefaults(); }

    void Snapshot()
    {
        ASSERT_TRUE(tc.capture.LoadFromImage(Checkerboard(64, 48)));
        doc.RebuildSnapshot();
        auto* redact = doc.AddObject(std::make_unique<CDrawRedact>(kArea));
        redact->m_sizeIndex = 0;
    }

    // Runs a poppler tool on the PDF; its standard output.
    static QByteArray Run(const QString& program, const QStringList& arguments)
    {
        QProcess process;
        process.start(program, arguments);
        if (!process.waitForFinished(30000) || process.exitCode() != 0)
            return {};
        return process.readAllStandardOutput();
    }

    static constexpr Rect kArea{16, 16, 48, 48};
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("page.pdf"));
    TestCapture tc;
    RecordingHost host;
    CVellDoc doc{tc.settings, host};
    CViewPrint print{doc, nullptr};
};

} // namespace

TEST_F(ViewPrintTest, PageHoldsTheFinalImageAtItsSizeAndPlace)
{
    Snapshot();
    ASSERT_TRUE(print.PrintPage(print.printer()));

    // The page's one picture is the final image itself, redaction burnt in.
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("pdfimages")).isEmpty())
        << "pdfimages (poppler-utils) is needed";
    const QString prefix = dir.filePath(QStringLiteral("img"));
    Run(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, prefix});
    const QStringList images =
        QDir(dir.path()).entryList({QStringLiteral("img-*.png")}, QDir::Files, QDir::Name);
    ASSERT_EQ(images.size(), 1) << images.join(' ').toStdString();
    const QImage embedded(dir.filePath(images.front()));
    EXPECT_EQ(embedded.size(), QSize(64, 48));
    // The writer may store it as JPEG: flat blocks aligned with its units stay near flat.
    EXPECT_EQ(RedactionFault(embedded, kArea, 4), "");

    // Rendered at a tenth of the printer's resolution, the picture's ink lies where the
    // placement rule puts it.
    const int dpi = print.printer().resolution();
    const QRect printable = print.printer().pageLayout().paintRectPixels(dpi);
    const int screenDpi = qRound(QGuiApplication::primaryScreen()->logicalDotsPerInchX());
    const QRect placed = PrintPlacement({64, 48}, dpi, screenDpi, printable);
    const int renderDpi = dpi / 10;
    Run(QStringLiteral("pdftoppm"),
        {QStringLiteral("-r"), QString::number(renderDpi), QStringLiteral("-png"),
         QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("page"))});
    const QImage page(dir.filePath(QStringLiteral("page.png")));
    ASSERT_FALSE(page.isNull());
    QRect ink;
    for (int y = 0; y < page.height(); ++y)
        for (int x = 0; x < page.width(); ++x)
            if (qGray(page.pixel(x, y)) < 250)
                ink |= QRect(x, y, 1, 1);
    const QRect expected(placed.x() / 10, placed.y() / 10, placed.width() / 10,
                         placed.height() / 10);
    EXPECT_NEAR(ink.left(), expected.left(), 2);
    EXPECT_NEAR(ink.top(), expected.top(), 2);
    EXPECT_NEAR(ink.width(), expected.width(), 2);
    EXPECT_NEAR(ink.height(), expected.height(), 2);
    // Centred horizontally on the page with equal margins.
    EXPECT_NEAR(ink.left(), page.width() - 1 - ink.right(), 2);
}

TEST_F(ViewPrintTest, NothingIsPrintedWithoutAPicture)
{
    EXPECT_FALSE(print.PrintPage(print.printer()));
    EXPECT_FALSE(QFile::exists(pdf));

    CommandTarget commands;
    print.RegisterCommands(commands);
    for (const int id : {cmd::Print, cmd::PrintDirect, cmd::PrintPreview, cmd::PrintSetup})
        EXPECT_FALSE(commands.State(id).enabled) << id;
    Snapshot();
    for (const int id : {cmd::Print, cmd::PrintDirect, cmd::PrintPreview, cmd::PrintSetup})
        EXPECT_TRUE(commands.State(id).enabled) << id;

    // Print direct uses the printer as set, without a dialog.
    commands.Run(cmd::PrintDirect);
    EXPECT_TRUE(QFile::exists(pdf));
}
