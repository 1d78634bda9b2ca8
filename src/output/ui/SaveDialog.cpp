/*
 * Extends Qt's file dialog with a transparency box that follows the selected file type.
 * m_bSaveAlpha holds the user's choice while the box may be disabled and cleared; readBox() stores
 * it and showType() displays it. On a type change they must run in that order, or the new type's
 * box state would overwrite the choice.
 */
#include "output/ui/SaveDialog.h"

#include "app/FileName.h"
#include "output/ImageEncoder.h"

#include <QCheckBox>
#include <QGridLayout>

CSaveDialog::CSaveDialog(QWidget* parent, const QString& proposedName, const QString& folder,
                         bool saveAlpha)
    : QFileDialog(parent), m_bSaveAlpha(saveAlpha)
{
    setOption(QFileDialog::DontUseNativeDialog);
    setAcceptMode(QFileDialog::AcceptSave);
    setFileMode(QFileDialog::AnyFile);
    setNameFilters(Filters());
    setDefaultSuffix(QStringLiteral("png"));
    setDirectory(folder);

    m_box = new QCheckBox(tr("Save with &transparency"), this);
    m_box->setObjectName(QStringLiteral("1035"));
    // The box goes into the first free row below Qt's own widgets and spans all columns. This
    // relies on the dialog's layout being a grid.
    if (auto* grid = qobject_cast<QGridLayout*>(layout()))
        grid->addWidget(m_box, grid->rowCount(), 0, 1, grid->columnCount());

    const int format = FormatFromExtension(proposedName);
    // A format number outside 1 to 5 finds no filter and falls back to PNG.
    const QString filter = Filters().value(format - 1, Filters().at(FormatPng - 1));
    selectNameFilter(filter);
    // The first showType() must come before any readBox(): a new box is enabled and unchecked, so
    // reading it now would turn a true flag into false.
    showType(filter);
    selectFile(proposedName);
    connect(this, &QFileDialog::filterSelected, this, [this](const QString& type) {
        readBox();
        showType(type);
    });
}

QStringList CSaveDialog::Filters()
{
    return {
        QStringLiteral("BMP (*.bmp *.dib)"),   QStringLiteral("JPEG (*.jpg *.jpeg *.jpe)"),
        QStringLiteral("PNG (*.png)"),         QStringLiteral("GIF (*.gif)"),
        QStringLiteral("TIFF (*.tif *.tiff)"),
    };
}

QString CSaveDialog::chosenPath() const
{
    return selectedFiles().value(0);
}

QString CSaveDialog::folder() const
{
    return directory().absolutePath();
}

void CSaveDialog::readBox()
{
    if (m_box->isEnabled())
        m_bSaveAlpha = m_box->isChecked();
}

void CSaveDialog::showType(const QString& filter)
{
    // A filter that is not in the list gives -1 + 1 = 0 and leaves the default suffix as it was.
    const int format = int(Filters().indexOf(filter)) + 1;
    // A name typed without an extension gets the selected type's.
    if (format >= FormatBmp)
        setDefaultSuffix(ExtensionForFormat(format));
    const bool keeps = FormatKeepsAlpha(format);
    m_box->setEnabled(keeps);
    m_box->setChecked(keeps && m_bSaveAlpha);
}

void CSaveDialog::accept()
{
    readBox();
    QFileDialog::accept();
}
