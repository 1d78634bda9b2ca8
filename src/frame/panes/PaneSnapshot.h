#pragma once

#include <QWidget>

class CColorButton;
class CSizeCombo;
class PaneHost;
class QCheckBox;
class QLabel;
class QMenu;
class QToolButton;

// The pane at the left of the main window: new snapshot with the capture-mode selector,
// the five effect switches with the colorize filter, the drawing tools and the object tool
// bar (colour, size, arrange, delete). Quick effect clicks are gathered by the frame's
// timer 438 into one recomposition. UI thread only; host outlives the pane.
class CPaneSnapshot : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPaneSnapshot)

public:
    static constexpr int kModes = 5;
    static constexpr int kFilters = 6;
    static constexpr int kTools = 8;

    explicit CPaneSnapshot(PaneHost& host, QWidget* parent = nullptr);

    // A mode outside 0 ... 4 becomes FullScreen. No capture.
    void SetCaptureMode(int mode);
    int CaptureMode() const { return m_mode; }
    int Filter() const { return m_filter; }
    // The five boxes from an effects word.
    void SetEffectChecks(unsigned effects);
    // The bullet beside the shadow box: the capture holds the window's own shadow.
    void SetShadowMarker(bool visible);
    // Everything shown again from the settings and the command states.
    void Refresh();
    // Timer 438: the effect bits and the filter from the boxes, then one recomposition.
    void OnEffectTimer();

    QToolButton* NewSnapshotButton() const { return m_new; }
    QToolButton* ModeButton() const { return m_modeButton; }
    QCheckBox* EffectBox(unsigned bit) const;
    QToolButton* FilterButton() const { return m_filterButton; }
    QToolButton* ToolButton(int tool) const { return m_tools[tool]; }
    CColorButton* ColorButton() const { return m_color; }
    CSizeCombo* SizeCombo() const { return m_size; }
    QToolButton* ArrangeButton() const { return m_arrange; }
    QToolButton* DeleteButton() const { return m_delete; }
    // Chooses filter f as the drop-down does.
    void ChooseFilter(int filter);

protected:
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    QWidget* BuildTools();
    QWidget* BuildObjectBar();
    void OnEffectClicked();
    void OnWatermarkClicked(bool on);
    void ChooseTool(int tool);
    QLabel* Heading(const QString& text);

    PaneHost& m_host;
    int m_mode = 0;
    int m_filter = 0;
    QToolButton* m_new;
    QToolButton* m_modeButton;
    QMenu* m_modeMenu;
    QLabel* m_marker;
    QCheckBox* m_shadow;
    QCheckBox* m_reflection;
    QCheckBox* m_outline;
    QCheckBox* m_watermark;
    QCheckBox* m_colorize;
    QToolButton* m_filterButton;
    QMenu* m_filterMenu;
    QToolButton* m_tools[kTools] = {};
    CColorButton* m_color = nullptr;
    CSizeCombo* m_size = nullptr;
    QToolButton* m_arrange = nullptr;
    QToolButton* m_delete = nullptr;
};
