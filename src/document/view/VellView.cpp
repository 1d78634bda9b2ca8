#include "document/view/VellView.h"

#include "command/CommandIds.h"
#include "document/VellDoc.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QPainter>

CVellView::CVellView(CVellDoc& doc, QWidget* parent) : QWidget(parent), m_doc(doc)
{
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Dark);
    setAcceptDrops(true);
    RegisterCommands();
    m_doc.AddView(this);
}

CVellView::~CVellView()
{
    m_doc.RemoveView(this);
}

void CVellView::RegisterCommands()
{
    // The editing commands belong to the view; they stay disabled until the drawing tools
    // give them something to act on.
    m_commands.On({cmd::Undo, "&Undo", "Ctrl+Z;Alt+Backspace"}, {});
    m_commands.On({cmd::Cut, "Cu&t", "Ctrl+X;Shift+Del"}, {});
    m_commands.On({cmd::Copy, "&Copy", "Ctrl+C;Ctrl+Ins"}, {});
    m_commands.On({cmd::Paste, "&Paste", "Ctrl+V;Shift+Ins"}, {});
}

void CVellView::OnUpdate(DocumentView*, int hint, CDrawObj* object, const QList<CDrawObj*>*)
{
    if (hint == HintListRemoved && object)
        Deselect(object);
    Invalidate();
}

bool CVellView::IsSelected(const CDrawObj* object) const
{
    return m_selection.contains(const_cast<CDrawObj*>(object));
}

void CVellView::Deselect(CDrawObj* object)
{
    m_selection.removeAll(object);
}

void CVellView::ClearSelection()
{
    if (m_selection.isEmpty())
        return;
    m_selection.clear();
    Invalidate();
}

void CVellView::InvalidateObject(CDrawObj*)
{
    Invalidate();
}

void CVellView::Invalidate()
{
    m_stale = true;
    m_image = QImage();
    m_scaled = QPixmap();
    update();
}

const QImage& CVellView::Image() const
{
    if (m_stale) {
        const Bitmap32 image = m_doc.RenderFinalImage(false);
        ++m_renderCount;
        m_image = image.IsEmpty() ? QImage() : image.handle().copy();
        m_stale = false;
    }
    return m_image;
}

QRect CVellView::PictureRect() const
{
    const QImage& image = Image();
    if (image.isNull())
        return {};
    QSize size = image.size();
    if (size.width() > width() || size.height() > height())
        size.scale(this->size(), Qt::KeepAspectRatio);
    return QRect(QPoint((width() - size.width()) / 2, (height() - size.height()) / 2), size);
}

QPoint CVellView::ToPicture(const QPoint& p) const
{
    const QRect r = PictureRect();
    if (r.isEmpty())
        return p;
    return QPoint(int((p.x() - r.x()) * qint64(m_image.width()) / r.width()),
                  int((p.y() - r.y()) * qint64(m_image.height()) / r.height()));
}

void CVellView::paintEvent(QPaintEvent*)
{
    const QRect target = PictureRect();
    if (target.isEmpty())
        return;
    const qreal ratio = devicePixelRatioF();
    const QSize pixels = (QSizeF(target.size()) * ratio).toSize();
    if (m_scaled.isNull() || m_scaled.size() != pixels) {
        // Smooth scaling of a large picture is slow: done once per size, not per repaint.
        m_scaled = QPixmap::fromImage(
            m_image.size() == pixels
                ? m_image
                : m_image.scaled(pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
        m_scaled.setDevicePixelRatio(ratio);
    }
    QPainter painter(this);
    painter.drawPixmap(target.topLeft(), m_scaled);
}

void CVellView::dragEnterEvent(QDragEnterEvent* event)
{
    if (event->mimeData()->hasUrls())
        event->acceptProposedAction();
}

void CVellView::dropEvent(QDropEvent* event)
{
    QStringList files;
    for (const QUrl& url : event->mimeData()->urls())
        if (url.isLocalFile())
            files << url.toLocalFile();
    event->acceptProposedAction();
    window()->activateWindow();
    DropFiles(files, event->position().toPoint(), event->modifiers() & Qt::ControlModifier);
}

void CVellView::DropFiles(const QStringList& files, QPoint at, bool ctrl)
{
    if (files.isEmpty())
        return;
    if (!m_doc.HasPicture() || ctrl) {
        m_doc.OpenImageFile(files.first());
        return;
    }
    // The view shows the final image, whose top-left corner is the image extent's.
    const Rect extent = m_doc.GetImageExtent();
    QPoint point = ToPicture(at) + QPoint(extent.left, extent.top);
    bool first = true;
    for (const QString& file : files) {
        CDrawObj* object = m_doc.AddImageObject(file, point);
        if (!object)
            continue; // not a picture: ignored
        if (first)
            m_selection.clear();
        m_selection.append(object);
        first = false;
        point += QPoint(20, 20);
    }
    if (!first)
        m_doc.NotifyViews(nullptr, HintRebuild);
}
