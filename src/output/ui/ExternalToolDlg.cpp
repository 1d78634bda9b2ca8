/*
 * Fills a form from a copy of one tool record and writes the widgets back into that copy when OK
 * passes the title check. Until then m_tool keeps its old values, so a cancelled dialog leaves
 * nothing to undo. The save options word has no widget of its own: it waits in m_options, which
 * the nested options dialog replaces, and joins the record together with the other fields. The
 * browse handlers change just the text fields, so a browsed path and a typed one take the same way
 * through accept().
 */
#include "output/ui/ExternalToolDlg.h"

#include "app/DesktopEntry.h"
#include "output/ui/ImgOptionsDlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QToolTip>
#include <QVBoxLayout>

namespace {

// Bits of CUSTOMTOOL_DATA::flags. The constructor tests them to set the two boxes and accept()
// builds the word anew from those boxes, so a bit not listed here is lost on OK.
enum : DWORD
{
    FlagMinimise = 1u << 0,
    FlagNoAsk = 1u << 1,
};

// Grey links, or the palette's placeholder grey on a dark theme.
QString LinkColour(const QWidget* w)
{
    // The test is for exact black: a light theme whose text is merely very dark takes the
    // placeholder colour too. name() yields #rrggbb without alpha, a form the style attribute in
    // the link accepts.
    const QPalette& p = w->palette();
    return p.color(QPalette::WindowText) == Qt::black ? QStringLiteral("#747474")
                                                      : p.color(QPalette::PlaceholderText).name();
}

// Puts the field and its button into one widget, so that the form layout can treat them as a
// single field. The layout reparents both to the row, the stretch of 1 gives the field all spare
// width, and the zero margins keep it aligned with the plain rows.
QWidget* WithBrowse(QWidget* parent, QLineEdit* edit, QPushButton* button)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(edit, 1);
    layout->addWidget(button);
    return row;
}

} // namespace

CExternalToolDlg::CExternalToolDlg(QWidget* parent, const CUSTOMTOOL_DATA& tool)
    : QDialog(parent), m_tool(tool), m_options(tool.saveOptions)
{
    setWindowTitle(tr("External Tool"));
    // Returns the widget with its own type, so that creating, naming and storing it fit in one
    // statement. The object names are what findChild and style sheets can look the widgets up by.
    auto named = [](auto* widget, const char* id) {
        widget->setObjectName(QString::fromLatin1(id));
        return widget;
    };
    m_title = named(new QLineEdit(tool.title, this), "1298");
    m_program = named(new QLineEdit(tool.exePath, this), "1299");
    m_parameters = named(new QLineEdit(tool.parameters, this), "1300");
    m_folder = named(new QLineEdit(tool.saveDir, this), "1301");
    m_name = named(new QLineEdit(tool.saveName, this), "1302");
    m_format = named(new QComboBox(this), "1303");
    m_format->addItems({QStringLiteral("BMP"), QStringLiteral("JPEG"), QStringLiteral("PNG"),
                        QStringLiteral("GIF"), QStringLiteral("TIFF")});
    // Formats count from 1 and combo rows from 0: a stored 2 selects row 1, JPEG, and accept()
    // turns row 1 back into 2. A number outside 1 to 5, such as 0, selects row 2, PNG, and is then
    // saved as 3. The order of the items above must therefore match the format numbers.
    m_format->setCurrentIndex(
        tool.saveFormat >= 1 && tool.saveFormat <= 5 ? int(tool.saveFormat) - 1 : 2);
    m_minimise = named(
        new QCheckBox(tr("&Minimize the main window after starting the program"), this), "1289");
    m_minimise->setChecked(tool.flags & FlagMinimise);
    m_noAsk = named(new QCheckBox(tr("Save &without asking, to the folder above"), this), "1290");
    m_noAsk->setChecked(tool.flags & FlagNoAsk);
    m_program->setPlaceholderText(tr("empty: only save the snapshot"));
    m_parameters->setToolTip(tr("%IMGPATH% is the saved file, %DATE% and %TIME% the capture's "
                                "date and time. The text is split into words like a shell "
                                "would, but no shell runs it."));

    auto* browseProgram = named(new QPushButton(tr("Browse..."), this), "1287");
    auto* browseFolder = named(new QPushButton(tr("Browse..."), this), "1293");
    auto* options = named(new QLabel(this), "1296");
    // The href is just a marker: the label does not open links by itself but emits linkActivated,
    // which leads to EditOptions(). Both texts go into one arg() call, so a percent sign in the
    // translated text is not taken for a place marker.
    options->setText(QStringLiteral("<a href=\"options\" style=\"color:%1\">%2</a>")
                         .arg(LinkColour(this), tr("Image options...")));
    options->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);

    auto* form = new QFormLayout;
    form->addRow(tr("&Title:"), m_title);
    form->addRow(tr("&Program:"), WithBrowse(this, m_program, browseProgram));
    form->addRow(tr("P&arameters:"), m_parameters);
    form->addRow(tr("&Folder:"), WithBrowse(this, m_folder, browseFolder));
    form->addRow(tr("File &name:"), m_name);
    auto* formatRow = new QHBoxLayout;
    formatRow->addWidget(m_format);
    formatRow->addWidget(options);
    formatRow->addStretch(1);
    auto* formatLabel = new QLabel(tr("F&ormat:"), this);
    // A row whose field is a layout gets no buddy from the form, so the label is tied to the combo
    // by hand; without this its Alt shortcut would not reach the combo.
    formatLabel->setBuddy(m_format);
    form->addRow(formatLabel, formatRow);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    auto* main = new QVBoxLayout(this);
    main->addLayout(form);
    main->addWidget(m_minimise);
    main->addWidget(m_noAsk);
    main->addWidget(buttons);
    setMinimumWidth(480);

    connect(buttons, &QDialogButtonBox::accepted, this, &CExternalToolDlg::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &CExternalToolDlg::reject);
    connect(browseProgram, &QPushButton::clicked, this, &CExternalToolDlg::BrowseProgram);
    connect(browseFolder, &QPushButton::clicked, this, &CExternalToolDlg::BrowseFolder);
    connect(options, &QLabel::linkActivated, this, &CExternalToolDlg::EditOptions);
}

// The path is taken in any case. The title is replaced only when a desktop entry matches and has a
// name or, failing that, a comment; otherwise the title already typed stays.
void CExternalToolDlg::SetChosenProgram(const QString& path)
{
    m_program->setText(path);
    const std::vector<DesktopEntry> entries = LoadApplicationEntries();
    if (const DesktopEntry* entry = FindEntryForProgram(entries, path)) {
        const QString description = entry->name.isEmpty() ? entry->comment : entry->name;
        if (!description.isEmpty())
            m_title->setText(description);
    }
}

void CExternalToolDlg::BrowseProgram()
{
    // Opens in the folder of the present program: "/opt/app/run" gives "/opt/app/". A bare command
    // such as "gimp" has no slash and leaves the folder empty, which is no directory, so /usr/bin
    // is used, as it is for a folder that no longer exists.
    const QString text = m_program->text();
    const qsizetype slash = text.lastIndexOf(QLatin1Char('/'));
    QString folder = slash >= 0 ? text.left(slash + 1) : QString();
    if (!QFileInfo(folder).isDir())
        folder = QStringLiteral("/usr/bin");
    QFileDialog dialog(this, tr("Choose the program"), folder);
    dialog.setFileMode(QFileDialog::ExistingFile);
    // Qt's own dialog applies the QDir filter set below; a desktop's native dialog may ignore it.
    dialog.setOption(QFileDialog::DontUseNativeDialog);
    dialog.setNameFilters({tr("Executable files (*)"), tr("All files (*)")});
    dialog.setFilter(QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDot);
    // Both name filters have the pattern *, so they list the same names. The real difference is
    // the QDir::Executable bit, switched here by whether the second filter was picked. AllDirs
    // keeps every folder visible in both cases, so the user can still move around.
    connect(&dialog, &QFileDialog::filterSelected, &dialog, [&dialog](const QString& filter) {
        const bool all = filter == dialog.nameFilters().value(1);
        dialog.setFilter(all ? QDir::AllDirs | QDir::Files | QDir::NoDot
                             : QDir::AllDirs | QDir::Files | QDir::Executable | QDir::NoDot);
    });
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    const QString chosen = dialog.selectedFiles().first();
    if (QFileInfo(chosen).isFile())
        SetChosenProgram(chosen);
}

void CExternalToolDlg::BrowseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(
        this, tr("Choose the folder where the tool saves snapshots"), m_folder->text());
    // An empty result means the user cancelled, and the old folder stays.
    if (!folder.isEmpty())
        m_folder->setText(folder);
}

void CExternalToolDlg::EditOptions()
{
    CImgOptionsDlg dialog(this, m_options);
    // The new word is kept in m_options alone, so cancelling the tool dialog afterwards also
    // discards it.
    if (dialog.exec() == QDialog::Accepted)
        m_options = dialog.options();
}

void CExternalToolDlg::accept()
{
    // Returning without calling the base accept() keeps the dialog open; the hint appears just
    // below the field, which gets the focus.
    if (m_title->text().isEmpty()) {
        m_title->setFocus();
        QToolTip::showText(m_title->mapToGlobal(QPoint(8, m_title->height())),
                           tr("You must specify a name for external tool."), m_title);
        return;
    }
    // m_tool began as a copy of the caller's record, so a member that is not assigned here keeps
    // its value.
    m_tool.title = m_title->text();
    m_tool.exePath = m_program->text();
    m_tool.parameters = m_parameters->text();
    m_tool.saveDir = m_folder->text();
    m_tool.saveName = m_name->text();
    m_tool.saveFormat = DWORD(m_format->currentIndex() + 1);
    m_tool.saveOptions = m_options;
    m_tool.flags = (m_minimise->isChecked() ? DWORD(FlagMinimise) : 0u) |
                   (m_noAsk->isChecked() ? DWORD(FlagNoAsk) : 0u);
    QDialog::accept();
}
