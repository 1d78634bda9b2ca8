/*
 * Feeds synthetic mouse and key events and menu commands to the editor view, then checks the
 * document's objects, the selection, the undo history and the rendered pixels. The fixture ties a
 * capture, a document and a view together; a picture is loaded into the capture, rebuilt as a
 * snapshot by the document and then scaled by the view, in that order. Its tests give points in
 * document coordinates, which are shifted to view coordinates as the events are built. An object
 * keeps its rectangle as it was dragged, so left may be greater than right, and many expected
 * values rely on that.
 */
#include "command/CommandIds.h"
#include "document/DocTestSupport.h"
#include "document/DrawMarker.h"
#include "document/DrawRedact.h"
#include "document/view/VellView.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include <gtest/gtest.h>

// Failures name the four values.
void PrintTo(const Rect& r, std::ostream* out)
{
    *out << '(' << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << ')';
}

namespace {

// A 400 x 300 snapshot without effects in a view 20 pixels larger: scale 1, the picture at
// (10, 10), so a view point is the document point plus 10.
class EditorTest : public ::testing::Test
{
protected:
    // TheObjectDefaults() is shared across tests, so it is reset here; otherwise a colour or size
    // applied by one test would show up in the next. The capture is attached before Snapshot runs,
    // because the document rebuilds from it. The view size gives the margin of the picture: (420 -
    // 400) / 2 = 10 and (320 - 300) / 2 = 10.
    EditorTest()
    {
        tc.settings.Effects = 0;
        tc.settings.objectDefaults.DrawTool = ToolSelect;
        TheObjectDefaults() = ObjectDefaults();
        doc.AttachCapture(tc.capture);
        view.resize(420, 320);
        view.SetMessageHandler([this](const QString& text) { messages << text; });
        Snapshot(400, 300);
    }

    // The order matters: the capture must hold the new picture before the document rebuilds its
    // snapshot, and the view makes its scaled copy last, from the rebuilt document. A failed
    // ASSERT leaves just this function; the calling test goes on.
    void Snapshot(int w, int h)
    {
        QImage picture(w, h, QImage::Format_RGB32);
        // Varied pixels, so a wrong crop or a missing restore shows in the image.
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
                picture.setPixel(x, y, qRgb(x % 256, y % 256, (x * y) % 256));
        ASSERT_TRUE(tc.capture.LoadFromImage(picture));
        doc.ClearKeepingCapture();
        doc.RebuildSnapshot();
        view.RebuildScaledCopy();
    }

    // Holds only while the 400 x 300 picture fills the view up to its margin. A smaller picture is
    // centred elsewhere: after Snapshot(100, 100) it would start at ((420 - 100) / 2, (320 - 100)
    // / 2) = (160, 110), and points passed through here would miss.
    static QPoint V(QPoint doc) { return doc + QPoint(10, 10); }

    // Sends one event straight to the view and follows Qt's meaning of the two button fields. The
    // single button is the one that changed, so a move has none; the set of buttons is what is
    // down after the event, so it holds the left button for a press and for the moves of a drag,
    // and nothing for a release.
    void Mouse(QEvent::Type type, QPoint docPoint, Qt::KeyboardModifiers mods = {})
    {
        const QPointF p = V(docPoint);
        const Qt::MouseButton button = type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton;
        const Qt::MouseButtons buttons =
            type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::MouseButtons(m_buttons);
        QMouseEvent event(
            type, p, view.mapToGlobal(p), button,
            type == QEvent::MouseButtonPress ? Qt::MouseButtons(Qt::LeftButton) : buttons, mods);
        QApplication::sendEvent(&view, &event);
    }

    // m_buttons is set before the event goes out, so the moves that follow report the left button
    // as held until Release clears it.
    void Press(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        m_buttons = Qt::LeftButton;
        Mouse(QEvent::MouseButtonPress, p, mods);
    }
    void Move(QPoint p, Qt::KeyboardModifiers mods = {}) { Mouse(QEvent::MouseMove, p, mods); }
    void Release(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        m_buttons = Qt::NoButton;
        Mouse(QEvent::MouseButtonRelease, p, mods);
    }
    // Passes through the halfway point before the end, so the view gets more than one move and a
    // result that added up deltas wrongly would show. The release comes at the last point moved
    // to.
    void Drag(QPoint from, QPoint to, Qt::KeyboardModifiers mods = {})
    {
        Press(from, mods);
        Move((from + to) / 2, mods);
        Move(to, mods);
        Release(to, mods);
    }
    // No move is sent between press and release, so whatever a click does has to come from those
    // two events alone.
    void Click(QPoint p, Qt::KeyboardModifiers mods = {})
    {
        Press(p, mods);
        Release(p, mods);
    }
    void Key(int key, const QString& text = {}, Qt::KeyboardModifiers mods = {})
    {
        QKeyEvent press(QEvent::KeyPress, key, mods, text);
        QApplication::sendEvent(&view, &press);
    }
    // A line break goes out as the Return key without text. For other characters the key code is
    // the same Key_A and the event's text alone tells them apart, so the view has to insert the
    // text and not the key.
    void Type(const QString& text)
    {
        for (QChar c : text)
            Key(c == u'\n' ? Qt::Key_Return : Qt::Key_A, c == u'\n' ? QString() : QString(c));
    }

    // Tool ids map to two separate command ranges: those up to ToolText count from DrawToolFirst,
    // the later ones from ExtraToolFirst, with ToolPixelate as number 0 there. The check catches
    // an id that falls into the wrong range.
    void Tool(int id)
    {
        view.Commands().Run(id <= ToolText ? cmd::DrawToolFirst + id
                                           : cmd::ExtraToolFirst + id - ToolPixelate);
        ASSERT_EQ(view.CurrentToolId(), id);
    }
    // Returns the last object in the list, which is the new one if the drag created something. If
    // the drag moved a selected object instead, the list is unchanged and an older object comes
    // back, so callers check the count where that matters. The document keeps ownership.
    CDrawObj* Draw(int tool, QPoint from, QPoint to)
    {
        Tool(tool);
        Drag(from, to);
        return doc.m_objects.empty() ? nullptr : doc.m_objects.back().get();
    }
    CDrawObj* Object(std::size_t i) { return doc.m_objects.at(i).get(); }
    // Puts the size in front of the raw pixels, so that two images with the same number of bytes
    // but another shape, such as 200 x 100 and 100 x 200, do not compare equal.
    QByteArray FinalImage()
    {
        const Bitmap32 image = doc.RenderFinalImage(false);
        const QImage& q = image.handle();
        return QByteArray::number(q.width()) + 'x' + QByteArray::number(q.height()) + ':' +
               QByteArray(reinterpret_cast<const char*>(q.constBits()), int(q.sizeInBytes()));
    }

    // The declaration order is needed: the document is built from the settings and the host, and
    // the view from the document. Members are destroyed in reverse, so the view goes before the
    // document it refers to.
    TestCapture tc;
    RecordingHost host;
    CVellDoc doc{tc.settings, host};
    CVellView view{doc};
    QStringList messages;
    Qt::MouseButtons m_buttons;
};

// ---- scaling and coordinates --------------------------------------------------------------

TEST(ViewLayout, ScaleAndPlacementFollowTheClientSize)
{
    struct Case
    {
        QSize canvas, client;
        float scale;
        QRect picture;
    };
    // The picture keeps a margin of 10 on each side, and the smaller ratio of the two directions
    // wins, capped at 1. Third row: 150 / 300 = 0.5 against 130 / 177, so the scale is 0.5; 177 *
    // 0.5 = 88.5 is cut to 88, and the top is (150 - 88) / 2 = 31. In the last row 20 - 20 leaves
    // no height at all.
    const Case cases[] = {
        {{1000, 800}, {520, 420}, 0.5f, {10, 10, 500, 400}},
        {{100, 80}, {900, 700}, 1.0f, {400, 310, 100, 80}}, // never enlarged, centred
        {{300, 177}, {170, 150}, 0.5f, {10, 31, 150, 88}},  // odd: truncated, centred
        {{100, 80}, {300, 20}, 1.0f, {}},                   // too small: nothing shown
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1x%2 in %3x%4")
                         .arg(c.canvas.width())
                         .arg(c.canvas.height())
                         .arg(c.client.width())
                         .arg(c.client.height())
                         .toStdString());
        // Built anew for each row instead of using the fixture, so no size or scaled copy is
        // carried over from the row before.
        TestCapture tc;
        tc.settings.Effects = 0;
        RecordingHost host;
        CVellDoc doc{tc.settings, host};
        doc.AttachCapture(tc.capture);
        CVellView view{doc};
        view.resize(c.client);
        ASSERT_TRUE(tc.capture.LoadFromImage(
            SolidImage(c.canvas.width(), c.canvas.height(), qRgb(1, 2, 3))));
        doc.RebuildSnapshot();
        view.RebuildScaledCopy();
        EXPECT_EQ(view.PictureRect(), c.picture);
        // With nothing shown there is no scale or origin worth comparing, so the last row checks
        // the empty rectangle alone.
        if (!c.picture.isEmpty()) {
            EXPECT_FLOAT_EQ(view.Scale(), c.scale);
            EXPECT_EQ(view.Origin(), QPointF(c.picture.topLeft()));
        }
    }
}

TEST(ViewLayout, ConversionsTruncateAndWidenRectanglesByHalfAUnit)
{
    TestCapture tc;
    tc.settings.Effects = 0;
    RecordingHost host;
    CVellDoc doc{tc.settings, host};
    doc.AttachCapture(tc.capture);
    CVellView view{doc};
    view.resize(520, 420);
    ASSERT_TRUE(tc.capture.LoadFromImage(SolidImage(1000, 800, qRgb(1, 2, 3))));
    doc.RebuildSnapshot();
    view.RebuildScaledCopy();
    ASSERT_FLOAT_EQ(view.Scale(), 0.5f); // origin (10, 10)

    // Each result is (view - 10) / 0.5: (11, 13) gives (2, 6). Points left of or above the picture
    // give negative values and are not clamped, and the last view pixel, 509, gives 998 because
    // one view pixel covers two document pixels.
    const struct
    {
        QPoint view, doc;
    } points[] = {{{10, 10}, {0, 0}},
                  {{11, 13}, {2, 6}},
                  {{9, 9}, {-2, -2}},
                  {{8, 7}, {-4, -6}},
                  {{509, 409}, {998, 798}}};
    for (const auto& p : points) {
        SCOPED_TRACE(p.view.x());
        EXPECT_EQ(view.ViewToDoc(p.view), p.doc);
    }
    // The way back is doc * 0.5 + 10 without any widening, so a round trip need not return the
    // same rectangle: left 20 becomes 19, then 19 * 0.5 + 10 = 19.5, which is cut to 19.
    const struct
    {
        Rect view, doc, back;
    } rects[] = {
        // (x - 10) / 0.5 = 2x - 20, then -0.5 / +0.5 and truncation toward zero.
        {{20, 30, 41, 51}, {19, 39, 62, 82}, {19, 29, 41, 51}},
        // Right before left: the widening turns round.
        {{41, 51, 20, 30}, {62, 82, 19, 39}, {41, 51, 19, 29}},
        // Left of the origin: truncation toward zero, not down.
        {{9, 8, 15, 16}, {-2, -4, 10, 12}, {9, 8, 15, 16}},
    };
    for (const auto& r : rects) {
        SCOPED_TRACE(r.view.left);
        EXPECT_EQ(view.ViewRectToDoc(r.view), r.doc);
        EXPECT_EQ(view.DocRectToView(r.doc), r.back);
    }
}

// ---- drawing tools --------------------------------------------------------------------------

TEST_F(EditorTest, EachShapeToolDrawsFromThePointerBackToThePress)
{
    struct Case
    {
        int tool;
        const char* className;
        int shapeKind; // or the redaction's kind; -1: a line
        bool arrow;
    };
    const Case cases[] = {
        {ToolRectangle, "CDrawRect", CDrawRect::Rectangle, false},
        {ToolRoundRectangle, "CDrawRect", CDrawRect::RoundRectangle, false},
        {ToolEllipse, "CDrawRect", CDrawRect::Ellipse, false},
        {ToolLine, "CDrawLine", -1, false},
        {ToolArrow, "CDrawLine", -1, true},
        {ToolPixelate, "CDrawRedact", CDrawRedact::Pixelate, false},
        {ToolSolidRedact, "CDrawRedact", CDrawRedact::Solid, false},
    };
    int count = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        CDrawObj* object = Draw(c.tool, {10, 10}, {50, 30});
        // Must come before the pointer is used: the list grows by exactly one per row, which
        // proves that the drag created an object and did not move the previous one lying at the
        // same place.
        ASSERT_EQ(int(doc.m_objects.size()), ++count);
        EXPECT_STREQ(object->ClassName(), c.className);
        // The first point follows the pointer; the press stays the second.
        EXPECT_EQ(object->m_rect, Rect(50, 30, 10, 10));
        if (auto* shape = dynamic_cast<CDrawRect*>(object)) {
            EXPECT_EQ(shape->m_shapeKind, c.shapeKind);
        }
        if (auto* redact = dynamic_cast<CDrawRedact*>(object)) {
            EXPECT_EQ(redact->m_redactKind, c.shapeKind);
        }
        if (auto* line = dynamic_cast<CDrawLine*>(object)) {
            EXPECT_EQ(line->m_bArrow, c.arrow) << "the head sits where the drag ended";
        }
        // A freshly drawn object becomes the whole selection, which is what lets other tests apply
        // commands straight after Draw.
        EXPECT_EQ(view.Selection(), QList<CDrawObj*>{object});
        EXPECT_EQ(object->m_color, TheObjectDefaults().color);
        // Away from the new object, so the next tool starts a new shape.
        Click({380, 280});
    }
}

TEST_F(EditorTest, ClickWithAShapeToolCreatesNothingAndClearsTheSelection)
{
    CDrawObj* first = Draw(ToolRectangle, {10, 10}, {50, 30});
    ASSERT_TRUE(view.IsSelected(first));
    // The tool is still the rectangle here. A press without a drag must not leave an object of
    // zero size behind.
    Click({200, 200});
    EXPECT_EQ(doc.m_objects.size(), 1u);
    EXPECT_TRUE(view.Selection().isEmpty());
}

TEST_F(EditorTest, SelectToolPicksByClickCtrlClickAndRubberBand)
{
    CDrawObj* a = Draw(ToolRectangle, {10, 10}, {60, 60});
    CDrawObj* b = Draw(ToolEllipse, {100, 10}, {150, 60});
    CDrawObj* c = Draw(ToolLine, {200, 100}, {300, 100});
    Tool(ToolSelect);
    EXPECT_TRUE(view.IsSelected(c)) << "choosing the select tool keeps the selection";

    Click({30, 30});
    EXPECT_EQ(view.Selection(), QList<CDrawObj*>{a});
    // Ctrl adds to the selection at the end, and the comparison with a list checks that order as
    // well as the members.
    Click({120, 30}, Qt::ControlModifier);
    EXPECT_EQ(view.Selection(), (QList<CDrawObj*>{a, b}));
    Click({380, 280});
    EXPECT_TRUE(view.Selection().isEmpty()) << "a click on nothing clears";

    // From right to left with Shift: added to what is selected.
    Click({120, 30});
    // The band runs from its lower right to its upper left corner and spans 190 to 320 by 90 to
    // 120, which holds the line from (200, 100) to (300, 100). It starts on an empty spot; a press
    // on an object would start a move.
    Drag({320, 120}, {190, 90}, Qt::ShiftModifier);
    EXPECT_EQ(view.Selection(), (QList<CDrawObj*>{b, c}));
    Drag({5, 5}, {70, 70});
    EXPECT_EQ(view.Selection(), QList<CDrawObj*>{a}) << "a plain band replaces";

    Tool(ToolLine);
    EXPECT_TRUE(view.Selection().isEmpty()) << "another tool clears the selection";
}

TEST_F(EditorTest, DraggingMovesEverySelectedObjectByTheSameDelta)
{
    CDrawObj* a = Draw(ToolRectangle, {10, 10}, {60, 60});
    CDrawObj* b = Draw(ToolArrow, {100, 100}, {150, 120});
    Tool(ToolSelect);
    // The arrow drawn last is still selected at this point, so the plain click has to replace it
    // before the Ctrl click adds it again.
    Click({30, 30});
    Click({125, 110}, Qt::ControlModifier);
    // Drawing has already touched the flag; clearing it makes the later check speak for the move
    // alone.
    doc.SetModified(false);
    // The delta is (17, -8). The first object is stored as (60, 60, 10, 10), so it becomes (77,
    // 52, 27, 2): both corners shift and the reversed order of the edges stays.
    Drag({30, 30}, {47, 22});
    EXPECT_EQ(a->m_rect, Rect(77, 52, 27, 2));
    EXPECT_EQ(b->m_rect, Rect(167, 112, 117, 92));
    EXPECT_TRUE(doc.IsModified());
}

TEST_F(EditorTest, EachHandleResizesItsEdges)
{
    // Handles are numbered clockwise from the top left corner: odd numbers are corners and move
    // two edges, even ones are sides and move one. Handle 4 on the right side takes the 10 and
    // ignores the 7, so only right changes, from 200 to 210.
    struct Case
    {
        int handle;
        Rect expected;
    };
    // Rectangle (100, 100, 200, 160); each handle dragged by (+10, +7).
    const Case cases[] = {
        {1, {110, 107, 200, 160}}, {2, {100, 107, 200, 160}}, {3, {100, 107, 210, 160}},
        {4, {100, 100, 210, 160}}, {5, {100, 100, 210, 167}}, {6, {100, 100, 200, 167}},
        {7, {110, 100, 200, 167}}, {8, {110, 100, 200, 160}},
    };
    auto* shape = static_cast<CDrawRect*>(
        doc.AddObject(std::make_unique<CDrawRect>(Rect(100, 100, 200, 160))));
    Tool(ToolSelect);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        // Each row starts from the same rectangle, because the drag before it has changed the
        // object in place.
        shape->m_rect = Rect(100, 100, 200, 160);
        view.SelectDrawObject(shape, false);
        const QPoint from = shape->HandlePoint(c.handle);
        Drag(from, from + QPoint(10, 7));
        EXPECT_EQ(shape->m_rect, c.expected);
    }
}

TEST_F(EditorTest, CtrlOnAHandleMakesASquareAndShiftDoesNot)
{
    auto* shape =
        static_cast<CDrawRect*>(doc.AddObject(std::make_unique<CDrawRect>(Rect(0, 0, 100, 50))));
    view.SelectDrawObject(shape, false);
    // The press hits handle 4, halfway down the right side. The width grows to 150 and Ctrl makes
    // the height follow; the bottom stays at 50, so the top goes to 50 - 150 = -100.
    Drag({100, 25}, {150, 25}, Qt::ControlModifier);
    EXPECT_EQ(shape->m_rect, Rect(0, -100, 150, 50));
    shape->m_rect = Rect(0, 0, 100, 50);
    Drag({100, 25}, {150, 25}, Qt::ShiftModifier);
    EXPECT_EQ(shape->m_rect, Rect(0, 0, 150, 50));
}

TEST_F(EditorTest, ShapeToolOnASelectedObjectMovesItInsteadOfDrawing)
{
    CDrawObj* shape = Draw(ToolRectangle, {10, 10}, {60, 60});
    // The rectangle tool is still active and the object still selected. The press inside it
    // therefore counts as a move by (10, 15), taking (60, 60, 10, 10) to (70, 75, 20, 25).
    Drag({30, 30}, {40, 45});
    EXPECT_EQ(doc.m_objects.size(), 1u);
    EXPECT_EQ(shape->m_rect, Rect(70, 75, 20, 25));
}

TEST_F(EditorTest, CropKeepsObjectsOnThePictureAndDropsThoseOutside)
{
    CDrawObj* inside = Draw(ToolRectangle, {100, 100}, {150, 140});
    Draw(ToolEllipse, {300, 250}, {390, 290});
    Tool(ToolCrop);
    // The crop starts at (48, 38), since 49 - 0.5 = 48.5 is cut to 48 and 39 - 0.5 = 38.5 to 38.
    // With 202 x 152 pixels it ends at (250, 190), so the ellipse from (300, 250) on lies outside
    // and is removed.
    Drag({49, 39}, {249, 189});
    // The band's view rectangle is widened by half a unit on each side.
    EXPECT_EQ(tc.capture.image.width(), 202);
    EXPECT_EQ(tc.capture.image.height(), 152);
    ASSERT_EQ(doc.m_objects.size(), 1u);
    // Objects that stay are shifted by the crop's corner to remain on the same pixels: 150 - 48 =
    // 102 and 100 - 38 = 62.
    EXPECT_EQ(inside->m_rect, Rect(102, 102, 52, 62));
    EXPECT_EQ(view.CurrentToolId(), ToolSelect);
    EXPECT_TRUE(doc.IsModified());

    Tool(ToolCrop);
    Drag({10, 10}, {11, 10});
    EXPECT_EQ(tc.capture.image.width(), 202) << "a band one pixel high crops nothing";
    EXPECT_EQ(view.CurrentToolId(), ToolSelect);
}

TEST_F(EditorTest, TextIsTypedInPlaceAndItsRectangleFollowsIt)
{
    Tool(ToolText);
    // The click alone creates the text object and starts editing, so the object exists before a
    // single character is typed.
    Click({40, 50});
    ASSERT_EQ(doc.m_objects.size(), 1u);
    auto* text = dynamic_cast<CDrawText*>(Object(0));
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(view.EditedText(), text);
    const int emptyWidth = text->m_rect.width();

    // Backspace takes off the last letter. Delete has nothing after the cursor to remove, and the
    // point is that it does not fall through to deleting the selected object.
    Type(QStringLiteral("Hi!\nyou"));
    Key(Qt::Key_Backspace);
    Key(Qt::Key_Delete);
    Key(Qt::Key_Left);
    ASSERT_EQ(doc.m_objects.size(), 1u) << "Delete while typing keeps the text";
    EXPECT_EQ(text->m_text, QStringLiteral("Hi!\nyo"));
    EXPECT_EQ(text->m_rect.left, 40);
    EXPECT_EQ(text->m_rect.top, 50);
    EXPECT_GT(text->m_rect.width(), emptyWidth);
    EXPECT_EQ(text->m_textStyle.font->pixelSize(), FontSizeForStep(2));

    Key(Qt::Key_Escape);
    EXPECT_EQ(view.EditedText(), nullptr);
    // A second click on the (now unselected) text selects it for editing, no new text.
    view.SelectDrawObject(nullptr, false);
    Click({42, 52});
    EXPECT_EQ(doc.m_objects.size(), 1u);
    EXPECT_EQ(view.EditedText(), text);
    // The letter lands at the end of the text, although the Left key was pressed in the earlier
    // round of editing.
    Type(QStringLiteral("u"));
    EXPECT_EQ(text->m_text, QStringLiteral("Hi!\nyou"));

    // A text left empty goes when editing ends.
    Click({300, 200});
    ASSERT_EQ(doc.m_objects.size(), 2u);
    Click({380, 20});
    EXPECT_EQ(doc.m_objects.size(), 2u) << "the empty one went, a new one came";
    Key(Qt::Key_Escape);
    EXPECT_EQ(doc.m_objects.size(), 1u);
}

TEST_F(EditorTest, PropertiesCommandOpensTheWindowOfEveryKindAndKeepsTextsUntouched)
{
    QList<CDrawObj*> requested;
    QObject::connect(&view, &CVellView::PropertiesRequested,
                     [&](CDrawObj* object) { requested << object; });
    CDrawObj* rect = Draw(ToolRectangle, {20, 20}, {80, 60});
    Tool(ToolText);
    Click({200, 150});
    Type(QStringLiteral("Hi"));
    Key(Qt::Key_Escape);
    ASSERT_EQ(doc.m_objects.size(), 2u);
    CDrawObj* text = Object(1);

    // Both kinds go through the same steps because a selected text could otherwise open for
    // typing; the command has to ask for the window and leave EditedText() null.
    for (CDrawObj* object : {rect, text}) {
        view.SelectDrawObject(nullptr, false);
        view.SelectDrawObject(object, false);
        view.Commands().Run(cmd::ObjectProperties);
        ASSERT_FALSE(requested.isEmpty());
        EXPECT_EQ(requested.last(), object);
        EXPECT_EQ(view.EditedText(), nullptr) << "the window edits it, not typing";
    }
    // One request per command, and none from the drawing, selecting or typing before.
    EXPECT_EQ(requested.size(), 2);
}

TEST_F(EditorTest, MarkersCountUpCloseGapsAndComeBackWithTheirNumbersOnUndo)
{
    Tool(ToolMarker);
    for (const QPoint p : {QPoint(50, 50), QPoint(150, 50), QPoint(250, 50)})
        Click(p);
    // Returns the numbers in list order, which is the stacking order, so the results show both the
    // numbering and the arrangement. The cast relies on the document holding nothing but markers
    // in this test.
    const auto numbers = [this] {
        std::vector<int> n;
        for (const auto& object : doc.m_objects)
            n.push_back(static_cast<CDrawMarker*>(object.get())->m_number);
        return n;
    };
    ASSERT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    const Rect second = Object(1)->NormalizedRect();
    EXPECT_EQ((second.left + second.right) / 2, 150) << "centred where clicked";
    EXPECT_EQ((second.top + second.bottom) / 2, 50);

    // Moving the second one out of the way of the first: a drag on a selected marker.
    view.SelectDrawObject(Object(1), false);
    Drag({150, 50}, {150, 150});
    EXPECT_EQ(doc.m_objects.size(), 3u) << "a press on the selected marker moves it";
    EXPECT_EQ((Object(1)->NormalizedRect().top + Object(1)->NormalizedRect().bottom) / 2, 150);

    view.Commands().Run(cmd::BringToFront); // the list no longer runs in number order
    Key(Qt::Key_Delete);
    // Number 2 is last in the list when it is deleted. The gap is closed by number, not by
    // position: marker 3 becomes 2 and marker 1 stays.
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2}));
    view.Commands().Run(cmd::Undo);
    // The first undo brings back the deleted marker and the old number of the other one, but still
    // in the order made by BringToFront. The second undo restores that order.
    EXPECT_EQ(numbers(), (std::vector<int>{1, 3, 2}));
    view.Commands().Run(cmd::Undo);
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3}));
    Click({350, 250});
    EXPECT_EQ(numbers(), (std::vector<int>{1, 2, 3, 4}));
}

// ---- commands -------------------------------------------------------------------------------

TEST_F(EditorTest, ArrangeMovesTheSelectedObjectsInSelectionOrder)
{
    // Plain pointers stay valid while the list is sorted and rearranged, because the list holds
    // owning pointers and only those change places.
    std::vector<CDrawObj*> o;
    for (int i = 0; i < 4; ++i)
        o.push_back(doc.AddObject(std::make_unique<CDrawRect>(Rect(i * 50, 0, i * 50 + 40, 40))));
    const auto order = [this] {
        std::vector<CDrawObj*> list;
        for (const auto& object : doc.m_objects)
            list.push_back(object.get());
        return list;
    };
    // The selected indices are applied one after the other. BringToFront with {1, 0} gives 0, 2,
    // 3, 1 and then 2, 3, 1, 0. An object already at its end stays put: with BringForward and {0,
    // 3}, object 0 passes 1 and object 3 does not move.
    struct Case
    {
        int command;
        std::vector<int> selected, expected;
    };
    const Case cases[] = {
        {cmd::BringToFront, {1, 0}, {2, 3, 1, 0}},
        {cmd::SendToBack, {2, 3}, {3, 2, 0, 1}},
        {cmd::BringForward, {0, 3}, {1, 0, 2, 3}},
        {cmd::SendBackward, {0, 2}, {0, 2, 1, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.command);
        // Back to 0, 1, 2, 3.
        std::sort(doc.m_objects.begin(), doc.m_objects.end(),
                  [](const auto& a, const auto& b) { return a->m_rect.left < b->m_rect.left; });
        view.SelectDrawObject(nullptr, false);
        for (int i : c.selected)
            view.SelectDrawObject(o[i], true);
        view.Commands().Run(c.command);
        std::vector<CDrawObj*> expected;
        for (int i : c.expected)
            expected.push_back(o[i]);
        EXPECT_EQ(order(), expected);
    }
}

TEST_F(EditorTest, NudgeKeysMoveOrResizeFromTheStart)
{
    // An arrow moves by 1 and with Ctrl by 10. Shift moves just the left or top edge, so Shift
    // with Right turns (0, 0, 100, 50) into (1, 0, 100, 50), one narrower, while the opposite edge
    // stays.
    struct Case
    {
        int key;
        Qt::KeyboardModifiers mods;
        Rect expected;
    };
    const Case cases[] = {
        {Qt::Key_Up, {}, {0, -1, 100, 49}},
        {Qt::Key_Right, {}, {1, 0, 101, 50}},
        {Qt::Key_Down, Qt::ControlModifier, {0, 10, 100, 60}},
        {Qt::Key_Left, Qt::ControlModifier, {-10, 0, 90, 50}},
        {Qt::Key_Right, Qt::ShiftModifier, {1, 0, 100, 50}},
        {Qt::Key_Up, Qt::ShiftModifier, {0, -1, 100, 50}},
        {Qt::Key_Down, Qt::ControlModifier | Qt::ShiftModifier, {0, 10, 100, 50}},
        {Qt::Key_Left, Qt::ControlModifier | Qt::ShiftModifier, {-10, 0, 100, 50}},
    };
    CDrawObj* shape = doc.AddObject(std::make_unique<CDrawRect>(Rect(0, 0, 100, 50)));
    view.SelectDrawObject(shape, false);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key);
        shape->m_rect = Rect(0, 0, 100, 50);
        doc.SetModified(false);
        Key(c.key, {}, c.mods);
        EXPECT_EQ(shape->m_rect, c.expected);
        // Unlike a drag, a nudge is expected to leave the modified flag alone.
        EXPECT_FALSE(doc.IsModified());
    }
}

TEST_F(EditorTest, DeleteSelectAllAndSelectByKind)
{
    CDrawObj* shape = Draw(ToolRectangle, {10, 10}, {60, 60});
    CDrawObj* line = Draw(ToolLine, {100, 100}, {160, 100});
    // The line is still selected from drawing. A search by kind that finds nothing drops that
    // selection too and reports a message, and with nothing selected the delete command is
    // disabled.
    view.Commands().Run(cmd::SelectTexts);
    EXPECT_EQ(messages, QStringList{QStringLiteral("No text objects to select.")});
    EXPECT_TRUE(view.Selection().isEmpty());
    EXPECT_FALSE(view.Commands().State(cmd::DeleteObjects).enabled);

    // Lines count as shapes here, and the selection follows the order of the list.
    view.Commands().Run(cmd::SelectShapes);
    EXPECT_EQ(view.Selection(), (QList<CDrawObj*>{shape, line}));
    view.SelectDrawObject(nullptr, false);
    view.Commands().Run(cmd::SelectAll);
    EXPECT_EQ(view.Selection().size(), 2);

    view.SelectDrawObject(line, false);
    Key(Qt::Key_Delete);
    ASSERT_EQ(doc.m_objects.size(), 1u);
    EXPECT_EQ(Object(0), shape);
    EXPECT_TRUE(view.Selection().isEmpty());
    // Still the one message from SelectTexts: the commands that found something stayed silent.
    EXPECT_EQ(messages.size(), 1);
}

TEST_F(EditorTest, ColourAndSizeApplyToTheSelectionAndToNewObjects)
{
    CDrawObj* shape = Draw(ToolRectangle, {10, 10}, {60, 60});
    view.ApplyColor(0x00FF00);
    view.ApplySize(4);
    EXPECT_EQ(shape->m_color, 0x00FF00u);
    EXPECT_EQ(shape->m_sizeIndex, 4);
    // Clears the selection, so the next drag draws a new object that can get its colour and size
    // from the defaults alone.
    Click({300, 200});
    CDrawObj* next = Draw(ToolEllipse, {100, 100}, {150, 150});
    EXPECT_EQ(next->m_color, 0x00FF00u);
    EXPECT_EQ(next->m_sizeIndex, 4);
    EXPECT_EQ(tc.settings.objectDefaults.ObjColor, 0x00FF00u);
}

// ---- undo -----------------------------------------------------------------------------------

TEST_F(EditorTest, UndoingEverythingRestoresTheImageExactlyAndRedoRepeatsIt)
{
    // The edits start from a canvas that shares the snapshot's pixels.
    ASSERT_TRUE(doc.m_pCanvas->SharesPixelsWith(tc.capture.image));
    // The reference for the end of the test, taken before the first edit.
    const QByteArray before = FinalImage();
    Draw(ToolRectangle, {20, 20}, {120, 90});
    Draw(ToolArrow, {200, 50}, {300, 150});
    Draw(ToolPixelate, {300, 200}, {390, 290});
    Tool(ToolMarker);
    Click({30, 250});
    Tool(ToolText);
    Click({50, 200});
    Type(QStringLiteral("note"));
    Key(Qt::Key_Escape);
    Tool(ToolSelect);
    // The rectangle from (20, 20) to (120, 90) moves by (20, 20), which puts its lower right
    // corner at (140, 110). The next drag starts exactly there, so changing one of these points
    // means changing the other.
    Drag({70, 20}, {90, 40});                 // move the rectangle by its edge
    Drag(QPoint(140, 110), QPoint(160, 130)); // resize it by handle 5
    Key(Qt::Key_Right, {}, Qt::ControlModifier);
    view.ApplyColor(0xFF0000);
    view.ApplySize(0);
    // The middle of the arrow from (200, 50) to (300, 150); the click selects it for the Delete
    // key.
    Click({250, 100});
    Key(Qt::Key_Delete);
    Tool(ToolCrop);
    Drag({10, 10}, {350, 280});
    // Last: the shadow moves the picture in the view.
    view.Commands().Run(cmd::EffectShadow);
    const QByteArray edited = FinalImage();
    ASSERT_NE(edited, before);
    // Taken before the first undo, as the number that the loop below must reach.
    const int steps = view.History().StepCount();
    EXPECT_GE(steps, 10);

    int undone = 0;
    // The command's own enabled state ends the loop. The ASSERT inside stops a history that never
    // runs out, which would otherwise hang the test.
    while (view.Commands().State(cmd::Undo).enabled) {
        view.Commands().Run(cmd::Undo);
        ASSERT_LE(++undone, steps);
    }
    EXPECT_EQ(undone, steps);
    EXPECT_TRUE(doc.m_objects.empty());
    // The shadow lives in the settings and not in an object, so its undo has to be checked there.
    EXPECT_EQ(tc.settings.Effects, 0u);
    EXPECT_EQ(FinalImage(), before);

    // Redo has to rebuild the objects, the crop and the effect so precisely that the rendered
    // bytes match.
    while (view.Commands().State(cmd::Redo).enabled)
        view.Commands().Run(cmd::Redo);
    EXPECT_EQ(FinalImage(), edited);
}

TEST_F(EditorTest, AnEditAfterUndoDropsTheRedoAndANewSnapshotTheHistory)
{
    Draw(ToolRectangle, {20, 20}, {120, 90});
    Draw(ToolEllipse, {200, 20}, {260, 90});
    view.Commands().Run(cmd::Undo);
    EXPECT_TRUE(view.Commands().State(cmd::Redo).enabled);
    // The undo removed the ellipse, so the line takes its place as the second object, and the
    // ellipse can no longer be brought back.
    Draw(ToolLine, {200, 200}, {260, 290});
    EXPECT_FALSE(view.Commands().State(cmd::Redo).enabled);
    ASSERT_EQ(doc.m_objects.size(), 2u);
    EXPECT_STREQ(Object(1)->ClassName(), "CDrawLine");

    // Selecting and clicking change nothing: no step.
    const int steps = view.History().StepCount();
    Tool(ToolSelect);
    Click({60, 20});
    Click({380, 290});
    EXPECT_EQ(view.History().StepCount(), steps);

    // The old steps refer to a picture that is gone, so a new snapshot leaves nothing to undo.
    Snapshot(100, 100);
    EXPECT_FALSE(view.Commands().State(cmd::Undo).enabled);
    EXPECT_EQ(view.History().StepCount(), 0);
}

TEST_F(EditorTest, HistoryKeepsAtMostItsStepLimit)
{
    CDrawObj* shape = Draw(ToolRectangle, {20, 20}, {120, 90});
    // Each key press is a step of its own. Together with the drawing that makes kStepLimit + 6
    // steps, so the six oldest fall out: the drawing and the first five nudges.
    for (int i = 0; i < EditHistory::kStepLimit + 5; ++i)
        Key(Qt::Key_Right);
    EXPECT_EQ(view.History().StepCount(), EditHistory::kStepLimit);
    EXPECT_LE(view.History().StoredBytes(), EditHistory::kByteBudget);
    int undone = 0;
    while (view.History().Undo())
        ++undone;
    EXPECT_EQ(undone, EditHistory::kStepLimit);
    // The oldest steps (the drawing and the first nudges) are gone; the rest came back.
    ASSERT_EQ(doc.m_objects.size(), 1u);
    // The drag leaves right at 20, the x of the press. The five nudges that can no longer be
    // undone each added 1, hence 25.
    EXPECT_EQ(Object(0)->m_rect.right, 20 + 5);
    (void)shape;
}

} // namespace
