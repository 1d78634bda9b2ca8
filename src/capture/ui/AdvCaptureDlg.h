#pragma once

#include "capture/AdvCapture.h"

#include <array>

#include <QDialog>

class QCheckBox;
class QComboBox;
class QSpinBox;

// Edits a copy of the advanced capture record and the index of the template it came from
// (-1 custom). Only OK writes the copy back.
class CAdvCaptureDlg : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAdvCaptureDlg)

public:
    CAdvCaptureDlg(AdvCaptureRecord& record, int& templateIndex, QWidget* parent = nullptr);

    QSpinBox* valueSpin(int index) const { return m_spins.at(size_t(index)); }
    QCheckBox* fixedFrameBox() const { return m_fixedFrame; }
    QComboBox* shapeList() const { return m_shape; }
    QComboBox* templateList() const { return m_templates; }

public slots:
    void accept() override;

private:
    void Load(const AdvCaptureRecord& record);
    void UpdateEnabling();
    void UserChanged();

    AdvCaptureRecord& m_record;
    int& m_templateIndex;
    std::array<QSpinBox*, 10> m_spins{};
    std::array<QWidget*, 8> m_marginLabels{};
    std::array<QWidget*, 3> m_roundLabels{};
    QCheckBox* m_fixedFrame = nullptr;
    QComboBox* m_shape = nullptr;
    QComboBox* m_templates = nullptr;
    bool m_loading = false;
};
