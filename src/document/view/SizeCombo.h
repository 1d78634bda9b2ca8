#pragma once

#include <QComboBox>

// The five size steps of the drawing objects, smallest first, each with a line of its pen
// width. sizeIndexChanged is emitted for the user's choice only, never by setSizeIndex.
class CSizeCombo : public QComboBox
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSizeCombo)

public:
    static constexpr int kSteps = 5;

    explicit CSizeCombo(QWidget* parent = nullptr);

    int sizeIndex() const { return currentIndex(); }
    // Out-of-range steps are clamped to 0 ... 4.
    void setSizeIndex(int sizeIndex);

signals:
    void sizeIndexChanged(int sizeIndex);
};
