/*
 * Lets the user add, edit, delete and reorder the custom tools. Each handler changes
 * m_settings.tools at once and then calls Refill, which rebuilds the list widget from that array,
 * so a row number is also an index into the array. The tool form is reached through m_editor,
 * whose empty result means that nothing changes. No step here takes back earlier changes when the
 * dialog closes.
 */
#include "output/ui/CustomToolsDlg.h"

#include "output/CustomTools.h"
#include "output/OutputHost.h"
#include "output/ui/ExternalToolDlg.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

namespace {

// Rows 24 pixels high, the title 8 pixels in, on one line, cut with an ellipsis.
class ToolItemDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // Only the width comes from the base class; the fixed height is what lets the list be told
        // that its items are uniform.
        return {QStyledItemDelegate::sizeHint(option, index).width(), 24};
    }
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override
    {
        const bool selected = option.state & QStyle::State_Selected;
        const QPalette& p = option.palette;
        // The view uses one painter for many rows, so the pen set here must not leak into the next
        // one.
        painter->save();
        // The base paint is not called, so the background has to be filled here, before the text,
        // for selected and plain rows alike.
        painter->fillRect(option.rect, selected ? p.highlight() : p.base());
        painter->setPen(selected ? p.highlightedText().color() : p.text().color());
        // A row 200 pixels wide leaves 190 for the title, and the same width decides where the
        // ellipsis falls.
        const QRect text = option.rect.adjusted(8, 0, -2, 0);
        const QString title =
            option.fontMetrics.elidedText(index.data().toString(), Qt::ElideRight, text.width());
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine, title);
        painter->restore();
    }
};

} // namespace

// Blocks until the form is closed. The caller's tool is const and stays as it was; the edited one
// is returned only on acceptance.
std::optional<CUSTOMTOOL_DATA> CCustomToolsDlg::RunToolDialog(QWidget* parent,
                                                              const CUSTOMTOOL_DATA& tool)
{
    CExternalToolDlg dialog(parent, tool);
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.tool();
}

CCustomToolsDlg::CCustomToolsDlg(QWidget* parent, AppSettings& settings, OutputHost& host,
                                 ToolEditor editor)
    : QDialog(parent), m_settings(settings), m_host(host), m_editor(std::move(editor))
{
    setWindowTitle(tr("Custom Tools"));
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("1283"));
    m_list->setItemDelegate(new ToolItemDelegate(m_list));
    m_list->setUniformItemSizes(true);
    auto button = [this](const QString& text, const char* id) {
        auto* b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(id));
        return b;
    };
    QPushButton* add = button(tr("&New..."), "1278");
    m_edit = button(tr("&Edit..."), "1279");
    m_delete = button(tr("&Delete"), "1280");
    m_up = button(tr("Move &Up"), "1281");
    m_down = button(tr("Move Do&wn"), "1282");
    auto* close = new QDialogButtonBox(QDialogButtonBox::Close, this);

    auto* side = new QVBoxLayout;
    for (QPushButton* b : {add, m_edit, m_delete, m_up, m_down})
        side->addWidget(b);
    side->addStretch(1);
    auto* row = new QHBoxLayout;
    row->addWidget(m_list, 1);
    row->addLayout(side);
    auto* main = new QVBoxLayout(this);
    main->addLayout(row);
    main->addWidget(close);
    resize(420, 300);

    connect(add, &QPushButton::clicked, this, &CCustomToolsDlg::OnNew);
    connect(m_edit, &QPushButton::clicked, this, &CCustomToolsDlg::OnEdit);
    connect(m_delete, &QPushButton::clicked, this, &CCustomToolsDlg::OnDelete);
    connect(m_up, &QPushButton::clicked, this, [this] { OnMove(-1); });
    connect(m_down, &QPushButton::clicked, this, [this] { OnMove(1); });
    connect(m_list, &QListWidget::itemDoubleClicked, this, &CCustomToolsDlg::OnEdit);
    connect(m_list, &QListWidget::currentRowChanged, this, &CCustomToolsDlg::UpdateButtons);
    // Close has the reject role in Qt, so the button box reports it as rejected(); joined to
    // accept, it ends the dialog with Accepted.
    connect(close, &QDialogButtonBox::rejected, this, &CCustomToolsDlg::accept);
    // Comes last because UpdateButtons touches the four buttons created above. With no tools, -1
    // selects nothing and only New and Close stay enabled.
    Refill(m_settings.tools.isEmpty() ? -1 : 0);
}

void CCustomToolsDlg::Refill(int select)
{
    m_list->clear();
    for (const CUSTOMTOOL_DATA& tool : m_settings.tools)
        m_list->addItem(tool.title);
    m_list->setCurrentRow(select);
    // Called directly because currentRowChanged is silent when the row stays the same, as when -1
    // is set on a list just cleared.
    UpdateButtons();
}

void CCustomToolsDlg::UpdateButtons()
{
    const int row = m_list->currentRow();
    const bool selected = row >= 0 && row < m_settings.tools.size();
    m_edit->setEnabled(selected);
    m_delete->setEnabled(selected);
    m_up->setEnabled(selected && row > 0);
    // With three tools, row 2 is the last: 2 + 1 < 3 is false, so it cannot move down.
    m_down->setEnabled(selected && row + 1 < m_settings.tools.size());
}

void CCustomToolsDlg::OnNew()
{
    // Checked before the editor opens, so the user does not fill in a form whose result could not
    // be added.
    if (m_settings.tools.size() >= kMaxCustomTools) {
        m_host.ShowMessage(QStringLiteral("There is a limit of maximum 10 custom tools.\n"
                                          "Click the Edit button to change an existing tool."),
                           MessageIcon::None);
        return;
    }
    const std::optional<CUSTOMTOOL_DATA> tool = m_editor(this, NewToolDefaults(m_settings));
    if (!tool)
        return;
    m_settings.tools.append(*tool);
    Refill(int(m_settings.tools.size()) - 1);
}

void CCustomToolsDlg::OnEdit()
{
    const int row = m_list->currentRow();
    // The row is -1 when nothing is selected, which must not reach the array.
    if (row < 0 || row >= m_settings.tools.size())
        return;
    const std::optional<CUSTOMTOOL_DATA> tool = m_editor(this, m_settings.tools[row]);
    if (!tool)
        return;
    m_settings.tools[row] = *tool;
    Refill(row);
}

void CCustomToolsDlg::OnDelete()
{
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_settings.tools.size())
        return;
    m_settings.tools.removeAt(row);
    // The tool that moves up into the gap is selected. Deleting row 2 of three selects row 1, the
    // new last one; deleting the only tool gives min(0, -1) = -1, no selection.
    Refill(std::min(row, int(m_settings.tools.size()) - 1));
}

void CCustomToolsDlg::OnMove(int step)
{
    const int row = m_list->currentRow();
    const int to = row + step;
    // Both ends of the swap must exist: moving row 0 by -1 gives -1, and nothing happens.
    if (row < 0 || row >= m_settings.tools.size() || to < 0 || to >= m_settings.tools.size())
        return;
    m_settings.tools.swapItemsAt(row, to);
    // The selection follows the moved tool, so repeated clicks carry the same one further.
    Refill(to);
}
