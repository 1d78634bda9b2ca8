/*
 * Shows the capture settings as controls and writes them back in Apply. Until then edits live in
 * the controls and, for the advanced values, in the page's own m_adv and m_advTemplate, which the
 * advanced dialog works on. User edits emit changed. Apply stores the controls first, then the
 * advanced copy, lets ApplyCaptureTemplate work on the settings, and finally reads the copy back
 * so that page and settings agree.
 */
#include "settingsui/PageCapture.h"

#include "app/Settings.h"
#include "capture/ui/AdvCaptureDlg.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QValidator>

namespace {

constexpr int kDefaultCountdown = 5;

// Just enough for the largest value, 100.
constexpr int kCountdownChars = 3;

// The countdown in seconds. Any text of up to three characters may be typed; what does not
// read as a number counts as the default, beyond the range as the nearest end.
class CountdownSpin : public QSpinBox
{
public:
    using QSpinBox::lineEdit;
    using QSpinBox::QSpinBox;

    // Shared by the spin box and Apply, so both read a text alike: "abc" or an empty text gives 5,
    // "0" gives 1 and "250" gives 100.
    static int Interpret(const QString& text)
    {
        bool readable = false;
        const int typed = text.trimmed().toInt(&readable);
        return readable ? std::clamp(typed, 1, 100) : kDefaultCountdown;
    }

protected:
    // Accepts half-typed and non-numeric text, which the stock spin box would refuse; Interpret
    // gives it a value later.
    QValidator::State validate(QString& text, int&) const override
    {
        return text.size() <= kCountdownChars ? QValidator::Acceptable : QValidator::Invalid;
    }
    int valueFromText(const QString& text) const override { return Interpret(text); }
};

} // namespace

// The initial values are set before the matching signals are connected, so opening the page does
// not report a change.
CPageCapture::CPageCapture(AppSettings& settings, QWidget* parent)
    : CSettingsPage(settings, parent), m_adv(ReadAdvCapture(settings)),
      m_advTemplate(settings.AdvTemplate)
{
    auto* page = new QVBoxLayout(this);

    auto* general = new QGroupBox(tr("Capture"), this);
    auto* boxes = new QVBoxLayout(general);
    AddFlagBox(boxes, 1078, tr("Play a sound when a snapshot is taken"), FlagPlaySound);
    auto* startRow = new QHBoxLayout;
    boxes->addLayout(startRow);
    AddFlagBox(startRow, 1079, tr("Take a snapshot at start-up:"), FlagCaptureAtStart);
    m_startMode = Named(new QComboBox(general), 1080);
    m_startMode->addItems(
        {tr("Full Screen"), tr("Application"), tr("Window"), tr("Object"), tr("Region")});
    const int mode = settings.StartMode;
    // A stored mode outside 0 to 4 has no entry and is shown as the first one, which Apply then
    // stores.
    m_startMode->setCurrentIndex(mode >= 0 && mode <= 4 ? mode : 0);
    connect(m_startMode, &QComboBox::activated, this, &CSettingsPage::changed);
    startRow->addWidget(m_startMode);
    startRow->addStretch(1);
    AddFlagBox(boxes, 1081, tr("Include the mouse cursor"), FlagIncludeCursor);
    AddFlagBox(boxes, 1082, tr("Clear the background of translucent windows"),
               FlagClearBehindTranslucent);
    AddFlagBox(boxes, 1083, tr("Capture the window's shadow"), FlagNativeShadow);
    page->addWidget(general);

    auto* delay = new QGroupBox(tr("Delayed capture"), this);
    auto* delayBoxes = new QVBoxLayout(delay);
    AddFlagBox(delayBoxes, 1084, tr("Enable delayed capture"), FlagDelayedCapture);
    auto* countRow = new QHBoxLayout;
    countRow->addWidget(new QLabel(tr("Countdown:"), delay));
    // Kept under its own type because lineEdit is protected in QSpinBox and public only in
    // CountdownSpin; the member uses the base type, as the class is local to this file.
    auto* spin = new CountdownSpin(delay);
    m_countdown = Named(static_cast<QSpinBox*>(spin), 1086);
    spin->lineEdit()->setObjectName(QStringLiteral("1085"));
    spin->lineEdit()->setMaxLength(kCountdownChars);
    m_countdown->setRange(1, 100);
    m_countdown->setSingleStep(1);
    m_countdown->setSuffix(QString());
    // The spin box limits the value to its range, so the range has to be set first: a stored 0
    // appears as 1.
    m_countdown->setValue(settings.TimerOsd);
    connect(m_countdown, &QSpinBox::valueChanged, this, &CSettingsPage::changed);
    // Typing may leave the number unchanged, such as "abc" over 5, and then valueChanged stays
    // silent; textEdited reports it anyway.
    connect(spin->lineEdit(), &QLineEdit::textEdited, this, &CSettingsPage::changed);
    countRow->addWidget(m_countdown);
    countRow->addWidget(new QLabel(tr("seconds"), delay));
    countRow->addStretch(1);
    delayBoxes->addLayout(countRow);
    // The label says the opposite of the flag, hence the extra argument.
    AddFlagBox(delayBoxes, 1087, tr("Show the countdown"), FlagNoCountdown, true);
    page->addWidget(delay);

    auto* shape = new QGroupBox(tr("Window size and shape"), this);
    auto* shapeBoxes = new QVBoxLayout(shape);
    m_automatic = Named(new QRadioButton(tr("Detect automatically (recommended)"), shape), 1088);
    m_stored = Named(new QRadioButton(tr("Use the following capture settings:"), shape), 1089);
    (settings.Flags & FlagUseStoredAdvanced ? m_stored : m_automatic)->setChecked(true);
    m_advanced = Named(new QPushButton(tr("Advanced..."), shape), 1090);
    for (QRadioButton* radio : {m_automatic, m_stored}) {
        // clicked comes from user action and not from setChecked, so code can select a button
        // without reporting a change.
        connect(radio, &QRadioButton::clicked, this, [this] {
            UpdateEnabling();
            emit changed();
        });
    }
    connect(m_advanced, &QPushButton::clicked, this, &CPageCapture::OpenAdvanced);
    shapeBoxes->addWidget(m_automatic);
    auto* storedRow = new QHBoxLayout;
    storedRow->addWidget(m_stored);
    storedRow->addWidget(m_advanced);
    storedRow->addStretch(1);
    shapeBoxes->addLayout(storedRow);
    page->addWidget(shape);
    page->addStretch(1);
    UpdateEnabling();
}

void CPageCapture::UpdateEnabling()
{
    m_advanced->setEnabled(m_stored->isChecked());
}

// OK changes the page's copy, not the settings; those wait for Apply.
void CPageCapture::OpenAdvanced()
{
    CAdvCaptureDlg dialog(m_adv, m_advTemplate, this);
    if (dialog.exec() == QDialog::Accepted)
        emit changed();
}

// The order matters from AdvTemplate on: the template number and the record must be in the
// settings before ApplyCaptureTemplate runs, and the page's copy is read back after it.
void CPageCapture::Apply()
{
    ApplyFlagBoxes();
    // A combo box without a selection returns -1, which is stored as 0.
    m_settings.StartMode = m_startMode->currentIndex() >= 0 ? m_startMode->currentIndex() : 0;
    // Reads the text rather than value(), so typing that has not been committed counts too.
    // Writing the result back replaces text such as "abc" with the number stored.
    m_settings.TimerOsd = CountdownSpin::Interpret(m_countdown->cleanText());
    m_countdown->setValue(m_settings.TimerOsd);
    if (m_stored->isChecked())
        m_settings.Flags |= FlagUseStoredAdvanced;
    else
        m_settings.Flags &= ~DWORD(FlagUseStoredAdvanced);
    m_settings.AdvTemplate = m_advTemplate;
    WriteAdvCapture(m_adv, m_settings);
    ApplyCaptureTemplate(m_settings);
    // Without this the next Apply would write the page's older values over what the template step
    // left.
    m_adv = ReadAdvCapture(m_settings);
    m_advTemplate = m_settings.AdvTemplate;
}
