/*
 * Fills the panels that accompany a selection: one magnifies the frozen picture around the
 * pointer, the other describes the hovered object. SelectionWindow creates the panel for its mode
 * and calls Update after each refresh of the selection, so both panels remember what they last
 * showed and skip work when it has not changed. The base class gives them their tooltip look and
 * lets pointer events through.
 */
#include "capture/ui/SelectionHelpers.h"

#include "capture/RegionSelection.h"
#include "platform/WindowSystem.h"

#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

namespace {

// Longest text, in QString units, that is taken from a live window for one label.
constexpr int kMaxShownText = 255;

} // namespace

CHelperDlgBase::CHelperDlgBase(QWidget* parent) : QFrame(parent)
{
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(1);
    // Without this a child widget does not paint its Window colour, and the tooltip background set
    // below would not show.
    setAutoFillBackground(true);
    QPalette colours = palette();
    colours.setColor(QPalette::Window, colours.color(QPalette::ToolTipBase));
    colours.setColor(QPalette::WindowText, colours.color(QPalette::ToolTipText));
    setPalette(colours);
    // The pointer belongs to the selection, even when it passes over the panel.
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

CRegionHelper::CRegionHelper(const QImage& frozen, QWidget* parent)
    : CHelperDlgBase(parent), m_frozen(frozen),
      m_instruction(new QLabel(
          tr("Select an area with the mouse or the arrow keys.\nEnter captures, Esc cancels, "
             "F1 hides this panel."),
          this)),
      m_magnifier(new QLabel(this)), m_position(new QLabel(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_instruction);
    m_magnifier->setFixedSize(kMagnifierSide, kMagnifierSide);
    layout->addWidget(m_magnifier, 0, Qt::AlignRight);
    layout->addWidget(m_position);
    // The selection window places the panel by its geometry, so it needs a real size before it is
    // first shown.
    adjustSize();
}

void CRegionHelper::Update(const RegionSelection& selection)
{
    // Set ahead of the early return, since the text can change while the pointer stays, for
    // instance when the selection is resized by a command.
    m_position->setText(selection.PositionText());
    // The picture is frozen, so the same point gives the same magnifier image. The initial (-1,
    // -1) lets a first point of (0, 0) through.
    if (selection.lastPoint() == m_shownPoint)
        return;
    m_shownPoint = selection.lastPoint();
    m_magnified = Magnify(m_frozen, m_shownPoint);
    QPixmap pixmap = QPixmap::fromImage(m_magnified);
    // One screen pixel per picture pixel, whatever the scale factor.
    pixmap.setDevicePixelRatio(devicePixelRatioF());
    m_magnifier->setPixmap(pixmap);
}

QStringList CRegionHelper::Texts() const
{
    return {m_instruction->text(), m_position->text()};
}

CObjectHelper::CObjectHelper(WindowSystem& ws, QWidget* parent)
    : CHelperDlgBase(parent), m_ws(ws), m_title(new QLabel(this)), m_class(new QLabel(this)),
      m_program(new QLabel(this))
{
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    auto* instruction =
        new QLabel(tr("Move the pointer to change the selection.\nCtrl+click selects several "
                      "objects; right-click for options."),
                   this);
    layout->addWidget(instruction, 0, 0, 1, 2);
    auto* line = new QFrame(this);
    line->setFrameShape(QFrame::HLine);
    line->setFixedHeight(1);
    layout->addWidget(line, 1, 0, 1, 2);
    const QString labels[] = {tr("Title:"), tr("Class:"), tr("Process:")};
    QLabel* values[] = {m_title, m_class, m_program};
    for (int row = 0; row < 3; ++row) {
        layout->addWidget(new QLabel(labels[row], this), row + 2, 0);
        values[row]->setMinimumWidth(260);
        // Titles are other programs' text: with the label's automatic detection, one such as
        // <b>x</b> would be shown as formatting instead of literally.
        values[row]->setTextFormat(Qt::PlainText);
        layout->addWidget(values[row], row + 2, 1);
    }
    adjustSize();
}

void CObjectHelper::Update(const RegionSelection& selection)
{
    const int record = selection.hoveredRecord();
    const WindowId window = selection.hoveredWindow();
    // A hovered record is identified by its index alone; without one, at -1, the window must match
    // too. The initial -2 makes the first call fill the labels even when nothing is hovered.
    if (record == m_shownRecord && (record >= 0 || window == m_shownWindow))
        return;
    m_shownRecord = record;
    m_shownWindow = window;
    // An index past the end of the list falls through to the live window: with three records, 2 is
    // read from the list and 3 is not.
    if (record >= 0 && std::size_t(record) < selection.records().size()) {
        const PopupRecord& r = selection.records()[std::size_t(record)];
        m_title->setText(r.title);
        m_class->setText(r.className);
        m_program->setText(r.program);
        return;
    }
    // Read now: the window may have changed its title since the selection started.
    const bool any = window != NoWindow;
    // With no window the labels are emptied, so the previous object's texts do not linger.
    m_title->setText(any ? m_ws.title(window).left(kMaxShownText) : QString());
    m_class->setText(any ? m_ws.windowClass(window).left(kMaxShownText) : QString());
    m_program->setText(any ? m_ws.programName(window).left(kMaxShownText) : QString());
}

QStringList CObjectHelper::Texts() const
{
    return {m_title->text(), m_class->text(), m_program->text()};
}
