/*
 * Builds the watermark page and paints a live preview of its result. The controls and m_font hold
 * the edits; Edited() lays them over a copy of the record's effect settings. Both the preview and
 * Apply take their values from Edited(), so the sketch follows what Apply would store. A changed
 * file name goes through LoadPreviewImage, which refreshes m_previewImage, while the other edits
 * only ask for a repaint.
 */
#include "settingsui/PageWatermark.h"

#include "document/Watermark.h"
#include "document/view/ColorButton.h"
#include "settingsui/ValueControls.h"

#include <QComboBox>
#include <QFileDialog>
#include <QFontDialog>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

// Number of characters of a face name that SetFontChoice keeps; a name of 40 loses its last 9.
constexpr int kMaxFaceLength = 31;
// The preview stands for a snapshot of this size, drawn scaled into the page.
constexpr QSize kPreviewPicture(640, 400);

// Builds the font that the font dialog opens with. style is a set of bits, so 5 means bold and
// underlined; ChooseFont packs the same bits again. Sizes below 1 are raised to 1 because
// setPointSize needs a positive value. The colour is not part of a QFont and stays in the choice.
QFont FontOf(const CPageWatermark::FontChoice& choice)
{
    QFont font(choice.face);
    font.setPointSize(std::max(1, choice.size));
    font.setBold(choice.style & 1);
    font.setItalic(choice.style & 2);
    font.setUnderline(choice.style & 4);
    font.setStrikeOut(choice.style & 8);
    return font;
}

// A sketch of a snapshot with the watermark that the page's settings would put on it.
class WatermarkPreview : public QWidget
{
public:
    using Source = std::function<EffectSettings()>;
    // picture is held by reference, so it must stay valid while the widget paints. In return, an
    // image assigned to it later appears at the next repaint without being handed over again.
    WatermarkPreview(QWidget* parent, Source source, const QImage& picture)
        : QWidget(parent), m_source(std::move(source)), m_picture(picture)
    {
        setMinimumSize(160, 100);
        setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        // Fits the 640 by 400 picture into the widget less 2 pixels each way, which leaves room
        // for the frame. A widget of 322 by 302 gives an area of 320 by 200, with 1 pixel free at
        // each side and 51 above and below.
        const QSizeF scaled =
            QSizeF(kPreviewPicture).scaled(QSizeF(size()) - QSizeF(2, 2), Qt::KeepAspectRatio);
        const QRectF area(QPointF((width() - scaled.width()) / 2, (height() - scaled.height()) / 2),
                          scaled);
        painter.fillRect(area, QColor(0xF4, 0xF6, 0xF8));
        painter.setPen(palette().color(QPalette::Mid));
        painter.drawRect(area);
        const EffectSettings settings = m_source();
        // A text mark is rendered anew at each paint, while an image mark was loaded beforehand.
        // If the result is null, only the empty frame remains.
        const QImage mark =
            (settings.StFlags & WatermarkText) ? RenderWatermarkText(settings) : m_picture;
        if (mark.isNull())
            return;
        // The position is worked out in pixels of the full-size picture and scaled afterwards. At
        // scale 0.5, a mark of 100 by 40 placed at (20, 10) is drawn 50 by 20, at (10, 5) from the
        // area's corner. The clip cuts off whatever reaches past the frame.
        const double scale = scaled.width() / kPreviewPicture.width();
        const QPoint at = WatermarkPosition(settings, kPreviewPicture, mark.size());
        painter.setClipRect(area);
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        painter.setOpacity(settings.StOpacity / 100.0);
        painter.drawImage(QRectF(area.topLeft() + QPointF(at) * scale, QSizeF(mark.size()) * scale),
                          mark);
    }

private:
    Source m_source;
    const QImage& m_picture;
};

} // namespace

// Top wins over bottom and left over right if both bits are set. Without either, the middle is
// taken: no bits give 4, the centre, and bottom with right gives 3 * 2 + 2 = 8.
int WatermarkPlacementIndex(DWORD flags)
{
    const int row = (flags & WatermarkTop) ? 0 : (flags & WatermarkBottom) ? 2 : 1;
    const int column = (flags & WatermarkLeft) ? 0 : (flags & WatermarkRight) ? 2 : 1;
    return 3 * row + column;
}

// Reverses WatermarkPlacementIndex for 0 to 8. The row comes from the range and the column from
// the remainder: 5 lies in the middle row and 5 % 3 is 2, so only the right bit is set. An index
// of -1, a combo box without a selection, matches no test and gives 0, the same as the centre.
DWORD WatermarkPlacementBits(int index)
{
    DWORD bits = 0;
    if (index >= 0 && index <= 2)
        bits |= WatermarkTop;
    if (index >= 6 && index <= 8)
        bits |= WatermarkBottom;
    if (index % 3 == 0)
        bits |= WatermarkLeft;
    if (index % 3 == 2)
        bits |= WatermarkRight;
    return bits;
}

CPageWatermark::CPageWatermark(AppSettings& settings, QWidget* parent)
    : CSettingsPage(settings, parent)
{
    m_font = {settings.StTextFont, settings.StTextSize, settings.StTextStyle, settings.StTextColor};
    auto* page = new QVBoxLayout(this);

    auto* kind = new QGroupBox(tr("Watermark"), this);
    auto* kindGrid = new QGridLayout(kind);
    m_imageRadio = Named(new QRadioButton(tr("&Image:"), kind), 1152);
    m_textRadio = Named(new QRadioButton(tr("&Text:"), kind), 1153);
    (settings.StFlags & WatermarkText ? m_textRadio : m_imageRadio)->setChecked(true);
    m_file = Named(new QLineEdit(settings.StFile, kind), 1163);
    m_browse = Named(new QPushButton(tr("Browse..."), kind), 1154);
    m_text = Named(new QLineEdit(settings.StText, kind), 1164);
    m_fontButton = Named(new QPushButton(tr("&Font..."), kind), 1155);
    m_textColor = new CColorButton(kind);
    m_textColor->setToolTip(tr("Text colour"));
    m_textColor->setColor(QColor::fromRgb(ColorToPixel(m_font.color) | 0xFF000000u));
    kindGrid->addWidget(m_imageRadio, 0, 0);
    kindGrid->addWidget(m_file, 0, 1);
    kindGrid->addWidget(m_browse, 0, 2, 1, 2);
    kindGrid->addWidget(m_textRadio, 1, 0);
    kindGrid->addWidget(m_text, 1, 1);
    kindGrid->addWidget(m_fontButton, 1, 2);
    kindGrid->addWidget(m_textColor, 1, 3);
    kindGrid->setColumnStretch(1, 1);
    page->addWidget(kind);

    auto* place = new QGroupBox(tr("Placement"), this);
    auto* grid = new QGridLayout(place);
    auto* positionLabel = new QLabel(tr("&Position:"), place);
    m_position = Named(new QComboBox(place), 1167);
    // The order must match the 3 * row + column numbering, because the list index is converted
    // straight to placement bits.
    m_position->addItems({tr("Top left"), tr("Top centre"), tr("Top right"), tr("Middle left"),
                          tr("Centre"), tr("Middle right"), tr("Bottom left"), tr("Bottom centre"),
                          tr("Bottom right")});
    m_position->setCurrentIndex(WatermarkPlacementIndex(settings.StFlags));
    positionLabel->setBuddy(m_position);
    grid->addWidget(positionLabel, 0, 0);
    grid->addWidget(m_position, 0, 1);
    m_opacity = AddSlider(grid, 1, tr("&Opacity:"), 1166, 100, settings.StOpacity);
    m_offsetX = AddSlider(grid, 2, tr("Offset &X:"), 1169, 100, settings.StOffsetX);
    m_offsetY = AddSlider(grid, 3, tr("Offset &Y:"), 1171, 100, settings.StOffsetY);
    grid->setColumnStretch(1, 1);
    page->addWidget(place);

    // The preview receives a callback and a reference instead of copies, so it needs no notice of
    // what changed, only a repaint.
    m_preview = new WatermarkPreview(
        this, [this] { return Edited(); }, m_previewImage);
    page->addWidget(m_preview, 1);

    connect(m_browse, &QPushButton::clicked, this, &CPageWatermark::BrowseImage);
    connect(m_fontButton, &QPushButton::clicked, this, &CPageWatermark::ChooseFont);
    connect(m_textColor, &CColorButton::colorChanged, this, [this](const QColor& c) {
        // rgb() carries alpha in its top byte, which is masked off before the conversion.
        m_font.color = PixelToColor(c.rgb() & 0xFFFFFFu);
        UpdatePreview();
        emit changed();
    });
    for (QRadioButton* radio : {m_imageRadio, m_textRadio}) {
        connect(radio, &QRadioButton::clicked, this, [this] {
            UpdateEnabling();
            UpdatePreview();
            emit changed();
        });
    }
    connect(m_text, &QLineEdit::textEdited, this, [this] {
        UpdatePreview();
        emit changed();
    });
    // This runs on each keystroke, so a half-typed path that cannot be loaded shows the built-in
    // mark until it is complete.
    connect(m_file, &QLineEdit::textEdited, this, [this] {
        LoadPreviewImage();
        emit changed();
    });
    connect(m_position, &QComboBox::activated, this, [this] {
        UpdatePreview();
        emit changed();
    });
    for (CSliderEdit* slider : {m_opacity, m_offsetX, m_offsetY})
        connect(slider, &CSliderEdit::changed, this, &CPageWatermark::UpdatePreview);
    // These calls come last because LoadPreviewImage ends in UpdatePreview, which dereferences
    // m_preview.
    UpdateEnabling();
    LoadPreviewImage();
}

// Loads the file even while the text mark is chosen, so switching to the image needs no more than
// a repaint. A null result from the file is replaced by the built-in mark.
void CPageWatermark::LoadPreviewImage()
{
    m_previewImage = LoadWatermarkFile(m_file->text());
    if (m_previewImage.isNull())
        m_previewImage = BuiltInWatermark();
    UpdatePreview();
}

// Disabled fields keep their contents and Edited() reads them all, so switching between image and
// text loses neither entry.
void CPageWatermark::UpdateEnabling()
{
    const bool text = m_textRadio->isChecked();
    m_file->setEnabled(!text);
    m_browse->setEnabled(!text);
    m_text->setEnabled(text);
    m_fontButton->setEnabled(text);
    m_textColor->setEnabled(text);
}

void CPageWatermark::UpdatePreview()
{
    // update() only schedules the paint, so several calls within one event lead to a single
    // redraw.
    m_preview->update();
}

// Emits no changed signal of its own; ChooseFont does that after calling it.
void CPageWatermark::SetFontChoice(const FontChoice& font)
{
    m_font = font;
    m_font.face = m_font.face.left(kMaxFaceLength);
    m_textColor->setColor(QColor::fromRgb(ColorToPixel(m_font.color) | 0xFF000000u));
    UpdatePreview();
}

void CPageWatermark::ChooseFont()
{
    bool ok = false;
    const QFont chosen = QFontDialog::getFont(&ok, FontOf(m_font), this, tr("Watermark Font"));
    if (!ok)
        return;
    // Starting from the held choice keeps the colour, which the chosen QFont does not carry.
    FontChoice font = m_font;
    font.face = chosen.family();
    // pointSize() is -1 for a font sized in pixels; the previous size then stays.
    font.size = chosen.pointSize() > 0 ? chosen.pointSize() : m_font.size;
    // Weights above Normal count as bold, so a medium weight is stored as 1 and comes back from
    // FontOf as full bold.
    font.style = (chosen.weight() > QFont::Normal ? 1 : 0) | (chosen.italic() ? 2 : 0) |
                 (chosen.underline() ? 4 : 0) | (chosen.strikeOut() ? 8 : 0);
    SetFontChoice(font);
    emit changed();
}

void CPageWatermark::BrowseImage()
{
    const QString all = QStringLiteral("*.bmp *.dib *.jpg *.jpeg *.jpe *.png *.gif *.tif *.tiff");
    const QStringList filters = {
        QStringLiteral("BMP (*.bmp *.dib)"),
        QStringLiteral("JPEG (*.jpg *.jpeg *.jpe)"),
        QStringLiteral("PNG (*.png)"),
        QStringLiteral("GIF (*.gif)"),
        QStringLiteral("TIFF (*.tif *.tiff)"),
        QStringLiteral("All Supported Formats (%1)").arg(all),
        QStringLiteral("All Files (*)"),
    };
    QFileDialog dialog(this, tr("Watermark Image"), m_file->text());
    dialog.setFileMode(QFileDialog::ExistingFile);
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.setNameFilters(filters);
    // Index 5 is the entry for all supported formats; it has to follow if filters are inserted
    // before it.
    dialog.selectNameFilter(filters[5]);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return;
    // setText does not raise textEdited, so the reload and the signal have to be triggered here.
    m_file->setText(dialog.selectedFiles().constFirst());
    LoadPreviewImage();
    emit changed();
}

EffectSettings CPageWatermark::Edited() const
{
    // Working on a copy leaves the record untouched during previews, and fields without a control
    // on this page keep their stored values.
    EffectSettings s = m_settings.effectSettings();
    // StFlags is put together from the radio pair and the list alone, so no earlier placement bit
    // lingers.
    s.StFlags = (m_textRadio->isChecked() ? DWORD(WatermarkText) : 0u) |
                WatermarkPlacementBits(m_position->currentIndex());
    s.StFile = m_file->text();
    s.StText = m_text->text();
    s.StTextFont = m_font.face;
    s.StTextSize = m_font.size;
    s.StTextStyle = m_font.style;
    s.StTextColor = m_font.color;
    s.StOpacity = m_opacity->value();
    s.StOffsetX = m_offsetX->value();
    s.StOffsetY = m_offsetY->value();
    return s;
}

void CPageWatermark::Apply()
{
    // Edited() starts from the record as the earlier pages left it.
    m_settings.effectSettings() = Edited();
}
