/*
 * Provides the small property pages for text, shape, line and image objects, which write each
 * change straight into the attached object. A page works between AttachObject and ReleaseObject;
 * the base class opens an object edit on the view at the first and closes it at the second.
 * Attaching loads the controls from the object, with signals blocked where filling them would look
 * like user input. After that the controls' handlers change the object, and the document's views
 * are told to repaint where the page does it itself.
 */
#include "document/view/PropertyPages.h"

#include "document/DrawObj.h"
#include "document/VellDoc.h"
#include "document/view/VellView.h"

#include <cmath>

#include <QAbstractItemView>
#include <QComboBox>
#include <QEvent>
#include <QFontComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalBlocker>
#include <QSlider>
#include <QToolButton>

namespace {

constexpr int kFontSizes[] = {24, 32, 48, 96, 182};

// A QFont set in points reports a pixel size of -1, so the point size is used then. A text without
// a font gives 0.
qreal FontSizeOf(const CDrawText& text)
{
    if (!text.m_textStyle.font)
        return 0;
    const QFont& font = *text.m_textStyle.font;
    return font.pixelSize() > 0 ? font.pixelSize() : font.pointSizeF();
}

QToolButton* FormatButton(QWidget* parent, const QString& text, const QString& tip)
{
    auto* button = new QToolButton(parent);
    button->setText(text);
    button->setToolTip(tip);
    button->setCheckable(true);
    button->setAutoRaise(true);
    // Clicking a button must not take the keyboard focus away from the text being typed.
    button->setFocusPolicy(Qt::NoFocus);
    return button;
}

// 1 is centre and 2 is right; every other number counts as left.
Qt::Alignment EditAlignment(int alignment)
{
    return alignment == 1 ? Qt::AlignHCenter : alignment == 2 ? Qt::AlignRight : Qt::AlignLeft;
}

// Starts small: the window is sized to its page, and the user can make it larger.
class TextEdit : public QPlainTextEdit
{
public:
    using QPlainTextEdit::QPlainTextEdit;
    QSize sizeHint() const override { return {300, 96}; }
};

} // namespace

QString SampleText()
{
    return QObject::tr("Type your text");
}

// --- CToolDlgBase -----------------------------------------------------------------------

void CToolDlgBase::AttachObject(CDrawObj* object, DocumentView* view)
{
    // Both are stored before the edit is opened. A view that is not a CVellView gets no edit
    // bracket.
    m_pObject = object;
    m_pView = view;
    // Everything changed while the page is open is undone in one step.
    if (auto* editor = dynamic_cast<CVellView*>(view); editor && object)
        editor->BeginObjectEdit(object);
}

// The edit is closed while the object is still known; only then are the pointers cleared, so a
// second call does nothing.
void CToolDlgBase::ReleaseObject()
{
    if (auto* editor = dynamic_cast<CVellView*>(m_pView); editor && m_pObject)
        editor->EndObjectEdit(m_pObject);
    m_pObject = nullptr;
    m_pView = nullptr;
}

// Sees only keys that the focused control did not use itself: Return in the multi-line text field
// starts a new line there instead of closing the page.
void CToolDlgBase::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape || event->key() == Qt::Key_Return ||
        event->key() == Qt::Key_Enter) {
        emit closeRequested();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CToolDlgBase::RepaintObject()
{
    // An object that belongs to no document has no views to tell.
    if (m_pObject && m_pObject->m_pDoc)
        m_pObject->m_pDoc->NotifyViews(nullptr, HintObject, m_pObject);
}

// --- CPropTextDlg -----------------------------------------------------------------------

CPropTextDlg::CPropTextDlg(QWidget* parent)
    : CToolDlgBase(parent), m_edit(new TextEdit(this)), m_family(new QFontComboBox(this)),
      m_size(new QComboBox(this))
{
    // Tab leaves the field instead of being typed into the text.
    m_edit->setTabChangesFocus(true);
    m_edit->setMinimumSize(240, 72);
    m_family->setEditable(false);
    m_family->view()->setMinimumWidth(285);
    m_family->setCurrentFont(QFont(QStringLiteral("Arial")));
    m_size->setEditable(true);
    // A typed size is used without being added to the list.
    m_size->setInsertPolicy(QComboBox::NoInsert);
    for (int size : kFontSizes)
        m_size->addItem(QString::number(size));
    m_size->setMinimumContentsLength(4);

    const QString styles[3][2] = {
        {tr("B"), tr("Bold")}, {tr("I"), tr("Italic")}, {tr("U"), tr("Underline")}};
    auto* bar = new QHBoxLayout;
    bar->setSpacing(0);
    // Button i stands for bit 1 << i, so bold is 1, italic 2 and underline 4. This order has to
    // agree with the FontBold and FontItalic bits that SetStyleBit compares, and with the order in
    // SyncButtons.
    for (int i = 0; i < 3; ++i) {
        m_style[i] = FormatButton(this, styles[i][0], styles[i][1]);
        QFont font = m_style[i]->font();
        font.setBold(i == 0);
        font.setItalic(i == 1);
        font.setUnderline(i == 2);
        m_style[i]->setFont(font);
        bar->addWidget(m_style[i]);
        connect(m_style[i], &QToolButton::clicked, this,
                [this, i](bool on) { SetStyleBit(1 << i, on); });
    }
    bar->addSpacing(6);
    const QString aligns[3][2] = {
        {tr("L"), tr("Align Left")}, {tr("C"), tr("Centre")}, {tr("R"), tr("Align Right")}};
    // Here the button's index is itself the alignment number that EditAlignment reads: 0 left, 1
    // centre, 2 right.
    for (int i = 0; i < 3; ++i) {
        m_align[i] = FormatButton(this, aligns[i][0], aligns[i][1]);
        bar->addWidget(m_align[i]);
        connect(m_align[i], &QToolButton::clicked, this, [this, i] { SetAlignment(i); });
    }

    auto* grid = new QGridLayout(this);
    grid->setContentsMargins(6, 6, 6, 6);
    grid->addWidget(m_edit, 0, 0, 1, 3);
    grid->addWidget(m_family, 1, 0);
    grid->addWidget(m_size, 1, 1);
    grid->addLayout(bar, 1, 2);
    grid->setColumnStretch(0, 1);
    grid->setRowStretch(0, 1);

    connect(m_edit, &QPlainTextEdit::textChanged, this, &CPropTextDlg::OnTextChanged);
    // activated comes from a choice by the user, not from setEditText, so showing the object's
    // size does not apply it again.
    connect(m_size, &QComboBox::activated, this, [this](int index) {
        ApplySizeText(m_size->itemText(index));
        m_size->setFocus();
    });
    // Lets eventFilter notice when the user leaves the box with a size typed in.
    m_size->installEventFilter(this);
    connect(m_family, &QFontComboBox::activated, this, [this] {
        if (CDrawText* text = Text())
            text->SetFontFamily(m_family->currentFont().family());
    });
    SyncButtons();
}

CDrawText* CPropTextDlg::Text() const
{
    return dynamic_cast<CDrawText*>(m_pObject);
}

// Loads the object's style and text into the controls. An empty text gets the sample text and is
// marked as a placeholder, which ReleaseObject uses to tell an untouched text from a written one.
void CPropTextDlg::AttachObject(CDrawObj* object, DocumentView* view)
{
    CToolDlgBase::AttachObject(object, view);
    CDrawText* text = Text();
    if (!text)
        return;
    const std::optional<QFont>& font = text->m_textStyle.font;
    // A text without a font shows all three styles as off.
    m_bold = font && font->bold();
    m_italic = font && font->italic();
    m_underline = font && font->underline();
    const int alignment = text->m_textStyle.alignment;
    m_alignment = alignment == 1 || alignment == 2 ? alignment : 0;
    m_size->setEditText(QString::number(int(FontSizeOf(*text))));
    if (const std::optional<QString> family = GetFamilyName(text->m_textStyle)) {
        const QSignalBlocker block(m_family);
        m_family->setCurrentFont(QFont(*family));
    }
    // Must be read before SetText puts the sample text in, after which the text is no longer
    // empty.
    m_bPlaceholder = text->m_text.isEmpty();
    if (m_bPlaceholder)
        text->SetText(SampleText());
    {
        // Without the block, setPlainText would run OnTextChanged, which clears m_bPlaceholder,
        // and an untouched sample would stay in the document.
        const QSignalBlocker block(m_edit);
        m_edit->setPlainText(text->m_text);
    }
    // With everything selected, the first key typed replaces the sample text.
    m_edit->selectAll();
    m_edit->ensureCursorVisible();
    m_edit->setFocus();
    SyncButtons();
}

void CPropTextDlg::ReleaseObject()
{
    CDrawText* text = Text();
    // A text that still holds the untouched sample, or that was emptied, is not worth keeping and
    // leaves the document.
    if (text && (m_bPlaceholder || text->m_text.isEmpty())) {
        CVellDoc* doc = text->m_pDoc;
        // The removal is skipped if the document no longer holds the text.
        if (doc && doc->Contains(text)) {
            text->Invalidate();
            doc->RemoveObject(text);
        }
    }
    {
        // The object is still attached at this point, so an unblocked clear would store an empty
        // text in it.
        const QSignalBlocker block(m_edit);
        m_edit->clear();
    }
    m_bPlaceholder = false;
    CToolDlgBase::ReleaseObject();
}

void CPropTextDlg::OnTextChanged()
{
    CDrawText* text = Text();
    if (!text)
        return;
    // Any edit makes the text the user's own, even if it ends up reading the same as the sample.
    m_bPlaceholder = false;
    text->SetText(m_edit->toPlainText());
}

// Applies a size that was picked or typed. " 48 " is trimmed and gives 48, while "abc" gives 0.
// The box is then rewritten from the object, so it shows the size really in use rather than what
// was typed.
void CPropTextDlg::ApplySizeText(const QString& value)
{
    CDrawText* text = Text();
    if (!text)
        return;
    // Not a number reads as 0, which the object raises to its smallest size.
    text->SetFontSize(value.trimmed().toInt());
    // The size taken by the object also becomes the default sizeIndex.
    TheObjectDefaults().sizeIndex = text->m_sizeIndex;
    m_size->setEditText(QString::number(int(FontSizeOf(*text))));
}

// Applies a typed size when the box loses the focus. The event still goes on to the base class, so
// the box handles it as usual.
bool CPropTextDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_size && event->type() == QEvent::FocusOut && Text())
        ApplySizeText(m_size->currentText());
    return CToolDlgBase::eventFilter(watched, event);
}

// The nested choice picks which member to assign: bold, italic, or underline for any other bit.
// The object is changed next, then the buttons are brought in line and typing can go on in the
// text field.
void CPropTextDlg::SetStyleBit(int bit, bool on)
{
    (bit == FontBold ? m_bold : bit == FontItalic ? m_italic : m_underline) = on;
    if (CDrawText* text = Text())
        text->SetFontStyleBit(bit, on);
    SyncButtons();
    m_edit->setFocus();
}

void CPropTextDlg::SetAlignment(int alignment)
{
    m_alignment = alignment;
    if (CDrawText* text = Text())
        text->SetAlignment(alignment);
    SyncButtons();
    m_edit->setFocus();
}

// Brings the buttons and the text field in line with the stored style and alignment. setChecked
// does not emit clicked, so this cannot call back into SetStyleBit or SetAlignment.
void CPropTextDlg::SyncButtons()
{
    m_style[0]->setChecked(m_bold);
    m_style[1]->setChecked(m_italic);
    m_style[2]->setChecked(m_underline);
    for (int i = 0; i < 3; ++i)
        m_align[i]->setChecked(m_alignment == i);
    // The default option aligns the whole field at once, leaving the text itself unchanged.
    QTextOption option = m_edit->document()->defaultTextOption();
    option.setAlignment(EditAlignment(m_alignment));
    m_edit->document()->setDefaultTextOption(option);
}

// --- CPropShapeDlg ----------------------------------------------------------------------

CPropShapeDlg::CPropShapeDlg(QWidget* parent) : CToolDlgBase(parent), m_kind(new QComboBox(this))
{
    // The position in this list is stored as m_shapeKind, so the order must stay 0 rectangle, 1
    // rounded rectangle, 2 ellipse, as the shape tools number them.
    m_kind->addItems({tr("Rectangle"), tr("Rounded Rectangle"), tr("Ellipse")});
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(new QLabel(tr("Shape:"), this));
    layout->addWidget(m_kind, 1);
    connect(m_kind, &QComboBox::activated, this, &CPropShapeDlg::OnKindChosen);
}

void CPropShapeDlg::AttachObject(CDrawObj* object, DocumentView* view)
{
    CToolDlgBase::AttachObject(object, view);
    // An unknown kind is shown as the nearest entry, 5 as Ellipse for instance. The object keeps
    // its value, because setCurrentIndex does not emit activated.
    if (auto* shape = dynamic_cast<CDrawRect*>(object))
        m_kind->setCurrentIndex(std::clamp(shape->m_shapeKind, 0, 2));
}

void CPropShapeDlg::OnKindChosen(int kind)
{
    auto* shape = dynamic_cast<CDrawRect*>(m_pObject);
    if (!shape)
        return;
    // Stored even if the shape is in no document; only the repaint below needs one.
    shape->m_shapeKind = kind;
    CVellDoc* doc = shape->m_pDoc;
    if (!doc)
        return;
    // The highlight areas follow the outline while colorize is on.
    if (doc->UpdateComposition(nullptr))
        doc->NotifyViews(nullptr, HintRebuild);
    else
        doc->NotifyViews(nullptr, HintObject, shape);
}

// --- CPropLineDlg -----------------------------------------------------------------------

CPropLineDlg::CPropLineDlg(QWidget* parent) : CToolDlgBase(parent)
{
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(10, 10, 10, 10);
    layout->addWidget(new QLabel(tr("A line has no further properties."), this));
}

// --- CPropImageDlg ----------------------------------------------------------------------

CPropImageDlg::CPropImageDlg(QWidget* parent)
    : CToolDlgBase(parent), m_slider(new QSlider(Qt::Horizontal, this)), m_edit(new QLineEdit(this))
{
    m_slider->setRange(0, 100);
    m_slider->setMinimumWidth(140);
    m_edit->setMaxLength(3);
    // Room for four digits although three can be typed, plus some space for the frame.
    m_edit->setFixedWidth(m_edit->fontMetrics().horizontalAdvance(QStringLiteral("0000")) + 12);
    m_edit->setAlignment(Qt::AlignRight);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 6, 6, 6);
    layout->addWidget(new QLabel(tr("Opacity:"), this));
    layout->addWidget(m_slider, 1);
    layout->addWidget(m_edit);
    layout->addWidget(new QLabel(QStringLiteral("%"), this));
    connect(m_slider, &QSlider::valueChanged, this, &CPropImageDlg::OnSliderMoved);
    // textEdited is emitted for typing but not for setText, so OnSliderMoved can write the field
    // without starting a loop.
    connect(m_edit, &QLineEdit::textEdited, this, [this] { OnEditChanged(false); });
    m_edit->installEventFilter(this);
}

void CPropImageDlg::AttachObject(CDrawObj* object, DocumentView* view)
{
    CToolDlgBase::AttachObject(object, view);
    auto* image = dynamic_cast<CDrawImage*>(object);
    if (!image)
        return;
    // An opacity outside 0 to 100 would be clipped by the slider, and with signals on the clipped
    // value would be written back into the object merely by opening the page.
    const QSignalBlocker block(m_slider);
    m_edit->setText(QString::number(image->m_opacity));
    m_slider->setValue(image->m_opacity);
}

// Reads the leading digits and stops at the first other character: "5a" gives 5 and "abc" gives 0.
// "250" passes 2 and 25, reaches 250 and returns 100, which also keeps the sum from overflowing.
// An empty field means 100.
int CPropImageDlg::OpacityFromText(const QString& text)
{
    if (text.isEmpty())
        return 100;
    int value = 0;
    for (QChar c : text) {
        if (!c.isDigit())
            break;
        value = value * 10 + c.digitValue();
        if (value > 100)
            return 100;
    }
    return value;
}

// While typing, the field is left as it is, so it can be emptied and filled again; only on leaving
// is it rewritten as the number in use. An emptied field thus stores 100 at once but shows it only
// later.
void CPropImageDlg::OnEditChanged(bool leaving)
{
    const int value = OpacityFromText(m_edit->text());
    {
        // Otherwise the slider would run OnSliderMoved and overwrite the field in the middle of
        // typing.
        const QSignalBlocker block(m_slider);
        m_slider->setValue(value);
    }
    if (leaving)
        m_edit->setText(QString::number(value));
    StoreOpacity(value);
}

void CPropImageDlg::OnSliderMoved(int value)
{
    m_edit->setText(QString::number(value));
    StoreOpacity(std::min(value, 100));
}

void CPropImageDlg::StoreOpacity(int value)
{
    auto* image = dynamic_cast<CDrawImage*>(m_pObject);
    // An unchanged value causes no repaint, as when the field loses the focus without an edit.
    if (!image || image->m_opacity == value)
        return;
    image->m_opacity = value;
    RepaintObject();
}

bool CPropImageDlg::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == m_edit && event->type() == QEvent::FocusOut)
        OnEditChanged(true);
    return CToolDlgBase::eventFilter(watched, event);
}
