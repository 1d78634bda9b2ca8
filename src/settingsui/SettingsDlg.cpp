/*
 * Runs the settings dialog: a tree selects one of the stacked pages, and all pages edit the same
 * settings record. A page's changed signal enables the Apply button. OK and Apply share
 * ApplyAllPages, which validates every page, lets each write its part, then stores the page shown.
 * The surrounding program is reached through optional hooks, each tested before it is called.
 */
#include "settingsui/SettingsDlg.h"

#include "settingsui/PageCapture.h"
#include "settingsui/PageColorize.h"
#include "settingsui/PageEffects.h"
#include "settingsui/PageGeneral.h"
#include "settingsui/PageHotkeys.h"
#include "settingsui/PageOutline.h"
#include "settingsui/PageReflection.h"
#include "settingsui/PageSaving.h"
#include "settingsui/PageShadow.h"
#include "settingsui/PageWatermark.h"

#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order in which OK and Apply write the pages.
constexpr std::array<int, CSettingsDlg::PageCount> kApplyOrder = {
    CSettingsDlg::PageGeneral,   CSettingsDlg::PageCapture,    CSettingsDlg::PageEffects,
    CSettingsDlg::PageShadow,    CSettingsDlg::PageReflection, CSettingsDlg::PageOutline,
    CSettingsDlg::PageWatermark, CSettingsDlg::PageColorize,   CSettingsDlg::PageSaving,
    CSettingsDlg::PageHotkeys,
};

// AddPage adds this and 4 more to the text height, so a text 16 pixels high gets a row of 26.
constexpr int kExtraRowHeight = 6;

} // namespace

CSettingsDlg::CSettingsDlg(AppSettings& settings, SettingsDlgHooks hooks, QWidget* parent)
    : QDialog(parent), m_settings(settings), m_hooks(std::move(hooks))
{
    setWindowTitle(tr("Settings"));
    setSizeGripEnabled(true);

    m_tree = new QTreeWidget(this);
    m_tree->setObjectName(QString::number(IdTree));
    m_tree->setHeaderHidden(true);
    m_tree->setUniformRowHeights(true);
    m_stack = new QStackedWidget(this);
    m_stack->setObjectName(QStringLiteral("1062"));

    AddPage(PageGeneral, new CPageGeneral(settings, m_stack), tr("General"), nullptr);
    AddPage(PageCapture, new CPageCapture(settings, m_stack), tr("Capture"), nullptr);
    AddPage(PageEffects, new CPageEffects(settings, m_stack), tr("Effects"), nullptr);
    // The five effect pages hang below this item, so PageEffects has to be added before them.
    QTreeWidgetItem* effects = m_items[PageEffects];
    AddPage(PageShadow, new CPageShadow(settings, m_stack), tr("Shadow"), effects);
    AddPage(PageReflection, new CPageReflection(settings, m_stack), tr("Reflection"), effects);
    AddPage(PageOutline, new CPageOutline(settings, m_stack), tr("Outline"), effects);
    AddPage(PageWatermark, new CPageWatermark(settings, m_stack), tr("Watermark"), effects);
    AddPage(PageColorize, new CPageColorize(settings, m_stack), tr("Colorize"), effects);
    AddPage(PageSaving, new CPageSaving(settings, m_stack), tr("Saving"), nullptr);
    AddPage(PageHotkeys, new CPageHotkeys(settings, m_stack), tr("Hotkeys"), nullptr);
    effects->setExpanded(true);
    // The cast relies on this slot having been filled with a CPageSaving above. The hook is tested
    // when the handler runs, since it may be empty.
    static_cast<CPageSaving*>(m_pages[PageSaving])->SetSaveAlphaHandler([this](bool alpha) {
        if (m_hooks.saveAlphaChanged)
            m_hooks.saveAlphaChanged(alpha);
    });

    // Measured once all items exist. With a widest label of 90, an indentation of 20, a frame of 1
    // and a scroll bar of 16, the width is 90 + 40 + 2 + 16 + 8 = 156.
    int widest = 0;
    for (const QTreeWidgetItem* item : m_items)
        widest = std::max(widest, m_tree->fontMetrics().horizontalAdvance(item->text(0)));
    // Room for two levels of indentation and the scroll bar, so no label is cut off.
    m_tree->setFixedWidth(widest + m_tree->indentation() * 2 + m_tree->frameWidth() * 2 +
                          m_tree->style()->pixelMetric(QStyle::PM_ScrollBarExtent) + 8);

    auto* buttons = new QDialogButtonBox(
        QDialogButtonBox::Ok | QDialogButtonBox::Cancel | QDialogButtonBox::Apply, this);
    // The changed handlers connected in AddPage dereference m_apply, so no page may report an edit
    // before this assignment.
    m_apply = buttons->button(QDialogButtonBox::Apply);
    m_apply->setObjectName(QString::number(IdApply));
    connect(buttons, &QDialogButtonBox::accepted, this, &CSettingsDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CSettingsDlg::reject);
    connect(m_apply, &QPushButton::clicked, this, &CSettingsDlg::OnApply);

    auto* top = new QHBoxLayout;
    top->addWidget(m_tree);
    top->addWidget(m_stack, 1);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top, 1);
    layout->addWidget(buttons);

    // Each item carries its page index as user data. The item is null when the tree has no current
    // one, and the stack then keeps its page.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
        if (item)
            m_stack->setCurrentWidget(m_pages.at(size_t(item->data(0, Qt::UserRole).toInt())));
    });
    // A stored index outside the pages falls back to General, because at() in SelectPage would
    // throw. The selection comes after the connection above so that the stack follows it.
    const int stored = settings.SettPage;
    SelectPage(stored >= 0 && stored < PageCount ? stored : PageGeneral);
    m_apply->setEnabled(false);
}

void CSettingsDlg::AddPage(int index, CSettingsPage* page, const QString& title,
                           QTreeWidgetItem* parent)
{
    m_pages[size_t(index)] = page;
    m_stack->addWidget(page);
    auto* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(m_tree);
    item->setText(0, title);
    item->setData(0, Qt::UserRole, index);
    const QSize hint = m_tree->fontMetrics().size(0, title);
    item->setSizeHint(0, QSize(hint.width(), hint.height() + kExtraRowHeight + 4));
    m_items[size_t(index)] = item;
    connect(page, &CSettingsPage::changed, this, [this] { m_apply->setEnabled(true); });
}

int CSettingsDlg::currentPage() const
{
    const QTreeWidgetItem* item = m_tree->currentItem();
    return item ? item->data(0, Qt::UserRole).toInt() : PageGeneral;
}

// Only the tree is changed here; its currentItemChanged handler brings up the page. An index out
// of range makes at() throw.
void CSettingsDlg::SelectPage(int index)
{
    m_tree->setCurrentItem(m_items.at(size_t(index)));
}

bool CSettingsDlg::ApplyAllPages()
{
    // All pages are checked before the first one writes, so a refusal by a late page leaves the
    // whole record unchanged. The refusing page is selected first, so the user sees it along with
    // the message.
    for (int index : kApplyOrder) {
        QString message;
        if (!m_pages[size_t(index)]->Validate(&message)) {
            SelectPage(index);
            if (m_hooks.warn)
                m_hooks.warn(this, message);
            else
                QMessageBox::warning(this, QStringLiteral("Vellumo"), message);
            return false;
        }
    }
    // The pages share the record, so they write in turn. CPageWatermark::Apply replaces the whole
    // effect settings from a copy taken at its turn, which preserves what earlier pages stored
    // there.
    for (int index : kApplyOrder)
        m_pages[size_t(index)]->Apply();
    m_settings.SettPage = currentPage();
    if (m_hooks.updateCommands)
        m_hooks.updateCommands();
    return true;
}

void CSettingsDlg::accept()
{
    // A refused page keeps the dialog open. The applied hook is not called on this path; the
    // caller sees the Accepted result instead.
    if (ApplyAllPages())
        QDialog::accept();
}

void CSettingsDlg::OnApply()
{
    if (!ApplyAllPages())
        return;
    // Reached only after every page has written, so a refusal leaves the button enabled for
    // another try.
    m_apply->setEnabled(false);
    if (m_hooks.applied)
        m_hooks.applied();
    // Runs after the applied hook, so the hotkeys page reloads once the program has taken the new
    // settings.
    static_cast<CPageHotkeys*>(m_pages[PageHotkeys])->ReloadWarningBox();
}
