/*
 * Builds the page for automatic output, fills it from the settings record and writes it back on
 * Apply. Most edits wait in the controls, but the image options wait in m_saveOptions, which
 * starts as a copy of AutoFlags and is replaced when OpenOptions is accepted. Apply stores the
 * folder without checking it, so Validate has to run first, as CSettingsDlg arranges.
 */
#include "settingsui/PageSaving.h"

#include "app/StandardFolders.h"
#include "output/ui/ImgOptionsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

CPageSaving::CPageSaving(AppSettings& settings, QWidget* parent)
    : CSettingsPage(settings, parent), m_saveOptions(settings.AutoFlags)
{
    auto* page = new QVBoxLayout(this);

    auto* modes = new QGroupBox(tr("Automatic output"), this);
    auto* boxes = new QVBoxLayout(modes);
    AddFlagBox(boxes, 1173, tr("Save the image to disk automatically (auto-save)"), FlagAutoSave);
    AddFlagBox(boxes, 1172, tr("Copy the image to the clipboard automatically (auto-copy)"),
               FlagAutoCopy);
    AddFlagBox(boxes, 1322, tr("Copy images with transparency for office programs"),
               FlagCopyWithAlpha);
    AddFlagBox(boxes, 1175, tr("Keep the program minimized in auto-save and auto-copy modes"),
               FlagKeepHiddenOnAuto);
    AddFlagBox(boxes, 1174, tr("Do not ask for the auto-save file name"), FlagAutoSaveNoAsk);
    page->addWidget(modes);

    auto* files = new QGroupBox(tr("Auto-save files"), this);
    auto* grid = new QGridLayout(files);
    auto* folderLabel = new QLabel(tr("&Folder:"), files);
    m_folder = Named(new QLineEdit(settings.AutoDir, files), 1183);
    folderLabel->setBuddy(m_folder);
    auto* browse = Named(new QPushButton(tr("&Browse..."), files), 1178);
    grid->addWidget(folderLabel, 0, 0);
    grid->addWidget(m_folder, 0, 1);
    grid->addWidget(browse, 0, 2);

    auto* nameLabel = new QLabel(tr("File &name:"), files);
    m_name = Named(new QComboBox(files), 1184);
    m_name->setEditable(true);
    m_name->addItems({QStringLiteral("sshot-%NUM%"), QStringLiteral("sshot-%NUM2%"),
                      QStringLiteral("sshot-%NUM3%"), QStringLiteral("sshot-%DATE%-[%NUM%]"),
                      QStringLiteral("sshot-%DATE%-[%TIME%]")});
    // Adding items to an empty combo box selects the first one. Clearing the index leaves no
    // preset selected, so the stored name, which need not be in the list, is what the field shows.
    m_name->setCurrentIndex(-1);
    m_name->setEditText(settings.AutoName);
    nameLabel->setBuddy(m_name);
    grid->addWidget(nameLabel, 1, 0);
    grid->addWidget(m_name, 1, 1, 1, 2);

    auto* formatLabel = new QLabel(tr("F&ormat:"), files);
    m_format = Named(new QComboBox(files), 1185);
    m_format->addItems({QStringLiteral("BMP"), QStringLiteral("JPEG"), QStringLiteral("PNG"),
                        QStringLiteral("GIF"), QStringLiteral("TIFF")});
    // AutoFormat counts from 1 and the list from 0, so 3 selects PNG at index 2. Out-of-range
    // values are clamped: 0 shows BMP and 9 shows TIFF. Apply adds the 1 back.
    m_format->setCurrentIndex(std::clamp(settings.AutoFormat, 1, 5) - 1);
    formatLabel->setBuddy(m_format);
    auto* options = Named(new QLabel(files), 1181);
    // A label does not open links itself by default, so the dummy target only makes linkActivated
    // fire, which leads to OpenOptions.
    options->setText(
        QStringLiteral("<a href=\"#\" style=\"color:#747474\">%1</a>").arg(tr("Options...")));
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(m_format);
    formatRow->addWidget(options);
    formatRow->addStretch(1);
    grid->addWidget(formatLabel, 2, 0);
    grid->addLayout(formatRow, 2, 1, 1, 2);
    grid->setColumnStretch(1, 1);
    page->addWidget(files);

    // Running a command after saving is kept in the record but not offered here.
    auto* runBox = new QVBoxLayout;
    QCheckBox* run = AddFlagBox(runBox, 1182, tr("Run a command after saving"), FlagRunOnSave);
    m_command = Named(new QLineEdit(settings.RunOnSave, this), 1186);
    // toggled fires only when the state changes, so the initial state has to be set by hand.
    m_command->setEnabled(run->isChecked());
    connect(run, &QCheckBox::toggled, m_command, &QLineEdit::setEnabled);
    run->hide();
    m_command->hide();
    page->addLayout(runBox);
    page->addStretch(1);

    connect(browse, &QPushButton::clicked, this, &CPageSaving::BrowseFolder);
    connect(options, &QLabel::linkActivated, this, &CPageSaving::OpenOptions);
    // textEdited and activated fire for user input only, which is why BrowseFolder emits changed
    // itself. editTextChanged also fires for text set by code, so it is connected after the stored
    // name is in place.
    connect(m_folder, &QLineEdit::textEdited, this, &CSettingsPage::changed);
    connect(m_name, &QComboBox::editTextChanged, this, &CSettingsPage::changed);
    connect(m_format, &QComboBox::activated, this, &CSettingsPage::changed);
    connect(m_command, &QLineEdit::textEdited, this, &CSettingsPage::changed);
}

void CPageSaving::BrowseFolder()
{
    // The dialog starts in the current folder, with the path cut to 259 characters. Cancelling
    // returns an empty string, and the field then stays as it was.
    const QString chosen = QFileDialog::getExistingDirectory(
        this, tr("Choose a folder to save screenshots in"), m_folder->text().left(259));
    if (chosen.isEmpty())
        return;
    m_folder->setText(QDir::toNativeSeparators(chosen));
    emit changed();
}

void CPageSaving::OpenOptions()
{
    // The dialog starts from m_saveOptions, not from the record, so opening it again before Apply
    // shows the choices accepted earlier. Cancelling leaves them unchanged.
    CImgOptionsDlg dialog(this, m_saveOptions);
    if (dialog.exec() != QDialog::Accepted)
        return;
    m_saveOptions = dialog.options();
    emit changed();
}

bool CPageSaving::Validate(QString* message) const
{
    // A folder passes when it exists on disk or when IsStandardFolder accepts the text, even if no
    // such directory is found. message is written only on refusal.
    const QString folder = m_folder->text();
    if (QFileInfo(folder).isDir() || IsStandardFolder(folder))
        return true;
    *message = tr("The folder \"%1\" does not exist. Choose an existing folder for the "
                  "automatically saved images.")
                   .arg(folder);
    return false;
}

void CPageSaving::Apply()
{
    ApplyFlagBoxes();
    m_settings.AutoDir = m_folder->text();
    m_settings.AutoName = m_name->currentText();
    // The old state is read from the record, so this comparison must come before AutoFlags is
    // overwritten below. The handler runs only when the bit differs; a second Apply without
    // further edits does not call it again.
    const bool alpha = m_saveOptions & SaveOptionKeepAlpha;
    if (alpha != bool(m_settings.AutoFlags & SaveOptionKeepAlpha) && m_saveAlphaChanged)
        m_saveAlphaChanged(alpha);
    m_settings.AutoFlags = m_saveOptions;
    m_settings.AutoFormat = m_format->currentIndex() + 1;
    m_settings.RunOnSave = m_command->text();
}
