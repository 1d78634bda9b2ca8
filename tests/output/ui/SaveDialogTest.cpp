/*
 * Drives the save dialog and the image options dialog by their widgets and signals, without
 * showing them, and reads back what they would return. The save dialog tests check that the file
 * type rules the transparency box while the user's choice outlives types that have no
 * transparency. The options test feeds in one packed number, edits quality and transparency, and
 * checks the number that accept() leaves.
 */
#include "output/ui/SaveDialog.h"

#include "app/FileName.h"
#include "output/ui/ImgOptionsDlg.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QSlider>
#include <QTemporaryDir>
#include <QTest>

#include <gtest/gtest.h>

TEST(SaveDialog, TransparencyBoxFollowsTheTypeAndKeepsTheChoice)
{
    QTemporaryDir dir;
    CSaveDialog dialog(nullptr, QStringLiteral("shot.png"), dir.path(), true);
    QCheckBox* box = dialog.transparencyBox();
    // Format numbers start at 1 and the filter list at 0, hence the minus one. The signal is
    // emitted by hand so that the dialog reacts as it would to a user's pick.
    const auto select = [&](int format) {
        const QString filter = CSaveDialog::Filters().at(format - 1);
        dialog.selectNameFilter(filter);
        emit dialog.filterSelected(filter);
    };
    EXPECT_EQ(dialog.selectedNameFilter(), CSaveDialog::Filters().at(FormatPng - 1));
    EXPECT_TRUE(box->isEnabled());
    EXPECT_TRUE(box->isChecked());

    // Steps: select a type, maybe click the box; then the box's state and the flag.
    const struct
    {
        int format;
        bool click;
        bool enabled;
        bool checked;
        // What saveAlpha() gives. Clicked off under PNG, it stays false through JPEG; clicked on
        // under TIFF, it stays true under BMP, although the disabled box shows unchecked there.
        bool flag;
    } steps[] = {
        {FormatGif, false, false, false, true},  {FormatPng, false, true, true, true},
        {FormatPng, true, true, false, false},   {FormatJpeg, false, false, false, false},
        {FormatTiff, false, true, false, false}, {FormatTiff, true, true, true, true},
        {FormatBmp, false, false, false, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(testing::Message() << "format " << s.format << (s.click ? " click" : ""));
        select(s.format);
        if (s.click)
            box->click();
        EXPECT_EQ(box->isEnabled(), s.enabled);
        EXPECT_EQ(box->isChecked(), s.checked);
        select(s.format); // reading back happens on the next change
        EXPECT_EQ(dialog.saveAlpha(), s.flag);
    }
}

TEST(SaveDialog, OpensOnTheProposedTypeAndFolder)
{
    QTemporaryDir dir;
    const struct
    {
        QString name;
        int format;
        bool boxEnabled;
    } cases[] = {{"a.jpeg", FormatJpeg, false},
                 {"a.tif", FormatTiff, true},
                 {"a", FormatPng, true},
                 {"a.dib", FormatPng, true}};
    // Transparency comes in as false, so the box is unchecked even where TIFF or PNG enables it. A
    // name without an extension, or with .dib, opens on PNG.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        CSaveDialog dialog(nullptr, c.name, dir.path(), false);
        EXPECT_EQ(dialog.selectedNameFilter(), CSaveDialog::Filters().at(c.format - 1));
        EXPECT_EQ(dialog.transparencyBox()->isEnabled(), c.boxEnabled);
        EXPECT_FALSE(dialog.transparencyBox()->isChecked());
        EXPECT_EQ(dialog.folder(), QDir(dir.path()).absolutePath());
    }
}

TEST(ImgOptionsDlg, QualityFieldsStayInStepAndOkKeepsTwoFields)
{
    CImgOptionsDlg dialog(nullptr, 0x7F000096); // quality 150, transparency and other bits
    // The low byte 0x96 is 150, which is cut to 100.
    EXPECT_EQ(dialog.qualitySlider()->value(), 100);
    EXPECT_EQ(dialog.qualityEdit()->text(), "100");
    EXPECT_TRUE(dialog.transparencyBox()->isChecked());

    dialog.qualitySlider()->setValue(40);
    EXPECT_EQ(dialog.qualityEdit()->text(), "40");

    const struct
    {
        const char* typed;
        int slider;
        const char* afterFocusLoss;
    } cases[] = {{"85", 85, "85"}, {"250", 100, "100"}, {"", 0, "0"},
                 {"x", 0, "0"},    {"-5", 0, "0"},      {"7", 7, "7"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        QLineEdit* edit = dialog.qualityEdit();
        edit->clear();
        // The empty row types nothing, so clear() alone has to bring the slider from 100 to 0.
        QTest::keyClicks(edit, c.typed);
        EXPECT_EQ(dialog.qualitySlider()->value(), c.slider);
        EXPECT_EQ(edit->text(), c.typed); // typing leaves the text alone
        emit edit->editingFinished();
        EXPECT_EQ(edit->text(), c.afterFocusLoss);
    }

    dialog.transparencyBox()->setChecked(false);
    dialog.accept();
    // The 7 comes from the last row above, so the order of the rows matters. The other high bits
    // of 0x7F000096 are dropped.
    EXPECT_EQ(dialog.options(), 7u);

    CImgOptionsDlg again(nullptr, 0x00000055);
    again.transparencyBox()->setChecked(true);
    again.accept();
    EXPECT_EQ(again.options(), 0x01000055u);
}
