/*
 * Builds the whole about box once, in the constructor: a fixed-size grid with the icon, the
 * version line, a short description, two links and the OK button. Link produces the HTML of an
 * anchor and LinkLabel wraps it in a clickable label. The version line and link labels are kept in
 * members for the accessors, and all the widgets belong to the dialog through Qt's parent
 * ownership.
 */
#include "frame/AboutDlg.h"

#include "frame/AppIcon.h"
#include "frame/SiteLinks.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>

namespace {

// The colour is written into the HTML, so a palette change while the box is open does not reach
// the links. Pure black window text selects the fixed grey; other palettes supply their
// placeholder colour.
QString Link(const QWidget* w, const QString& target, const QString& text)
{
    const QPalette& p = w->palette();
    const QString colour = p.color(QPalette::WindowText) == Qt::black
                               ? QStringLiteral("#747474")
                               : p.color(QPalette::PlaceholderText).name();
    // One arg call with three strings fills the places in a single pass, so a percent sequence
    // inside an address is not taken for a placeholder.
    return QStringLiteral("<a href=\"%1\" style=\"color:%2\">%3</a>")
        .arg(target.toHtmlEscaped(), colour, text.toHtmlEscaped());
}

QLabel* LinkLabel(QWidget* parent, const char* id, const QString& html)
{
    auto* label = new QLabel(html, parent);
    label->setObjectName(QString::fromLatin1(id));
    label->setTextFormat(Qt::RichText);
    label->setOpenExternalLinks(true); // through QDesktopServices
    // Adds keyboard access to the links; the text itself cannot be selected.
    label->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    return label;
}

} // namespace

QString CAboutDlg::VersionLine()
{
    const QString version = QStringLiteral(VELLUMO_VERSION_STRING).section(QLatin1Char('.'), 0, 2);
    return QStringLiteral("Vellumo v") + version + QStringLiteral(" - ") +
           QString::fromLatin1(__DATE__) + QLatin1Char(' ');
}

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(tr("About Vellumo"));
    auto* icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("1026"));
    icon->setPixmap(AppIcon().pixmap(48, 48));
    icon->setFixedSize(48, 48);

    m_version = new QLabel(VersionLine(), this);
    m_version->setObjectName(QStringLiteral("1028"));
    QFont big = m_version->font();
    // A font specified in points reports a pixel size of -1, so it is enlarged in the unit it was
    // set in.
    if (big.pixelSize() > 0)
        big.setPixelSize(big.pixelSize() + 6);
    else
        big.setPointSizeF(big.pointSizeF() + 4.5); // 6 pixels at 96 dpi
    m_version->setFont(big);

    const QString home = HomePageUrl().toString();
    m_home = LinkLabel(this, "1029", Link(this, home, HomePageUrl().host()));
    m_mail = LinkLabel(this, "1030",
                       Link(this, QStringLiteral("mailto:") + SupportMail(), SupportMail()));
    auto* copyright = new QLabel(tr("A screenshot tool for the desktop."), this);

    auto* ok = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    ok->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("1"));
    auto* grid = new QGridLayout(this);
    grid->setHorizontalSpacing(16);
    grid->addWidget(icon, 0, 0, 4, 1, Qt::AlignTop);
    grid->addWidget(m_version, 0, 1);
    grid->addWidget(copyright, 1, 1);
    grid->addWidget(m_home, 2, 1);
    grid->addWidget(m_mail, 3, 1);
    grid->addWidget(ok, 4, 0, 1, 2);
    connect(ok, &QDialogButtonBox::accepted, this, &QDialog::accept);
    // Has to come after the layout is filled, since the size hint is computed from its contents.
    setFixedSize(sizeHint());
}
