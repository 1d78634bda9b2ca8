/*
 * Checks the property window and its pages for texts, shapes, lines and images. Each test adds
 * objects to a document, opens the window on one of them, works the page's controls as a user
 * would and compares the object, the control and in places the defaults for new objects. Closing
 * the window is part of the behaviour, since it decides whether an empty text stays in the
 * document. The placement rule is checked on its own with plain rectangles.
 */
#include "document/view/PropertyWindow.h"

#include "document/DocTestSupport.h"
#include "document/view/PropertyPages.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSlider>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A document with one snapshot and a property window that places itself on a fixed work
// area; objects sit one to one on the screen at (100, 100) + document coordinates.
class PropertyWindowTest : public ::testing::Test
{
protected:
    // The fixed work area makes the window's place independent of the real screen. EXPECT is used
    // because GoogleTest's ASSERT macros return from the function and cannot be used in a
    // constructor.
    PropertyWindowTest()
    {
        doc.AttachCapture(tc.capture);
        EXPECT_TRUE(tc.capture.LoadFromImage(SolidImage(300, 200, qRgb(255, 255, 255))));
        doc.RebuildSnapshot();
        window.SetWorkAreaSource([] { return QRect(0, 0, 1024, 700); });
    }

    // Hands the object to the document and returns it with its own type, so that a test can reach
    // members such as m_shapeKind without a cast.
    template <class T> T* Add(std::unique_ptr<T> object)
    {
        return static_cast<T*>(doc.AddObject(std::move(object)));
    }
    void Show(CDrawObj* object)
    {
        window.ShowPropertyPage(object, nullptr,
                                [](const Rect& r) { return r.toQRect().translated(100, 100); });
    }

    // Members are destroyed in reverse order, so the window goes before its owner and before the
    // document whose objects it shows.
    TestCapture tc;
    RecordingHost host;
    CVellDoc doc{tc.settings, host};
    QWidget owner;
    CToolFrameWnd window{&owner};
};

TEST_F(PropertyWindowTest, EachKindGetsItsPage)
{
    CDrawObj* text = Add(std::make_unique<CDrawText>(Rect(10, 10, 10, 10)));
    CDrawObj* shape = Add(std::make_unique<CDrawRect>(Rect(10, 10, 50, 50)));
    CDrawObj* line = Add(std::make_unique<CDrawLine>(Rect(10, 10, 50, 50)));
    CDrawObj* image =
        Add(std::make_unique<CDrawImage>(Rect(0, 0, 0, 0), SolidImage(8, 8, qRgb(0, 0, 0)), 100));
    // The page pointers are read before the first Show, so the window must already have its pages
    // and keep using the same ones as it switches between objects.
    const struct
    {
        CDrawObj* object;
        int caption;
        CToolDlgBase* page;
    } rows[] = {
        {text, proppage::Text, window.TextPage()},
        {shape, proppage::Shape, window.ShapePage()},
        {line, proppage::Line, window.LinePage()},
        {image, proppage::Image, window.ImagePage()},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(PropertyPageFor(*row.object), row.caption);
        Show(row.object);
        EXPECT_EQ(window.Page(), row.page);
        EXPECT_EQ(row.page->Object(), row.object);
        EXPECT_TRUE(window.isVisible());
    }
    window.HidePropertyPage();
    EXPECT_FALSE(window.isVisible());
    EXPECT_EQ(window.Page(), nullptr);
}

// The visible frame's left edge on the object's, 10 pixels below it, pushed up so the
// bottom stays in the work area; nothing keeps it in horizontally or at the top.
TEST(PlaceNearRectTest, BelowTheObjectInsideTheWorkAreaBottom)
{
    const QRect work(0, 0, 1000, 700);
    // The top is the object's lower edge plus 10: 100 + 40 + 10 = 150. Near the bottom that would
    // be 650, so it is pulled up to 700 - 120 = 580. With invisible borders the visible frame
    // starts 8 pixels inside the window, so the window itself goes to 100 - 8 = 92.
    const struct
    {
        const char* name;
        QRect object, window, visible;
        QPoint expected;
    } rows[] = {
        {"room below", {100, 100, 50, 40}, {0, 0, 200, 120}, {0, 0, 200, 120}, {100, 150}},
        {"near the bottom", {100, 600, 50, 40}, {0, 0, 200, 120}, {0, 0, 200, 120}, {100, 580}},
        {"invisible borders", {100, 100, 50, 40}, {0, 0, 220, 130}, {8, 0, 204, 122}, {92, 150}},
        {"left of the screen", {-80, 20, 10, 10}, {0, 0, 200, 120}, {0, 0, 200, 120}, {-80, 40}},
        {"object below the work area",
         {10, 900, 10, 10},
         {5, 5, 200, 120},
         {5, 5, 200, 120},
         {10, 580}},
    };
    for (const auto& row : rows)
        EXPECT_EQ(PlaceNearRect(row.object, row.window, row.visible, work), row.expected)
            << row.name;
}

// A text that was never typed into, or whose text was erased, goes when the window closes;
// a typed one stays.
TEST_F(PropertyWindowTest, UntypedOrEmptiedTextIsRemovedWhenTheWindowCloses)
{
    const struct
    {
        const char* name;
        QString initial;
        std::function<void(QPlainTextEdit*)> edit;
        bool stays;
        QString text;
    } rows[] = {
        {"new text closed at once", QString(), [](QPlainTextEdit*) {}, false, QString()},
        {"sample replaced by one letter", QString(),
         [](QPlainTextEdit* e) { QTest::keyClick(e, Qt::Key_X); }, true, QStringLiteral("x")},
        {"existing text erased", QStringLiteral("ab"),
         [](QPlainTextEdit* e) {
             e->selectAll();
             QTest::keyClick(e, Qt::Key_Delete);
         },
         false, QString()},
        {"existing text kept", QStringLiteral("ab"), [](QPlainTextEdit*) {}, true,
         QStringLiteral("ab")},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        auto* text = Add(std::make_unique<CDrawText>(Rect(10, 10, 10, 10)));
        text->SetText(row.initial);
        Show(text);
        QPlainTextEdit* edit = window.TextPage()->Edit();
        // A text that opens empty shows a sample in its place. The sample is also in the object
        // while the window is open, so the text alone cannot tell whether the user typed
        // something.
        EXPECT_EQ(window.TextPage()->IsPlaceholder(), row.initial.isEmpty());
        if (row.initial.isEmpty()) {
            EXPECT_EQ(text->m_text, SampleText()) << "the sample shows while nothing is typed";
        }
        EXPECT_EQ(edit->textCursor().selectedText(), text->m_text) << "typing replaces it all";
        row.edit(edit);
        window.HidePropertyPage();
        // The object may be gone by now, so the pointer is just looked up in the document and not
        // followed until Contains says it is there.
        EXPECT_EQ(doc.Contains(text), row.stays);
        if (row.stays) {
            EXPECT_EQ(text->m_text, row.text);
        }
        if (doc.Contains(text))
            doc.RemoveObject(text);
    }
}

// A size typed into the combo counts when the combo is left: font size and step, and the
// step of new objects; a non-number gives the smallest size.
TEST_F(PropertyWindowTest, TypedFontSizeSetsSizeStepAndDefaults)
{
    // A size between two steps keeps its exact pixels and is given the step of its range: 96 still
    // belongs to step 3 and 97 to step 4. Text that is not a number ends as 10 pixels and step 0.
    const struct
    {
        const char* typed;
        int pixels;
        int step;
    } rows[] = {{"55", 55, 3},  {"24", 24, 0}, {"33", 33, 2},
                {"abc", 10, 0}, {"97", 97, 4}, {"96", 96, 3}};
    auto* text = Add(std::make_unique<CDrawText>(Rect(10, 10, 10, 10)));
    text->SetText(QStringLiteral("hello"));
    window.show();
    Show(text);
    QComboBox* size = window.TextPage()->SizeBox();
    QLineEdit other(&window);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        // Set again for each row, so that a step left over from the row before cannot pass for a
        // new one.
        TheObjectDefaults().sizeIndex = 2;
        size->setFocus();
        size->setEditText(QString::fromLatin1(row.typed));
        // Sent directly, because a real change of focus depends on the window being active, which
        // a test run does not guarantee.
        QEvent focusOut(QEvent::FocusOut);
        QCoreApplication::sendEvent(size, &focusOut);
        EXPECT_EQ(text->m_textStyle.font->pixelSize(), row.pixels);
        EXPECT_EQ(text->m_sizeIndex, row.step);
        EXPECT_EQ(TheObjectDefaults().sizeIndex, row.step);
        EXPECT_EQ(size->currentText(), QString::number(row.pixels));
    }
    // The defaults are shared with other tests, so the step is put back.
    TheObjectDefaults().sizeIndex = 2;
}

// The opacity edit keeps what is typed, the slider and the object get the clamped value,
// and leaving the edit rewrites it.
TEST_F(PropertyWindowTest, OpacityEditClampsOnLeave)
{
    auto* image =
        Add(std::make_unique<CDrawImage>(Rect(0, 0, 0, 0), SolidImage(8, 8, qRgb(0, 0, 0)), 40));
    Show(image);
    QLineEdit* edit = window.ImagePage()->OpacityEdit();
    QSlider* slider = window.ImagePage()->OpacitySlider();
    EXPECT_EQ(edit->text(), QStringLiteral("40"));
    EXPECT_EQ(slider->value(), 40);

    // Leading digits count and the rest is ignored, so 7x gives 7 and x7 gives 0. An empty edit
    // means 100, not 0, and 250 is held to 100 while the edit still shows what was typed.
    const struct
    {
        const char* typed;
        int value;
        const char* whileTyping;
        const char* afterLeaving;
    } rows[] = {
        {"250", 100, "250", "100"}, {"55", 55, "55", "55"}, {"", 100, "", "100"},
        {"7x", 7, "7x", "7"},       {"x7", 0, "x7", "0"},   {"100", 100, "100", "100"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        edit->clear();
        edit->setFocus();
        if (*row.typed) {
            QTest::keyClicks(edit, QString::fromLatin1(row.typed));
        } else {
            // The edit is already empty after clear(), so a character is typed and removed to make
            // the change come from key presses as in the other rows.
            QTest::keyClick(edit, Qt::Key_5); // then emptied by the user
            QTest::keyClick(edit, Qt::Key_Backspace);
        }
        EXPECT_EQ(edit->text(), QString::fromLatin1(row.whileTyping));
        EXPECT_EQ(slider->value(), row.value);
        EXPECT_EQ(image->m_opacity, row.value);
        QEvent focusOut(QEvent::FocusOut);
        QCoreApplication::sendEvent(edit, &focusOut);
        EXPECT_EQ(edit->text(), QString::fromLatin1(row.afterLeaving));
    }

    // The other direction: moving the slider rewrites the edit at once and sets the object,
    // without waiting for a focus change.
    slider->setValue(30);
    EXPECT_EQ(edit->text(), QStringLiteral("30"));
    EXPECT_EQ(image->m_opacity, 30);
}

TEST_F(PropertyWindowTest, ShapeKindChangesTheObjectAndRepaints)
{
    auto* shape = Add(std::make_unique<CDrawRect>(Rect(10, 10, 80, 60)));
    shape->m_shapeKind = CDrawRect::RoundRectangle;
    RecordingView view;
    doc.AddView(&view);
    Show(shape);
    QComboBox* kind = window.ShapePage()->KindBox();
    EXPECT_EQ(kind->currentIndex(), 1);
    const bool modified = doc.IsModified();
    // Drops the hints from opening the page, so whatever is found later comes from the key press.
    view.hints.clear();
    kind->setFocus();
    QTest::keyClick(kind, Qt::Key_Down);
    EXPECT_EQ(shape->m_shapeKind, CDrawRect::Ellipse);
    ASSERT_FALSE(view.hints.empty());
    EXPECT_EQ(doc.IsModified(), modified);
    // The view is local and is destroyed before the document, which must not keep a pointer to it.
    doc.RemoveView(&view);
}

} // namespace
