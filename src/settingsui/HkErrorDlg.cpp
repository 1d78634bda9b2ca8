/*
 * Builds the warning shown when global hot keys could not be registered. The constructor walks
 * kHotKeyFields, adds a row for each word that carries HotKeyFailed and takes its texts from
 * HotKeyDescription and HotKeyText. The rows are a snapshot from construction, while the check box
 * writes to the shared settings on each toggle, so closing the dialog does not undo it. The
 * hot-key column gets its width later, in showEvent.
 */
#include "settingsui/HkErrorDlg.h"

#include "settingsui/HotKeyFields.h"
#include "settingsui/HotKeyText.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStyle>
#include <QTreeWidget>

namespace {
constexpr int kDescriptionWidth = 140;
}

// The texts follow the order of kHotKeyFields, so a new or moved field needs the same change here.
// An index outside 0 to 5 gives a null string.
QString HotKeyDescription(int index)
{
    static const char* const kTexts[] = {
        "New snapshot (current mode)", "Full screen", "Application", "Window", "Object", "Region",
    };
    if (index < 0 || index >= int(std::size(kTexts)))
        return {};
    return QString::fromUtf8(kTexts[index]);
}

CHkErrorDlg::CHkErrorDlg(AppSettings& settings, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_list(new QTreeWidget(this)),
      m_dontShow(new QCheckBox(tr("&Do not show this message again"), this))
{
    setWindowTitle(tr("Hot keys"));

    auto* icon = new QLabel(this);
    icon->setObjectName(QString::number(IdIcon));
    const int iconSize = style()->pixelMetric(QStyle::PM_MessageBoxIconSize, nullptr, this);
    icon->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxWarning).pixmap(iconSize));

    auto* text = new QLabel(tr("Registering the following global hot keys failed. Another "
                               "program may already use them."),
                            this);
    text->setObjectName(QString::number(IdText));
    text->setWordWrap(true);

    m_list->setObjectName(QString::number(IdList));
    m_list->setRootIsDecorated(false);
    m_list->setUniformRowHeights(true);
    m_list->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_list->setHeaderLabels({tr("Description"), tr("Hotkey")});
    // With stretching on, the header would override the width that FitHotKeyColumn sets.
    m_list->header()->setStretchLastSection(false);
    m_list->setColumnWidth(0, kDescriptionWidth);

    for (std::size_t i = 0; i < kHotKeyFields.size(); ++i) {
        const DWORD word = m_settings.*kHotKeyFields[i];
        if (!(word & HotKeyFailed))
            continue;
        auto* row = new QTreeWidgetItem(m_list);
        row->setText(0, HotKeyDescription(int(i)));
        // The low byte is the key and the next byte the modifiers: low bits 0x0241 give key 0x41
        // with modifier 0x2, shown as "Ctrl + A".
        row->setText(1, HotKeyText(int(word & 0xFF), int((word >> 8) & 0xFF)));
    }

    m_dontShow->setObjectName(QString::number(IdDontShow));
    // Set before the connection is made, so showing the stored state does not write to Flags.
    m_dontShow->setChecked(m_settings.Flags & FlagNoHotKeyWarning);
    connect(m_dontShow, &QCheckBox::toggled, this, [this](bool on) {
        if (on)
            m_settings.Flags |= FlagNoHotKeyWarning;
        else
            m_settings.Flags &= ~DWORD(FlagNoHotKeyWarning);
    });

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

    auto* layout = new QGridLayout(this);
    layout->addWidget(icon, 0, 0, Qt::AlignTop);
    layout->addWidget(text, 0, 1);
    layout->addWidget(m_list, 1, 0, 1, 2);
    layout->addWidget(m_dontShow, 2, 0, 1, 2);
    layout->addWidget(buttons, 3, 0, 1, 2);
    resize(420, 260);
}

// The viewport has its laid-out width only when the dialog is shown, too late for the constructor.
void CHkErrorDlg::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FitHotKeyColumn();
}

// Gives the second column what the description leaves: a 400-pixel viewport gives 260. Below 140
// the result is held at 0.
void CHkErrorDlg::FitHotKeyColumn()
{
    m_list->setColumnWidth(1, std::max(0, m_list->viewport()->width() - kDescriptionWidth));
}
