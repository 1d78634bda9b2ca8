#pragma once

#include <cstdint>

#include <QFrame>
#include <QImage>
#include <QStringList>

class QLabel;
class RegionSelection;
class WindowSystem;

// The small panel that floats in a corner of the monitor during a selection; it looks
// like a tooltip and never takes pointer input (the pointer stays with the selection).
class CHelperDlgBase : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CHelperDlgBase)

public:
    explicit CHelperDlgBase(QWidget* parent);
    // Refreshes the contents from the selection.
    virtual void Update(const RegionSelection& selection) = 0;
    // The texts shown, for tests and screen readers.
    virtual QStringList Texts() const = 0;
};

// Region mode: a 9x magnifier around the pointer and the position and size line.
class CRegionHelper final : public CHelperDlgBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CRegionHelper)

public:
    // frozen must outlive the panel.
    CRegionHelper(const QImage& frozen, QWidget* parent);
    void Update(const RegionSelection& selection) override;
    QStringList Texts() const override;
    const QImage& magnifier() const { return m_magnified; }

private:
    const QImage& m_frozen;
    QImage m_magnified;
    QPoint m_shownPoint{-1, -1};
    QLabel* m_instruction;
    QLabel* m_magnifier;
    QLabel* m_position;
};

// Object mode: title, class and program of the object under the pointer.
class CObjectHelper final : public CHelperDlgBase
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CObjectHelper)

public:
    CObjectHelper(WindowSystem& ws, QWidget* parent);
    void Update(const RegionSelection& selection) override;
    QStringList Texts() const override;

private:
    WindowSystem& m_ws;
    std::uint32_t m_shownWindow = 0;
    int m_shownRecord = -2; // nothing shown yet
    QLabel* m_title;
    QLabel* m_class;
    QLabel* m_program;
};
