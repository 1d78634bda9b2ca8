#pragma once

#include <QFileDialog>

class QCheckBox;

// The Save As dialog: Qt's own (non-native) file dialog, so that it can carry the
// "Save with transparency" box. The box is enabled and shows the flag only while PNG or
// TIFF is the selected type; the flag is read back from it when the type changes and on
// Save, but only while it is enabled, so a detour through JPEG keeps the user's choice.
class CSaveDialog : public QFileDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSaveDialog)

public:
    // folder is where the dialog opens; proposedName may be a bare name or a full path.
    CSaveDialog(QWidget* parent, const QString& proposedName, const QString& folder,
                bool saveAlpha);

    // The five filters; entry i is format number i + 1.
    static QStringList Filters();

    bool saveAlpha() const { return m_bSaveAlpha; }
    QString chosenPath() const;
    QString folder() const;
    QCheckBox* transparencyBox() const { return m_box; }

public slots:
    void accept() override;

private:
    void showType(const QString& filter);
    void readBox();

    QCheckBox* m_box = nullptr;
    bool m_bSaveAlpha = false;
};
