#pragma once

#include "imaging/EffectSettings.h"

#include <QDialog>

class QCheckBox;
class QLineEdit;
class QSlider;

// Edits one save options word: the JPEG quality (slider and number field kept in step)
// and the keep-transparency bit. OK keeps only those two; other bits are dropped.
class CImgOptionsDlg : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CImgOptionsDlg)

public:
    CImgOptionsDlg(QWidget* parent, DWORD options);

    // The edited word; valid after OK.
    DWORD options() const { return m_options; }

    QSlider* qualitySlider() const { return m_slider; }
    QLineEdit* qualityEdit() const { return m_edit; }
    QCheckBox* transparencyBox() const { return m_alpha; }

public slots:
    void accept() override;

private:
    static int ParseQuality(const QString& text);

    QSlider* m_slider = nullptr;
    QLineEdit* m_edit = nullptr;
    QCheckBox* m_alpha = nullptr;
    DWORD m_options = 0;
};
