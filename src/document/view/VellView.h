#pragma once

#include "command/Command.h"
#include "document/DocumentView.h"
#include "document/view/DrawTools.h"
#include "document/view/EditHistory.h"
#include "imaging/EffectSettings.h"
#include "imaging/PreviewStretch.h"
#include "imaging/Rect.h"
#include "output/ClipboardAnswer.h"

#include <functional>
#include <initializer_list>
#include <optional>
#include <unordered_map>

#include <QImage>
#include <QList>
#include <QPointer>
#include <QTimer>
#include <QWidget>

class CDrawObj;
class CDrawText;
class CVellDoc;
class QPainter;

// The snapshot editor in the centre of the main window: the canvas scaled down to fit
// (never enlarged) and centred, the objects and the handles of the selected ones painted
// over it from a back buffer, the mouse handed to the current drawing tool, the selection,
// the editing commands and their undo history.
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
    // The view's own messages (select by kind finding nothing); a plain message box unless
    // replaced.
    void SetMessageHandler(std::function<void(const QString&)> handler)
    {
        m_message = std::move(handler);
    }

    // For property windows and the colour and size controls.
    const QList<CDrawObj*>& Selection() const { return m_selection; }
    // Sets the colour (size step) of every selected object as one undoable step, and of
    // every new object.
    void ApplyColor(COLORREF color);
    void ApplySize(int sizeIndex);
    // A property window brackets its changes to an object with these; they become one
    // undo step.
    void BeginObjectEdit(CDrawObj* object);
    void EndObjectEdit(CDrawObj* object);

    // Where the scaled canvas lies in the widget; empty while there is none.
    QRect PictureRect() const;
    // Files dropped at a widget point, Ctrl held or not: over a picture (without Ctrl) each
    // picture file becomes an image object, 20 units apart; otherwise the first file is
    // opened as the new snapshot.
    void DropFiles(const QStringList& files, QPoint at, bool ctrl);
    // How often the canvas was stretched to the view's scale: the dearest step of showing
    // a snapshot, watched by tests and benchmarks.
    int RenderCount() const { return m_renderCount; }

    // Coordinates. The scale and origin follow the client size and the canvas.
    float Scale() const { return m_scale; }
    QPointF Origin() const { return {m_originX, m_originY}; }
    QPoint ViewToDoc(QPoint point) const;
    Rect ViewRectToDoc(const Rect& rect) const;
    Rect DocRectToView(const Rect& rect) const;
    // Computes the scale and places the canvas; the stretch itself waits for a paint.
    void RebuildScaledCopy();

    // Selection and editing, for the tools and the commands.
    void SelectDrawObject(CDrawObj* object, bool add);
    void DropFromSelection(CDrawObj* object);
    void SelectInViewRect(const Rect& rect);
    void CropToViewRect(const Rect& rect);
    void DeleteSelection();
    void NudgeSelection(int commandId);
    void RepaintObject(CDrawObj* object);
    // Opens the object's properties: texts are edited in place, the rest ask the frame.
    void ShowProperties(CDrawObj* object);
    void StartTextEditing(CDrawText* text);
    void StopTextEditing();
    CDrawText* EditedText() const { return m_editedText; }

    // Tools.
    CVellDoc& Document() { return m_doc; }
    DrawTools& Tools() { return m_tools; }
    ToolDrag& Drag() { return m_drag; }
    int CurrentToolId() const;
    CDrawTool* FindCurrentTool() const { return m_tools.Find(CurrentToolId()); }
    // Chooses a tool as its command does: a tool other than select clears the selection.
    void SetCurrentTool(int toolId);
    void SetToolCursor(const QCursor& cursor);
    // The rubber band and the crop frame, in view coordinates (right and bottom exclusive).
    void SetNetRect(std::optional<Rect> rect);
    void SetCropFrame(std::optional<Rect> rect);

    EditHistory& History() { return m_history; }

    // DocumentView
    void OnUpdate(DocumentView* sender, int hint, CDrawObj* object,
                  const QList<CDrawObj*>* objects) override;
    bool IsActiveView() const override { return m_bActive; }
    bool IsSelected(const CDrawObj* object) const override;
    void Deselect(CDrawObj* object) override;
    void ClearSelection() override;
    void HidePropertyWindow() override {}
    void InvalidateObject(CDrawObj* object) override;
    void OnContentsCleared() override;

signals:
    void SelectionChanged();
    void PropertiesRequested(CDrawObj* object);
    // Something an update rule reads changed (selection, history, clipboard use).
    void CommandStatesChanged();

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void RegisterCommands();
    void RegisterRecordedDocumentCommands();
    void Arrange(int commandId);
    void SelectByKind(std::initializer_list<const char*> classes, const char* message);
    void Copy();
    void Paste();
    bool TypeIntoText(QKeyEvent* event);
    // Starts making m_pScaled on workers (a window about to show overlaps it with mapping).
    void StartStretch();
    void UpdateStretch();
    void PaintBackBuffer(const QRect& clip);
    void SetDocumentTransform(QPainter& painter) const;
    void PaintTextEditing(QPainter& painter, const CDrawText& text) const;
    // An object painted at the view's scale, kept until it changes or the scale does:
    // texts are dear to paint and every drag repaints the objects it passes over.
    struct Sprite
    {
        QImage image;
        QPoint at; // view coordinates of its top-left corner
    };
    const Sprite& SpriteOf(const CDrawObj* object);
    void InvalidateViewRect(const Rect& rect);
    void EmitSelectionChanged();
    // Runs an edit as one undo step.
    void Recorded(const std::function<void()>& edit, bool withPicture = false);

    CVellDoc& m_doc;
    CommandTarget m_commands;
    ClipboardAnswer m_canPaste;
    DrawTools m_tools;
    ToolDrag m_drag;
    EditHistory m_history;
    std::function<void(const QString&)> m_message;

    QList<CDrawObj*> m_selection; // pointers into the document's list, in selection order
    bool m_bActive = true;
    QImage m_pScaled;          // the canvas at m_scale; null until a paint needs it
    QImage m_spareScaled;      // a former m_pScaled, its memory written again when it fits
    PreviewStretch m_stretch;  // m_pScaled in the making
    bool m_scaledStale = true; // the canvas or the scale changed since the stretch
    int m_imageLeft = 0;
    int m_imageTop = 0;
    int m_scaledWidth = 0;
    int m_scaledHeight = 0;
    float m_originX = 0;
    float m_originY = 0;
    float m_scale = 1.0f;
    QImage m_pBackBuffer;
    std::unordered_map<const CDrawObj*, Sprite> m_sprites;
    QTimer m_rebuildTimer;
    int m_renderCount = 0;

    std::optional<Rect> m_netRect;
    std::optional<Rect> m_cropFrame;
    CDrawText* m_editedText = nullptr;
};
