#pragma once

#include <array>
#include <memory>

#include <QCursor>
#include <QPoint>

class CVellView;

// The drawing tools by number; the number is what DrawTool holds.
enum ToolId : int
{
    ToolSelect = 0,
    ToolCrop = 1,
    ToolRectangle = 2,
    ToolRoundRectangle = 3,
    ToolEllipse = 4,
    ToolLine = 5,
    ToolArrow = 6,
    ToolText = 7,
    ToolCount = 8,
};

// The drag state every tool shares: there is one mouse and one view.
struct ToolDrag
{
    enum Mode : int
    {
        None = 0,
        Net = 1, // rubber band
        Move = 2,
        Size = 3, // a handle, or the crop frame
    };
    int selectMode = None;
    int dragHandle = 0;
    Qt::KeyboardModifiers downFlags;
    QPoint downPoint; // view coordinates of the last press
    QPoint lastPoint; // view coordinates of the last pointer position
    QPoint lastDocPoint;
    bool captured = false; // the press went to the view and the button is still down
};

// One tool: what a press, move, release and double click in the view do while it is the
// current one. Points are in view coordinates. Tools keep no state of their own beyond the
// shared drag; the view owns them.
class CDrawTool
{
public:
    CDrawTool(int toolId, QCursor cursor);
    virtual ~CDrawTool() = default;
    CDrawTool(const CDrawTool&) = delete;
    CDrawTool& operator=(const CDrawTool&) = delete;

    int ToolId() const { return m_toolId; }
    const QCursor& Cursor() const { return m_cursor; }

    virtual void OnToolButtonDown(CVellView& view, Qt::KeyboardModifiers flags, QPoint point);
    virtual void OnToolDoubleClick(CVellView& view, Qt::KeyboardModifiers flags, QPoint point);
    virtual void OnToolButtonUp(CVellView& view, Qt::KeyboardModifiers flags, QPoint point);
    virtual void OnToolMouseMove(CVellView& view, Qt::KeyboardModifiers flags, QPoint point);
    virtual void OnToolProperties(CVellView& view);
    // Back to the select tool.
    virtual void OnToolCancel(CVellView& view);

private:
    int m_toolId;
    QCursor m_cursor;
};

class CSelectTool : public CDrawTool
{
public:
    CSelectTool();
    void OnToolButtonDown(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolDoubleClick(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolButtonUp(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolMouseMove(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolProperties(CVellView& view) override;
};

class CCropTool : public CDrawTool
{
public:
    CCropTool();
    void OnToolButtonDown(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolButtonUp(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolMouseMove(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
};

// Rectangle, rounded rectangle, ellipse, line and arrow: one class, told apart by the id.
class CRectTool : public CDrawTool
{
public:
    explicit CRectTool(int toolId);
    void OnToolButtonDown(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolDoubleClick(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolButtonUp(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolMouseMove(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;

private:
    bool m_bCreating = false; // the next move creates the shape
};

class CTextTool : public CDrawTool
{
public:
    CTextTool();
    void OnToolButtonDown(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolDoubleClick(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolButtonUp(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
    void OnToolMouseMove(CVellView& view, Qt::KeyboardModifiers flags, QPoint point) override;
};

// The eight tools in ToolId order.
class DrawTools
{
public:
    DrawTools();
    // Null for a number that names no tool.
    CDrawTool* Find(int toolId) const;
    CSelectTool& Select() const;

private:
    std::array<std::unique_ptr<CDrawTool>, ToolCount> m_tools;
};
