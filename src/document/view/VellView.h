#pragma once

#include "command/Command.h"
#include "document/DocumentView.h"

#include <QImage>
#include <QList>
#include <QPixmap>
#include <QWidget>

class CVellDoc;

// The snapshot in the centre of the main window: the final image scaled down to fit and
// centred, never enlarged. It owns the selection and takes dropped files. The picture is
// rendered only when it is needed (a paint, a geometry question), so a window kept hidden
// never renders it.
//
// doc must outlive the view; the view attaches itself to the document and detaches when it
// goes. UI thread only.
class CVellView : public QWidget, public DocumentView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CVellView)

public:
    explicit CVellView(CVellDoc& doc, QWidget* parent = nullptr);
    ~CVellView() override;

    // The commands the view handles; first in the routing chain.
    const CommandTarget& Commands() const { return m_commands; }

    // Where the picture is drawn inside the widget; empty without a picture.
    QRect PictureRect() const;
    // A widget point as a picture pixel (may lie outside the picture).
    QPoint ToPicture(const QPoint& widgetPoint) const;
    // Files dropped at a widget point, Ctrl held or not: over a picture (without Ctrl) each
    // picture file becomes an image object, 20 pixels apart; otherwise the first file is
    // opened as the new snapshot.
    void DropFiles(const QStringList& files, QPoint at, bool ctrl);

    // How often the final image was rendered for the screen: the dearest step of showing
    // a snapshot, watched by tests and benchmarks.
    int RenderCount() const { return m_renderCount; }

    // DocumentView
    void OnUpdate(DocumentView* sender, int hint, CDrawObj* object,
                  const QList<CDrawObj*>* objects) override;
    bool IsActiveView() const override { return true; }
    bool IsSelected(const CDrawObj* object) const override;
    void Deselect(CDrawObj* object) override;
    void ClearSelection() override;
    void HidePropertyWindow() override {}
    void InvalidateObject(CDrawObj* object) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void RegisterCommands();
    void Invalidate();
    const QImage& Image() const;

    CVellDoc& m_doc;
    CommandTarget m_commands;
    QList<CDrawObj*> m_selection; // pointers into the document's list
    // Caches: the rendered picture and its scaled copy for the current size.
    mutable QImage m_image;
    mutable bool m_stale = true;
    mutable int m_renderCount = 0;
    QPixmap m_scaled;
};
