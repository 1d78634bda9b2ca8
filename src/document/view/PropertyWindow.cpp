/*
 * Shows one property page at a time in a small tool window and ties an object to that page only
 * while the window is in use. ShowPropertyPage first releases the previous page, then attaches the
 * new object and places the window beside it. Losing activation, the close box, Enter and Esc all
 * end in HidePropertyPage, which releases the object again. m_pPage is the state they share: when
 * it is null, nothing is attached.
 */
#include "document/view/PropertyWindow.h"

#include "document/DrawObj.h"
#include "document/view/PropertyPages.h"

#include <algorithm>

#include <QCloseEvent>
#include <QGuiApplication>
#include <QScreen>
#include <QVBoxLayout>

int PropertyPageFor(const CDrawObj& object)
{
    // The casts are tried in order and the first match wins, so the order matters if one kind
    // derives from another.
    if (dynamic_cast<const CDrawText*>(&object))
        return proppage::Text;
    if (dynamic_cast<const CDrawRect*>(&object))
        return proppage::Shape;
    if (dynamic_cast<const CDrawLine*>(&object))
        return proppage::Line;
    if (dynamic_cast<const CDrawImage*>(&object))
        return proppage::Image;
    return 0;
}

QPoint PlaceNearRect(const QRect& object, const QRect& window, const QRect& visible,
                     const QRect& work)
{
    // Exclusive right and bottom edges, as the rule is stated.
    const int workBottom = work.top() + work.height();
    const int visibleBottom = visible.top() + visible.height();
    const int objectBottom = object.top() + object.height();
    const int left = object.left() + (window.left() - visible.left());
    // The lower of two limits wins. With window and visible both at top 50 and 80 high, and a work
    // area ending at 1000, an object ending at 140 gives min(920, 150) = 150; one ending at 980
    // gives min(920, 990) = 920.
    const int top = std::min(workBottom + window.top() - visibleBottom,
                             window.top() + objectBottom - visible.top() + 10);
    return {left, top};
}

CToolFrameWnd::CToolFrameWnd(QWidget* owner)
    : QWidget(owner,
              Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      m_text(new CPropTextDlg(this)), m_shape(new CPropShapeDlg(this)),
      m_line(new CPropLineDlg(this)), m_image(new CPropImageDlg(this)),
      m_layout(new QVBoxLayout(this))
{
    setGeometry(50, 50, 150, 80);
    m_layout->setContentsMargins(0, 0, 0, 0);
    for (CToolDlgBase* page :
         {static_cast<CToolDlgBase*>(m_text), static_cast<CToolDlgBase*>(m_shape),
          static_cast<CToolDlgBase*>(m_line), static_cast<CToolDlgBase*>(m_image)}) {
        page->hide();
        m_layout->addWidget(page);
        connect(page, &CToolDlgBase::closeRequested, this, &CToolFrameWnd::CloseByUser);
    }
}

void CToolFrameWnd::ShowPropertyPage(CDrawObj* object, DocumentView* view, DocToScreen toScreen)
{
    if (object)
        ShowPropertyPage(PropertyPageFor(*object), object, view, std::move(toScreen));
}

void CToolFrameWnd::ShowPropertyPage(int captionId, CDrawObj* object, DocumentView* view,
                                     DocToScreen toScreen)
{
    // Runs before the switch, so an unknown caption id still releases the old page and leaves the
    // window hidden.
    HidePropertyPage();
    CToolDlgBase* page = nullptr;
    QString caption;
    switch (captionId) {
    case proppage::Text:
        page = m_text;
        caption = tr("Text Properties");
        break;
    case proppage::Shape:
        page = m_shape;
        caption = tr("Shape Properties");
        break;
    case proppage::Image:
        page = m_image;
        caption = tr("Picture Properties");
        break;
    case proppage::Line:
        page = m_line;
        caption = tr("Line Properties");
        break;
    default:
        return;
    }
    setWindowTitle(caption);
    m_pPage = page;
    m_toScreen = std::move(toScreen);
    // A layout skips hidden widgets, so the page must be shown before adjustSize can fit the
    // window to it.
    page->show();
    adjustSize();
    page->AttachObject(object, view);
    PlaceNearObject();
    show();
    raise();
    activateWindow();
    // The page set its focus while the window was hidden; give it again now it shows.
    if (QWidget* focus = page->focusWidget())
        focus->setFocus();
}

void CToolFrameWnd::HidePropertyPage()
{
    if (!m_pPage || m_hiding)
        return;
    // hide() can bring an activation change, and changeEvent would then call this method again;
    // the flag stops that second run.
    m_hiding = true;
    hide();
    CToolDlgBase* page = m_pPage;
    // Cleared before ReleaseObject, so Page() no longer reports a page that is letting go of its
    // object.
    m_pPage = nullptr;
    page->ReleaseObject();
    page->hide();
    m_toScreen = {};
    m_hiding = false;
}

void CToolFrameWnd::PlaceNearObject()
{
    if (!m_pPage || !m_pPage->Object() || !m_toScreen)
        return;
    const QRect object = m_toScreen(m_pPage->Object()->GetBounds(false, true));
    // X11 window managers draw no invisible borders: the frame is what shows.
    const QRect frame = frameGeometry();
    const QPoint at = PlaceNearRect(object, frame, frame, WorkArea());
    if (at != frame.topLeft())
        move(at);
}

QRect CToolFrameWnd::WorkArea() const
{
    // A source that was set wins, then the owner's screen, then the primary screen; with no screen
    // the result is an empty rectangle.
    if (m_workArea)
        return m_workArea();
    const QWidget* owner = parentWidget() ? parentWidget()->window() : nullptr;
    QScreen* screen = owner ? owner->screen() : nullptr;
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void CToolFrameWnd::CloseByUser()
{
    HidePropertyPage();
    emit closedByUser();
}

void CToolFrameWnd::changeEvent(QEvent* event)
{
    // Transient: losing activation hides it as if closed, without activating anything.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow() && isVisible())
        HidePropertyPage();
    QWidget::changeEvent(event);
}

void CToolFrameWnd::closeEvent(QCloseEvent* event)
{
    // Qt must not close the window itself: CloseByUser hides it and releases the object first.
    event->ignore();
    CloseByUser();
}
