/*
 * Lays out the saving strip and passes its clicks to the host as commands. The pane keeps no copy
 * of the auto-save and auto-copy settings: Refresh reads checks and enabled states from the host,
 * at construction and after each click on a switch. The triangle button and a right click on the
 * pane open the same menu object.
 */
#include "frame/panes/PaneSaving.h"

#include "command/CommandIds.h"
#include "frame/panes/PaneCommon.h"
#include "frame/panes/PaneHost.h"

#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPainter>
#include <QStyle>
#include <QToolButton>

namespace {

QToolButton* CommandButton(QWidget* parent, const QString& text, const QIcon& icon)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setIcon(icon);
    button->setIconSize(QSize(24, 24));
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return button;
}

QToolButton* Switch(QWidget* parent, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setCheckable(true);
    return button;
}

// The file menu's button: the pane's background with a small grey triangle at its right.
class TriangleButton : public QToolButton
{
public:
    using QToolButton::QToolButton;

protected:
    // The base class is not called, so neither frame nor hover effect is drawn. At the hinted 16 x
    // 24 size, right is 16 and top is 5, which puts the corners at (6, 11), (14, 11) and (10, 15).
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        const QRect r = rect();
        // Not r.right(), which in Qt is one less than left plus width.
        const int right = r.left() + r.width();
        const int top = r.top() + (r.height() - 14) / 2;
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(palette().color(QPalette::Disabled, QPalette::WindowText));
        painter.drawPolygon(
            QPolygon({{right - 10, top + 6}, {right - 2, top + 6}, {right - 6, top + 10}}));
    }
    QSize sizeHint() const override { return {16, 24}; }
};

} // namespace

CPaneSaving::CPaneSaving(PaneHost& host, QWidget* parent)
    : QWidget(parent), m_host(host),
      m_save(CommandButton(this, tr("Save"), style()->standardIcon(QStyle::SP_DialogSaveButton))),
      m_copy(CommandButton(this, tr("Copy"),
                           style()->standardIcon(QStyle::SP_FileDialogContentsView))),
      m_autoSave(
          Switch(this, tr("Auto-Save"), tr("Save every new snapshot under a generated name"))),
      m_autoCopy(Switch(this, tr("Auto-Copy"), tr("Copy every new snapshot to the clipboard"))),
      m_size(new QLabel(this)), m_fileButton(new TriangleButton(this)),
      m_fileMenu(CreateFileMenu(host, this))
{
    setObjectName(QStringLiteral("savingPane"));
    m_size->setObjectName(QStringLiteral("sizeLabel"));
    m_size->setAlignment(Qt::AlignCenter);
    m_fileButton->setToolTip(tr("File"));
    m_save->setToolTip(tr("Save the snapshot as a file"));
    m_copy->setToolTip(tr("Copy the snapshot to the clipboard"));
    // The button runs SaveAs, whereas a double click on the pane and the first item of the file
    // menu run Save.
    connect(m_save, &QToolButton::clicked, this, [this] { m_host.ExecuteCommand(cmd::SaveAs); });
    connect(m_copy, &QToolButton::clicked, this, [this] { m_host.ExecuteCommand(cmd::CopyImage); });
    // The click has already flipped the checkable button. Refresh then sets it to the state the
    // host reports, so a command that changed nothing does not leave the switch wrong.
    connect(m_autoSave, &QToolButton::clicked, this, [this] {
        m_host.ExecuteCommand(cmd::AutoSave);
        Refresh();
    });
    connect(m_autoCopy, &QToolButton::clicked, this, [this] {
        m_host.ExecuteCommand(cmd::AutoCopy);
        Refresh();
    });
    connect(m_fileButton, &QToolButton::clicked, this, [this] {
        // Right-aligned below the triangle, leaving the triangle itself uncovered.
        const QSize size = m_fileMenu->sizeHint();
        // The menu's right edge goes where the triangle begins: on a 16-pixel button that is x =
        // 6, and a menu 150 wide starts at -144.
        const QPoint corner = m_fileButton->mapToGlobal(QPoint(m_fileButton->width() - 10, 14));
        m_fileMenu->popup(corner - QPoint(size.width(), 0));
    });

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(4);
    layout->addWidget(m_save);
    layout->addWidget(m_copy);
    layout->addSpacing(8);
    layout->addWidget(m_autoSave);
    layout->addWidget(m_autoCopy);
    // Takes the spare width, which keeps the size label and the menu button at the right end.
    layout->addStretch(1);
    layout->addWidget(m_size);
    layout->addWidget(m_fileButton);
    Refresh();
}

void CPaneSaving::SetImageSize(const QString& text)
{
    m_size->setText(text);
}

// setChecked does not emit clicked, so showing a state here never runs the command again.
void CPaneSaving::Refresh()
{
    m_autoSave->setChecked(m_host.CommandStatus(cmd::AutoSave).checked);
    m_autoCopy->setChecked(m_host.CommandStatus(cmd::AutoCopy).checked);
    m_save->setEnabled(m_host.CommandStatus(cmd::SaveAs).enabled);
    m_copy->setEnabled(m_host.CommandStatus(cmd::CopyImage).enabled);
}

void CPaneSaving::mouseDoubleClickEvent(QMouseEvent*)
{
    m_host.ExecuteCommand(cmd::Save);
}

// popup emits aboutToShow, so the items get their enabled states on this path too.
void CPaneSaving::contextMenuEvent(QContextMenuEvent* event)
{
    m_fileMenu->popup(event->globalPos());
}
