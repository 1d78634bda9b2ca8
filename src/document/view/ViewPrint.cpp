/*
 * Places the document's final image on a single page and offers this as four commands. Print and
 * Preview both end in PrintPage, which renders the image, gets its rectangle from PrintPlacement
 * and draws it there. Both of them and Setup work on the printer that printer() creates on first
 * use, so they share one set of choices.
 */
#include "document/view/ViewPrint.h"

#include "command/CommandIds.h"
#include "document/VellDoc.h"

#include <QGuiApplication>
#include <QMessageBox>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrintPreviewDialog>
#include <QPrinter>
#include <QScreen>

namespace {

constexpr int kDefaultScreenDpi = 96;

// Never returns zero or less: with no primary screen, or one that reports no resolution, it gives
// 96. PrintPlacement divides by this value and gives an empty rectangle when it is not positive.
int ScreenDpiX()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    const int dpi = screen ? qRound(screen->logicalDotsPerInchX()) : 0;
    return dpi > 0 ? dpi : kDefaultScreenDpi;
}

} // namespace

QRect PrintPlacement(QSize image, int printerDpi, int screenDpi, const QRect& printable)
{
    if (image.isEmpty() || printerDpi <= 0 || screenDpi <= 0 || printable.isEmpty())
        return {};
    // 64 bits: a large picture at a high printer resolution overflows int before dividing.
    std::int64_t w = std::int64_t(image.width()) * printerDpi / screenDpi;
    std::int64_t h = std::int64_t(image.height()) * printerDpi / screenDpi;
    const std::int64_t pw = printable.width(), ph = printable.height();
    // The height is scaled first because it needs the old width. For example, 1920x1080 at 600
    // printer and 96 screen dpi becomes 12000x6750; in a printable width of 4800 the height turns
    // into 6750 * 4800 / 12000 = 2700, then the width into 4800.
    if (w > pw) {
        h = h * pw / w;
        w = pw;
    }
    // Runs on the result of the width step. It can only make the width smaller, so the picture
    // still fits across afterwards.
    if (h > ph) {
        w = ph * w / h;
        h = ph;
    }
    return QRect(int((pw - w) / 2) + printable.left(), printable.top(), int(w), int(h));
}

CViewPrint::CViewPrint(CVellDoc& doc, QWidget* dialogParent) : m_doc(doc), m_parent(dialogParent) {}

CViewPrint::~CViewPrint() = default;

QPrinter& CViewPrint::printer()
{
    if (!m_printer) {
        m_printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
        // Page coordinates from the paper's corner, so the printable rectangle keeps its
        // margins.
        m_printer->setFullPage(true);
    }
    return *m_printer;
}

void CViewPrint::RegisterCommands(CommandTarget& target)
{
    // Evaluated at each state query, so the commands follow the document without being registered
    // again. The lambdas hold this, so the object must live as long as target can call them.
    const auto hasPicture = [this](int) { return CommandState{m_doc.HasPicture(), false}; };
    target.On(
        {cmd::Print, "&Print...", "Ctrl+P"}, [this](int) { Print(true); }, hasPicture);
    target.On(
        {cmd::PrintDirect, "Print &Direct"}, [this](int) { Print(false); }, hasPicture);
    target.On(
        {cmd::PrintPreview, "Print Pre&view"}, [this](int) { Preview(); }, hasPicture);
    target.On(
        {cmd::PrintSetup, "P&rint Setup..."}, [this](int) { Setup(); }, hasPicture);
}

// Takes resolution and page layout from the printer it is given, not from m_printer, because the
// preview hands in the printer it paints on.
bool CViewPrint::PrintPage(QPrinter& printer) const
{
    const Bitmap32 image = m_doc.RenderFinalImage(false);
    if (image.IsEmpty())
        return false;
    const int dpi = printer.resolution();
    const QRect printable = printer.pageLayout().paintRectPixels(dpi);
    const QRect target =
        PrintPlacement(QSize(image.width(), image.height()), dpi, ScreenDpiX(), printable);
    // Also catches a very flat or narrow picture whose shorter side was rounded down to zero when
    // it was shrunk.
    if (target.isEmpty())
        return false;
    QPainter painter;
    if (!painter.begin(&printer))
        return false;
    // Full-page mode puts the origin on the paper's corner, as the placement expects.
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image.handle());
    return painter.end();
}

void CViewPrint::Print(bool withDialog)
{
    if (!m_doc.HasPicture())
        return;
    // This call also creates the printer if there is none yet; the direct uses of m_printer below
    // depend on it. The range is fixed to page 1 because there is only one page.
    printer().setFromTo(1, 1);
    if (withDialog) {
        QPrintDialog dialog(m_printer.get(), m_parent);
        dialog.setMinMax(1, 1);
        if (dialog.exec() != QDialog::Accepted)
            return;
    }
    if (!PrintPage(*m_printer))
        ReportFailure();
}

void CViewPrint::Preview()
{
    if (!m_doc.HasPicture())
        return;
    QPrintPreviewDialog dialog(&printer(), m_parent);
    // The preview may ask for its page repeatedly, for instance after a change of layout, and the
    // image is rendered anew each time. With the dialog as context the connection ends with it.
    QObject::connect(&dialog, &QPrintPreviewDialog::paintRequested, &dialog,
                     [this](QPrinter* printer) { PrintPage(*printer); });
    dialog.exec();
}

void CViewPrint::Setup()
{
    QPageSetupDialog dialog(&printer(), m_parent);
    dialog.exec();
}

void CViewPrint::ReportFailure() const
{
    QMessageBox::warning(m_parent, QStringLiteral("Vellumo"),
                         QObject::tr("The picture could not be printed. Check the printer and "
                                     "try again."));
}
