/*
 * Fills the shadow page from the settings record and writes it back on Apply. The angle has two
 * controls: the dial holds the value that is saved, and the text field shows it and passes typed
 * numbers to it. The other values each have one control, read directly by Apply.
 */
#include "settingsui/PageShadow.h"

#include "settingsui/AngleControl.h"
#include "settingsui/ValueControls.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

CPageShadow::CPageShadow(AppSettings& settings, QWidget* parent) : CSettingsPage(settings, parent)
{
    auto* page = new QVBoxLayout(this);
    auto* group = new QGroupBox(tr("Shadow"), this);
    auto* grid = new QGridLayout(group);

    m_dial = Named(new CAngleControl(group), 1111);
    m_dial->setAngle(settings.ShAngle);
    m_angleEdit = Named(new QLineEdit(QString::number(settings.ShAngle), group), 1112);
    m_angleEdit->setMaxLength(4);
    // The field is sized for five characters although it accepts four, plus 12 pixels of slack.
    m_angleEdit->setFixedWidth(
        m_angleEdit->fontMetrics().horizontalAdvance(QStringLiteral("-0000")) + 12);
    auto* angleLabel = new QLabel(tr("&Angle:"), group);
    angleLabel->setBuddy(m_angleEdit);
    auto* angleRow = new QHBoxLayout;
    angleRow->addWidget(m_dial);
    angleRow->addWidget(m_angleEdit);
    angleRow->addWidget(new QLabel(tr("degrees"), group));
    angleRow->addStretch(1);
    grid->addWidget(angleLabel, 0, 0);
    grid->addLayout(angleRow, 0, 1);
    // setText does not raise textEdited, so updating the field here does not feed back into the
    // dial.
    connect(m_dial, &CAngleControl::angleChanged, this, [this](int angle) {
        m_angleEdit->setText(QString::number(angle));
        emit changed();
    });
    // The remainder rounds toward zero, so 450 becomes 90 and -450 becomes -90.
    connect(m_angleEdit, &QLineEdit::textEdited, this, [this](const QString& text) {
        // The sign of a typed angle is kept: -90 and 270 are both below the picture.
        m_dial->setAngle(ParseDecimal(text) % 360);
        emit changed();
    });
    // When Enter or loss of focus ends the edit, the field is rewritten from the dial, replacing a
    // typed 450 with the angle actually held.
    connect(m_angleEdit, &QLineEdit::editingFinished, this,
            [this] { m_angleEdit->setText(QString::number(m_dial->angle())); });

    m_distance = AddSlider(grid, 1, tr("&Distance:"), 1114, 100, settings.ShDistance);
    m_size = AddSlider(grid, 2, tr("&Size:"), 1116, 100, settings.ShSize);
    m_opacity = AddSlider(grid, 3, tr("&Opacity:"), 1118, 100, settings.ShOpacity);
    m_color = AddColor(grid, 4, tr("&Colour:"), 1119, settings.ShColor);
    grid->setColumnStretch(1, 1);
    page->addWidget(group);
    page->addStretch(1);
}

void CPageShadow::Apply()
{
    m_settings.ShColor = m_color->color();
    m_settings.ShAngle = m_dial->angle();
    m_settings.ShDistance = m_distance->value();
    m_settings.ShSize = m_size->value();
    m_settings.ShOpacity = m_opacity->value();
}
