/*
 * Edits the six hot-key words and two related flags. The fields follow kHotKeyFields, and only the
 * low 16 bits of a word, key and modifiers, pass through them; the upper half holds status that
 * Apply must preserve. The disable box greys out the fields, their labels and the warning box.
 */
#include "settingsui/PageHotkeys.h"

#include "settingsui/HotKeyFields.h"
#include "settingsui/WinHotkeyCtrl.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

CPageHotkeys::CPageHotkeys(AppSettings& settings, QWidget* parent) : CSettingsPage(settings, parent)
{
    auto* page = new QVBoxLayout(this);
    auto* keys = new QGroupBox(tr("Global hot keys"), this);
    auto* grid = new QGridLayout(keys);
    for (size_t i = 0; i < m_fields.size(); ++i) {
        // These ids overlap those of the general page, so an id identifies a control only within
        // its page.
        m_fields[i] = Named(new CWinHotkeyCtrl(keys), 1064 + int(i));
        m_fields[i]->SetHotKey(settings.*kHotKeyFields[i] & 0xFFFF);
        m_labels[i] =
            Named(new QLabel(HotKeyDescription(int(i)) + QLatin1Char(':'), keys), 1072 + int(i));
        m_labels[i]->setBuddy(m_fields[i]);
        grid->addWidget(m_labels[i], int(i), 0);
        grid->addWidget(m_fields[i], int(i), 1);
        connect(m_fields[i], &CWinHotkeyCtrl::hotKeyChanged, this, &CSettingsPage::changed);
    }
    grid->setColumnStretch(1, 1);
    page->addWidget(keys);

    auto* boxes = new QVBoxLayout;
    m_warn = AddFlagBox(boxes, 1070, tr("Warn when another program already uses a hot key"),
                        FlagNoHotKeyWarning, true);
    // The box is the inverse of the flag: a checked box means FlagHotKeysEnabled is off.
    m_disable =
        AddFlagBox(boxes, 1071, tr("Disable the global hot keys"), FlagHotKeysEnabled, true);
    connect(m_disable, &QCheckBox::clicked, this, &CPageHotkeys::UpdateEnabling);
    page->addLayout(boxes);
    page->addStretch(1);
    UpdateEnabling();
}

void CPageHotkeys::UpdateEnabling()
{
    const bool enabled = !m_disable->isChecked();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        m_fields[i]->setEnabled(enabled);
        m_labels[i]->setEnabled(enabled);
    }
    m_warn->setEnabled(enabled);
}

// Without this, a later Apply could write the outdated box state over the choice made in the error
// dialog. setChecked does not emit clicked.
void CPageHotkeys::ReloadWarningBox()
{
    m_warn->setChecked(!(m_settings.Flags & FlagNoHotKeyWarning));
}

void CPageHotkeys::Apply()
{
    ApplyFlagBoxes();
    for (size_t i = 0; i < m_fields.size(); ++i) {
        DWORD& word = m_settings.*kHotKeyFields[i];
        // Word 0x80000241 with a new field value 0x0342 becomes 0x80000342.
        word = (word & 0xFFFF0000u) | (m_fields[i]->hotKey() & 0xFFFFu);
    }
}
