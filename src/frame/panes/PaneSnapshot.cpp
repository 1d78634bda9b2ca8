/*
 * Builds the snapshot pane and keeps it in step with the host's settings. Most buttons just run a
 * command, with the number of a mode, tool or arrange item added to the first id of its range.
 * Effects take a longer way: a click only starts a timer, and OnEffectTimer later writes boxes and
 * filter to the settings and asks for a recomposition. The watermark skips the timer and runs its
 * command directly. Refresh goes the other way, from settings and command states to the widgets.
 */
#include "frame/panes/PaneSnapshot.h"

#include "app/AppSettings.h"
#include "command/CommandIds.h"
#include "document/DrawObj.h"
#include "document/view/ColorButton.h"
#include "document/view/ScreenColor.h"
#include "document/view/SizeCombo.h"
#include "frame/panes/PaneCommon.h"
#include "frame/panes/PaneHost.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// The five switches in the order of their bits; the mask the effect timer writes.
constexpr unsigned kEffectMask =
    EffectShadow | EffectReflection | EffectOutline | EffectWatermark | EffectColorize;

// Indexed by capture mode, the same number that picks the icon and is added to
// cmd::ModeFullScreen, so the order cannot change on its own. The strings are only marked for
// translation here; tr() looks them up where they are used.
const char* const kModeNames[] = {
    QT_TRANSLATE_NOOP("CPaneSnapshot", "Full Screen"),
    QT_TRANSLATE_NOOP("CPaneSnapshot", "Application"), QT_TRANSLATE_NOOP("CPaneSnapshot", "Window"),
    QT_TRANSLATE_NOOP("CPaneSnapshot", "Object"), QT_TRANSLATE_NOOP("CPaneSnapshot", "Region")};
// The index is the filter number kept in the low four bits of ClrEffect. A reordering would give
// stored settings another name.
const char* const kFilterNames[] = {QT_TRANSLATE_NOOP("CPaneSnapshot", "Grayscale"),
                                    QT_TRANSLATE_NOOP("CPaneSnapshot", "Darken"),
                                    QT_TRANSLATE_NOOP("CPaneSnapshot", "Lighten"),
                                    QT_TRANSLATE_NOOP("CPaneSnapshot", "Sepia"),
                                    QT_TRANSLATE_NOOP("CPaneSnapshot", "Invert"),
                                    QT_TRANSLATE_NOOP("CPaneSnapshot", "Blur Only")};
// The index is the tool number shared by DrawToolIcon, the command ids from cmd::DrawToolFirst and
// the DrawTool setting.
const char* const kToolNames[] = {QT_TRANSLATE_NOOP("CPaneSnapshot", "Select"),
                                  QT_TRANSLATE_NOOP("CPaneSnapshot", "Crop"),
                                  QT_TRANSLATE_NOOP("CPaneSnapshot", "Rectangle"),
                                  QT_TRANSLATE_NOOP("CPaneSnapshot", "Rounded Rectangle"),
                                  QT_TRANSLATE_NOOP("CPaneSnapshot", "Ellipse"),
                                  QT_TRANSLATE_NOOP("CPaneSnapshot", "Line"),
                                  QT_TRANSLATE_NOOP("CPaneSnapshot", "Arrow"),
                                  QT_TRANSLATE_NOOP("CPaneSnapshot", "Text")};
// In the order of the ids from cmd::BringToFront to cmd::SendBackward. The loop that reads this
// table takes its bound from those ids, so both have to change together.
const char* const kArrangeNames[] = {QT_TRANSLATE_NOOP("CPaneSnapshot", "Bring to &Front"),
                                     QT_TRANSLATE_NOOP("CPaneSnapshot", "Send to &Back"),
                                     QT_TRANSLATE_NOOP("CPaneSnapshot", "Bring F&orward"),
                                     QT_TRANSLATE_NOOP("CPaneSnapshot", "Send Back&ward")};

QToolButton* WideButton(QWidget* parent)
{
    auto* button = new QToolButton(parent);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    button->setIconSize(QSize(24, 24));
    return button;
}

} // namespace

// The tool buttons and the object bar's widgets are null until BuildTools and BuildObjectBar have
// run. Refresh uses them all, so it has to stay the last step.
CPaneSnapshot::CPaneSnapshot(PaneHost& host, QWidget* parent)
    : QWidget(parent), m_host(host), m_new(WideButton(this)), m_modeButton(WideButton(this)),
      m_modeMenu(new QMenu(this)), m_marker(new QLabel(QStringLiteral("\u2022"), this)),
      m_shadow(new QCheckBox(tr("Shadow"), this)),
      m_reflection(new QCheckBox(tr("Reflection"), this)),
      m_outline(new QCheckBox(tr("Outline"), this)),
      m_watermark(new QCheckBox(tr("Watermark"), this)),
      m_colorize(new QCheckBox(tr("Colorize"), this)), m_filterButton(new QToolButton(this)),
      m_filterMenu(new QMenu(this))
{
    setObjectName(QStringLiteral("snapshotPane"));
    m_new->setText(tr("New Snapshot"));
    m_new->setIcon(CaptureModeIcon(4));
    m_new->setToolTip(tr("Take a new snapshot in the selected mode"));
    connect(m_new, &QToolButton::clicked, this,
            [this] { m_host.ExecuteCommand(cmd::NewSnapshot); });

    // The group is exclusive by default: checking one mode clears the others, and SetCaptureMode
    // relies on that.
    auto* modes = new QActionGroup(this);
    for (int mode = 0; mode < kModes; ++mode) {
        QAction* action = m_modeMenu->addAction(CaptureModeIcon(mode), tr(kModeNames[mode]));
        action->setCheckable(true);
        modes->addAction(action);
        // triggered comes from the user's choice and not from setChecked, so SetCaptureMode can
        // tick an item without running its command.
        connect(action, &QAction::triggered, this,
                [this, mode] { m_host.ExecuteCommand(cmd::ModeFullScreen + mode); });
    }
    m_modeButton->setMenu(m_modeMenu);
    m_modeButton->setPopupMode(QToolButton::InstantPopup);
    m_modeButton->setIconSize(QSize(18, 18));
    m_modeButton->setToolTip(tr("Capture mode"));

    auto* filters = new QActionGroup(this);
    for (int filter = 0; filter < kFilters; ++filter) {
        QAction* action = m_filterMenu->addAction(tr(kFilterNames[filter]));
        action->setCheckable(true);
        filters->addAction(action);
        connect(action, &QAction::triggered, this, [this, filter] { ChooseFilter(filter); });
    }
    m_filterButton->setMenu(m_filterMenu);
    m_filterButton->setPopupMode(QToolButton::InstantPopup);
    m_filterButton->setToolTip(tr("Colorize filter"));

    m_marker->setToolTip(tr("The snapshot holds the window's own shadow"));
    m_marker->hide();
    // clicked is used rather than toggled for the same reason: SetEffectChecks can fill the boxes
    // without starting the timer.
    for (QCheckBox* box : {m_shadow, m_reflection, m_outline, m_colorize})
        connect(box, &QCheckBox::clicked, this, &CPaneSnapshot::OnEffectClicked);
    connect(m_watermark, &QCheckBox::clicked, this, &CPaneSnapshot::OnWatermarkClicked);

    auto* effects = new QGridLayout;
    effects->setHorizontalSpacing(4);
    effects->addWidget(m_shadow, 0, 0);
    effects->addWidget(m_marker, 0, 1);
    effects->addWidget(m_reflection, 1, 0);
    effects->addWidget(m_outline, 2, 0);
    effects->addWidget(m_watermark, 3, 0);
    effects->addWidget(m_colorize, 4, 0);
    // Spans columns 1 and 2. Column 1 is as narrow as the bullet needs, and the longer filter name
    // can run into column 2, which takes the spare width.
    effects->addWidget(m_filterButton, 4, 1, 1, 2, Qt::AlignLeft);
    effects->setColumnStretch(2, 1);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(8, 8, 8, 8);
    layout->addWidget(m_new);
    layout->addWidget(m_modeButton);
    layout->addStretch(1);
    layout->addWidget(Heading(tr("Effects")));
    layout->addLayout(effects);
    layout->addStretch(1);
    layout->addWidget(Heading(tr("Tools")));
    layout->addWidget(BuildTools());
    layout->addWidget(BuildObjectBar());
    Refresh();
}

QLabel* CPaneSnapshot::Heading(const QString& text)
{
    auto* label = new QLabel(text, this);
    QFont font = label->font();
    font.setPointSizeF(font.pointSizeF() + 3);
    label->setFont(font);
    return label;
}

QWidget* CPaneSnapshot::BuildTools()
{
    auto* box = new QWidget(this);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    for (int tool = 0; tool < kTools; ++tool) {
        auto* button = new QToolButton(box);
        button->setIcon(DrawToolIcon(tool));
        button->setIconSize(QSize(24, 24));
        button->setCheckable(true);
        button->setAutoRaise(true);
        button->setToolTip(tr(kToolNames[tool]));
        connect(button, &QToolButton::clicked, this, [this, tool] { ChooseTool(tool); });
        // Two rows of four: tool 5 lands in row 1, column 1.
        grid->addWidget(button, tool / 4, tool % 4);
        m_tools[tool] = button;
    }
    // Column 4 is empty and takes the spare width, so the buttons stay together at the left.
    grid->setColumnStretch(4, 1);
    return box;
}

QWidget* CPaneSnapshot::BuildObjectBar()
{
    auto* bar = new QWidget(this);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(2);
    m_color = new CColorButton(bar);
    m_color->setToolTip(tr("Object colour"));
    // The colour becomes the default even when nothing is selected. Refresh shows that default
    // again, so it is stored before the host is called. The size below works the same way.
    connect(m_color, &CColorButton::colorChanged, this, [this](const QColor& colour) {
        const COLORREF c = ColorrefFromColor(colour);
        TheObjectDefaults().color = c;
        m_host.ApplyObjectColor(c);
    });
    m_size = new CSizeCombo(bar);
    m_size->setToolTip(tr("Object size"));
    connect(m_size, &CSizeCombo::sizeIndexChanged, this, [this](int step) {
        TheObjectDefaults().sizeIndex = step;
        m_host.ApplyObjectSize(step);
    });
    m_arrange = new QToolButton(bar);
    m_arrange->setText(tr("Arrange"));
    m_arrange->setPopupMode(QToolButton::InstantPopup);
    auto* arrange = new QMenu(m_arrange);
    // The lambda copies i, so each item keeps its own offset: the third one, i = 2, runs
    // cmd::BringToFront + 2.
    for (int i = 0; i <= cmd::SendBackward - cmd::BringToFront; ++i)
        arrange->addAction(tr(kArrangeNames[i]), this,
                           [this, i] { m_host.ExecuteCommand(cmd::BringToFront + i); });
    m_arrange->setMenu(arrange);
    m_delete = new QToolButton(bar);
    m_delete->setText(QStringLiteral("\u2715"));
    m_delete->setToolTip(tr("Delete the selected objects"));
    connect(m_delete, &QToolButton::clicked, this,
            [this] { m_host.ExecuteCommand(cmd::DeleteObjects); });
    row->addWidget(m_color);
    row->addWidget(m_size, 1);
    row->addWidget(m_arrange);
    row->addWidget(m_delete);
    return bar;
}

// Expects exactly one effect bit. Anything else, 0 included, gives a null pointer, which the loops
// in this class avoid by passing only the five known bits.
QCheckBox* CPaneSnapshot::EffectBox(unsigned bit) const
{
    switch (bit) {
    case EffectShadow:
        return m_shadow;
    case EffectReflection:
        return m_reflection;
    case EffectOutline:
        return m_outline;
    case EffectWatermark:
        return m_watermark;
    case EffectColorize:
        return m_colorize;
    default:
        return nullptr;
    }
}

void CPaneSnapshot::SetCaptureMode(int mode)
{
    m_mode = mode >= 0 && mode < kModes ? mode : 0;
    m_modeButton->setIcon(CaptureModeIcon(m_mode));
    m_modeButton->setText(tr(kModeNames[m_mode]));
    // Positions in the menu equal mode numbers, since the constructor adds one action per mode in
    // order. Another item or a separator among them would break this lookup.
    m_modeMenu->actions().at(m_mode)->setChecked(true);
}

void CPaneSnapshot::SetEffectChecks(unsigned effects)
{
    for (unsigned bit :
         {EffectShadow, EffectReflection, EffectOutline, EffectWatermark, EffectColorize})
        EffectBox(bit)->setChecked(effects & bit);
}

void CPaneSnapshot::SetShadowMarker(bool visible)
{
    m_marker->setVisible(visible);
}

void CPaneSnapshot::Refresh()
{
    const AppSettings& settings = m_host.Settings();
    SetEffectChecks(settings.Effects);
    // Only the low four bits are the filter: 0x23 gives 3, Sepia. They can hold up to 15, so a
    // value such as 9 falls back to 0, Grayscale, and never indexes past the names.
    m_filter = int(settings.ClrEffect & 0xF) < kFilters ? int(settings.ClrEffect & 0xF) : 0;
    m_filterMenu->actions().at(m_filter)->setChecked(true);
    m_filterButton->setText(tr(kFilterNames[m_filter]));
    // The mode is not read from the settings; the pane shows its own m_mode again.
    SetCaptureMode(m_mode);

    const int current = int(settings.objectDefaults.DrawTool);
    for (int tool = 0; tool < kTools; ++tool) {
        const CommandState state = m_host.CommandStatus(cmd::DrawToolFirst + tool);
        // The tool buttons are in no exclusive group, so this loop is what leaves just the current
        // one checked. A stored number outside 0 ... 7 leaves them all unchecked.
        m_tools[tool]->setChecked(tool == current);
        m_tools[tool]->setEnabled(state.enabled);
    }
    const bool selection = m_host.HasSelection();
    // Tools 2 to 7 create objects, so colour and size matter before anything is selected. With
    // Select or Crop they need a selection, as arrange and delete do with every tool.
    const bool drawing = current >= 2 && current <= 7;
    m_color->setEnabled(selection || drawing);
    m_size->setEnabled(selection || drawing);
    m_color->setColor(ColorFromColorref(TheObjectDefaults().color));
    m_size->setSizeIndex(TheObjectDefaults().sizeIndex);
    m_arrange->setEnabled(selection);
    m_delete->setEnabled(selection);
}

// Nothing is stored yet: until the timer fires, the new choice exists only in the boxes.
void CPaneSnapshot::OnEffectClicked()
{
    m_host.StartTimer(timer::PaneEffects, 0);
}

void CPaneSnapshot::OnEffectTimer()
{
    AppSettings& settings = m_host.Settings();
    unsigned bits = 0;
    for (unsigned bit :
         {EffectShadow, EffectReflection, EffectOutline, EffectWatermark, EffectColorize})
        if (EffectBox(bit)->isChecked())
            bits |= bit;
    // Replaces the five switch bits and keeps all others in the word. The filter is merged
    // likewise: ClrEffect 0x123 with filter 4 becomes 0x124. Both are written before
    // ApplyEffectChange, so the recomposition finds the new values.
    settings.Effects = (settings.Effects & ~kEffectMask) | bits;
    settings.ClrEffect = (settings.ClrEffect & ~0xFu) | unsigned(m_filter);
    m_host.ApplyEffectChange();
}

// The command carries no on or off value, so it is sent only when the setting differs from the
// box, which the click has already flipped.
void CPaneSnapshot::OnWatermarkClicked(bool on)
{
    // The watermark is an object over the canvas: it changes at once, without recomposing.
    if (bool(m_host.Settings().Effects & EffectWatermark) != on)
        m_host.ExecuteCommand(cmd::EffectWatermark);
    // Read back from the settings, so the box returns to its old state if the command did not
    // change them.
    m_watermark->setChecked(m_host.Settings().Effects & EffectWatermark);
}

// Choosing a filter also switches Colorize on. setChecked emits no clicked, so the timer has to be
// started here, and OnEffectTimer then stores the tick and the filter together.
void CPaneSnapshot::ChooseFilter(int filter)
{
    m_filter = filter >= 0 && filter < kFilters ? filter : 0;
    m_filterMenu->actions().at(m_filter)->setChecked(true);
    m_filterButton->setText(tr(kFilterNames[m_filter]));
    m_colorize->setChecked(true);
    m_host.StartTimer(timer::PaneEffects, 0);
}

void CPaneSnapshot::ChooseTool(int tool)
{
    // When the host does not carry out the command, the tool is still remembered in the settings.
    if (!m_host.ExecuteCommand(cmd::DrawToolFirst + tool))
        m_host.Settings().objectDefaults.DrawTool = DWORD(tool);
    // Needed even for the tool already in use: clicking its checked button unchecks it, and
    // Refresh checks it again.
    Refresh();
}

void CPaneSnapshot::mouseDoubleClickEvent(QMouseEvent* event)
{
    (void)event;
    m_host.ExecuteCommand(cmd::Save);
}

// Makes a new menu for each right click. popup returns while the menu is still open, so it cannot
// be deleted here; WA_DeleteOnClose frees it once it closes, and without that the menus would pile
// up as children of the pane.
void CPaneSnapshot::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu* menu = CreateFileMenu(m_host, this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}
