#pragma once

#include "imaging/Rect.h"

#include <functional>

#include <QRect>
#include <QWidget>

class CDrawObj;
class CPropImageDlg;
class CPropLineDlg;
class CPropShapeDlg;
class CPropTextDlg;
class CToolDlgBase;
class DocumentView;
class QVBoxLayout;

// Captions of the four pages; an object's kind picks its page.
namespace proppage {
enum : int
{
    Text = 4002,
    Shape = 4003,
    Image = 4004,
    Line = 4005,
};
} // namespace proppage

// The page an object is edited on; 0 for an object without one.
int PropertyPageFor(const CDrawObj& object);

// Where the window goes: its visible left edge on the object's left edge, its visible top
// 10 pixels below the object, but not so low that its visible bottom leaves the work area.
// window is the whole window rectangle, visible the part that shows; all in screen
// coordinates. Horizontally and above, the work area is not enforced.
QPoint PlaceNearRect(const QRect& object, const QRect& window, const QRect& visible,
                     const QRect& work);

// The small floating window that edits the object properties the colour and size controls
// do not cover. One page shows at a time; the window hides itself when it loses activation,
// on Enter or Esc, and whenever its owner says so. Owned by the main window (Qt parent).
class CToolFrameWnd : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CToolFrameWnd)

public:
    // Document rectangle -> screen rectangle, as the view shows the object now.
    using DocToScreen = std::function<QRect(const Rect&)>;

    explicit CToolFrameWnd(QWidget* owner);

    // Shows the object's page next to it; the page edits the object until the window hides.
    void ShowPropertyPage(int captionId, CDrawObj* object, DocumentView* view,
                          DocToScreen toScreen);
    void ShowPropertyPage(CDrawObj* object, DocumentView* view, DocToScreen toScreen);
    void HidePropertyPage();
    void PlaceNearObject();
    // The work area the window keeps inside; the screen nearest to the owner by default.
    void SetWorkAreaSource(std::function<QRect()> source) { m_workArea = std::move(source); }

    CToolDlgBase* Page() const { return m_pPage; }
    CPropTextDlg* TextPage() const { return m_text; }
    CPropShapeDlg* ShapePage() const { return m_shape; }
    CPropLineDlg* LinePage() const { return m_line; }
    CPropImageDlg* ImagePage() const { return m_image; }

signals:
    // The user closed the window (Enter, Esc, close box): the main window takes the focus.
    void closedByUser();

protected:
    void changeEvent(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

private:
    QRect WorkArea() const;
    void CloseByUser();

    CPropTextDlg* m_text;
    CPropShapeDlg* m_shape;
    CPropLineDlg* m_line;
    CPropImageDlg* m_image;
    CToolDlgBase* m_pPage = nullptr;
    QVBoxLayout* m_layout;
    DocToScreen m_toScreen;
    std::function<QRect()> m_workArea;
    bool m_hiding = false;
};
