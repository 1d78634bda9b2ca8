#pragma once

#include "settingsui/SettingsPage.h"

#include <QImage>

class CColorButton;
class CSliderEdit;
class QComboBox;
class QLineEdit;
class QPushButton;
class QRadioButton;

// The watermark: an image file or a text with its font, where it sits, and its opacity,
// with a small preview. The font choice lives in the page until Apply.
class CPageWatermark : public CSettingsPage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CPageWatermark)

public:
    explicit CPageWatermark(AppSettings& settings, QWidget* parent = nullptr);
    void Apply() override;

    // The font fields as the page holds them.
    struct FontChoice
    {
        QString face;
        int size = 0;
        int style = 0; // 1 bold, 2 italic, 4 underline, 8 strikeout
        COLORREF color = 0;
    };
    const FontChoice& fontChoice() const { return m_font; }
    void SetFontChoice(const FontChoice& font);
    void ChooseFont();
    void BrowseImage();

private:
    // The watermark fields as the controls hold them, the rest from the record.
    EffectSettings Edited() const;
    void UpdateEnabling();
    void UpdatePreview();
    void LoadPreviewImage();

    FontChoice m_font;
    QRadioButton* m_imageRadio = nullptr;
    QRadioButton* m_textRadio = nullptr;
    QLineEdit* m_file = nullptr;
    QPushButton* m_browse = nullptr;
    QLineEdit* m_text = nullptr;
    QPushButton* m_fontButton = nullptr;
    CColorButton* m_textColor = nullptr;
    CSliderEdit* m_opacity = nullptr;
    QComboBox* m_position = nullptr;
    CSliderEdit* m_offsetX = nullptr;
    CSliderEdit* m_offsetY = nullptr;
    QWidget* m_preview = nullptr;
    QImage m_previewImage;
};

// Placement list index (3 × row + column) from StFlags, and the StFlags placement bits of
// an index.
int WatermarkPlacementIndex(DWORD stFlags);
DWORD WatermarkPlacementBits(int index);
