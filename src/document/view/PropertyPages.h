#pragma once

#include <QWidget>

class CDrawObj;
class CDrawImage;
class CDrawRect;
class CDrawText;
class DocumentView;
class QComboBox;
class QFontComboBox;
class QLineEdit;
class QPlainTextEdit;
class QSlider;
class QToolButton;

// The text a new, still empty text object shows until the user types.
QString SampleText();

// One page of the property window: edits one object between AttachObject and ReleaseObject.
// The object belongs to the document; the page only points at it. UI thread only.
class CToolDlgBase : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CToolDlgBase)

public:
    using QWidget::QWidget;

    virtual void AttachObject(CDrawObj* object, DocumentView* view);
    virtual void ReleaseObject();
    CDrawObj* Object() const { return m_pObject; }

signals:
    // Enter or Esc: the window hides and the main window gets the focus back.
    void closeRequested();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    // Repaints the object's area in the views.
    void RepaintObject();

    CDrawObj* m_pObject = nullptr;
    DocumentView* m_pView = nullptr;
};

// Text, font family, size, style and alignment of a text object.
class CPropTextDlg : public CToolDlgBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPropTextDlg)

public:
    explicit CPropTextDlg(QWidget* parent = nullptr);

    void AttachObject(CDrawObj* object, DocumentView* view) override;
    // Removes a text that is still the sample or empty.
    void ReleaseObject() override;

    bool IsPlaceholder() const { return m_bPlaceholder; }
    QPlainTextEdit* Edit() const { return m_edit; }
    QComboBox* SizeBox() const { return m_size; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    CDrawText* Text() const;
    void OnTextChanged();
    void ApplySizeText(const QString& text);
    void SetStyleBit(int bit, bool on);
    void SetAlignment(int alignment);
    void SyncButtons();

    QPlainTextEdit* m_edit;
    QFontComboBox* m_family;
    QComboBox* m_size;
    QToolButton* m_style[3];
    QToolButton* m_align[3];
    bool m_bold = false;
    bool m_italic = false;
    bool m_underline = false;
    int m_alignment = 0;
    bool m_bPlaceholder = false;
};

// The kind of a shape: rectangle, rounded rectangle or ellipse.
class CPropShapeDlg : public CToolDlgBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPropShapeDlg)

public:
    explicit CPropShapeDlg(QWidget* parent = nullptr);
    void AttachObject(CDrawObj* object, DocumentView* view) override;
    QComboBox* KindBox() const { return m_kind; }

private:
    void OnKindChosen(int kind);
    QComboBox* m_kind;
};

// Lines have nothing beyond colour and size.
class CPropLineDlg : public CToolDlgBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPropLineDlg)

public:
    explicit CPropLineDlg(QWidget* parent = nullptr);
};

// The opacity of a picture, as a slider and a number.
class CPropImageDlg : public CToolDlgBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPropImageDlg)

public:
    explicit CPropImageDlg(QWidget* parent = nullptr);
    void AttachObject(CDrawObj* object, DocumentView* view) override;
    QLineEdit* OpacityEdit() const { return m_edit; }
    QSlider* OpacitySlider() const { return m_slider; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The edit's text as an opacity: empty 100, leading digits read, above 100 clamped.
    static int OpacityFromText(const QString& text);
    void OnEditChanged(bool leaving);
    void OnSliderMoved(int value);
    void StoreOpacity(int value);

    QSlider* m_slider;
    QLineEdit* m_edit;
};
