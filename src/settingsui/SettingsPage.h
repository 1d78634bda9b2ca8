#pragma once

#include "app/AppSettings.h"

#include <vector>

#include <QWidget>

class CColorTriple;
class CSliderEdit;
class QCheckBox;
class QGridLayout;
class QLayout;

// One page of the settings dialog. A page loads its controls from the record when it is
// made, reports every user change through changed(), and writes its controls back only in
// Apply, so a dialog that is cancelled leaves the record as it was.
//
// Controls carry their numeric id as object name, so tests and accessibility find them.
// settings must outlive the page. UI thread only.
class CSettingsPage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSettingsPage)

public:
    explicit CSettingsPage(AppSettings& settings, QWidget* parent = nullptr);

    virtual void Apply() = 0;
    // Checks input that Apply cannot store as typed; false with message set refuses the
    // Apply of every page.
    virtual bool Validate(QString* message) const
    {
        (void)message;
        return true;
    }

    // The control with this id, or null.
    template <class T> T* Control(int id) const { return findChild<T*>(QString::number(id)); }

signals:
    void changed();

protected:
    // A check box for one bit of Flags; inverted boxes are checked while the bit is clear.
    // Clicking it reports a change; ApplyFlagBoxes writes every such box.
    QCheckBox* AddFlagBox(QLayout* layout, int id, const QString& text, DWORD bit,
                          bool inverted = false);
    void ApplyFlagBoxes();
    // A labelled trackbar and number field (ids editId - 1, editId) in row of grid.
    CSliderEdit* AddSlider(QGridLayout* grid, int row, const QString& label, int editId,
                           int maximum, int value);
    // A labelled colour button and RRGGBB field (ids buttonId, buttonId + 1).
    CColorTriple* AddColor(QGridLayout* grid, int row, const QString& label, int buttonId,
                           COLORREF color);

    AppSettings& m_settings;

private:
    struct FlagBox
    {
        QCheckBox* box;
        DWORD bit;
        bool inverted;
    };
    std::vector<FlagBox> m_flagBoxes;
};

// Gives widget its control id as object name and returns it.
template <class T> T* Named(T* widget, int id)
{
    widget->setObjectName(QString::number(id));
    return widget;
}
