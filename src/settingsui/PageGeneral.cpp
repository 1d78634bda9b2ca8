/*
 * Shows the language choice and a column of option boxes, each tied to one bit of Flags.
 * AddFlagBox sets up the boxes and ApplyFlagBoxes handles them on Apply, so a new option needs
 * just one more line in the constructor. The language list has a single entry and is not stored.
 */
#include "settingsui/PageGeneral.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QVBoxLayout>

CPageGeneral::CPageGeneral(AppSettings& settings, QWidget* parent) : CSettingsPage(settings, parent)
{
    auto* page = new QVBoxLayout(this);

    auto* language = new QGroupBox(tr("Language"), this);
    auto* languageRow = new QHBoxLayout(language);
    auto* list = Named(new QComboBox(language), 1319);
    list->addItem(QStringLiteral("English"));
    list->setCurrentIndex(0);
    // activated also fires when the current entry is picked again, so even that reports a change.
    connect(list, &QComboBox::activated, this, &CSettingsPage::changed);
    languageRow->addWidget(list, 1);
    auto* more = Named(
        new QLabel(QStringLiteral("<a href=\"#\">%1</a>").arg(tr("More languages")), language),
        1320);
    // The link is a hint, not a main action: drawn in the disabled text colour.
    const QColor grey = palette().color(QPalette::WindowText) == Qt::black
                            ? QColor(116, 116, 116)
                            : palette().color(QPalette::Disabled, QPalette::WindowText);
    // The colour sits in the link itself, because rich text otherwise draws links in the palette's
    // link colour.
    more->setText(QStringLiteral("<a href=\"#\" style=\"color:%1\">%2</a>")
                      .arg(grey.name(), tr("More languages")));
    // QLabel does not open links by itself by default, so "#" serves as a mere trigger for this
    // message.
    connect(more, &QLabel::linkActivated, this, [this] {
        QMessageBox::information(this, QStringLiteral("Vellumo"),
                                 QStringLiteral("This version is currently English-only."));
    });
    languageRow->addWidget(more);
    page->addWidget(language);

    auto* options = new QGroupBox(tr("Options"), this);
    auto* boxes = new QVBoxLayout(options);
    AddFlagBox(boxes, 1063, tr("Start with the system (log-on)"), FlagRunAtLogOn);
    AddFlagBox(boxes, 1064, tr("Check online for a new version"), FlagCheckUpdates);
    AddFlagBox(boxes, 1065, tr("Main window always on top"), FlagTopmost);
    AddFlagBox(boxes, 1066, tr("Remember the main window's size and position"), FlagRememberWindow);
    AddFlagBox(boxes, 1067, tr("Always show the notification-area icon"), FlagAlwaysShowTrayIcon);
    AddFlagBox(boxes, 1068, tr("Minimize to the notification area"), FlagMinimizeToTray);
    AddFlagBox(boxes, 1070, tr("Close button minimizes to the notification area"), FlagCloseToTray);
    AddFlagBox(boxes, 1069, tr("Ask to save the snapshot before exit"), FlagAskSaveOnQuit);
    page->addWidget(options);
    page->addStretch(1);
}

// The flag boxes are the page's only stored values.
void CPageGeneral::Apply()
{
    ApplyFlagBoxes();
}
