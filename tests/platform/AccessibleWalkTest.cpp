// The walk through another program's accessibility tree to the control under the pointer,
// on scripted trees, some of them lying.
#include "platform/a11y/AccessibleWalk.h"

#include <functional>
#include <map>

#include <gtest/gtest.h>

namespace {

// In the trees below a button counts as a control, a label counts when no control holds it, and a
// panel or frame is not an answer.
constexpr std::uint32_t kPanel = 39;
constexpr std::uint32_t kButton = 43;
constexpr std::uint32_t kLabel = 29;
constexpr std::uint32_t kFrame = 23;

struct Node
{
    std::uint32_t role = kPanel;
    // Left, top, right and bottom edges, not a size: the caption from 60 to 240 is 180 wide.
    Rect extents;
    QString parent;
    std::vector<QString> children;
};

// A tree of named nodes; the child at a point is the first child holding it, unless the
// test answers otherwise.
class ScriptedTree final : public AccessibleTree
{
public:
    std::map<QString, Node> nodes;
    // When set, it replaces the search by extents in childAt(). The other questions are still
    // answered from nodes, so a test can make the two disagree.
    std::function<std::optional<AccessibleRef>(const AccessibleRef&, QPoint)> childAtOverride;
    // Counts the questions put to the tree, overridden ones included, so that a test can show that
    // a walk ends.
    int calls = 0;

    static AccessibleRef Ref(const QString& name) { return {QStringLiteral(":1.5"), name}; }

    void Add(const QString& name, std::uint32_t role, Rect extents, const QString& parent)
    {
        // Replaces a node of the same name together with its list of children, so a parent
        // normally goes in before its children. A parent not yet known is created as a default
        // panel by the line below.
        nodes[name] = {role, extents, parent, {}};
        if (!parent.isEmpty())
            nodes[parent].children.push_back(name);
    }

    std::optional<AccessibleRef> childAt(const AccessibleRef& object, QPoint point,
                                         AccessibleCoords) override
    {
        ++calls;
        if (childAtOverride)
            return childAtOverride(object, point);
        const auto it = nodes.find(object.path);
        if (it == nodes.end())
            return std::nullopt;
        // Children are tried in the order in which they were added, so the earlier of two
        // overlapping ones wins.
        for (const QString& child : it->second.children)
            if (nodes[child].extents.contains(point.x(), point.y()))
                return Ref(child);
        // The null path means that the object answered and has no child there. That differs from
        // nullopt, which stands for no answer at all.
        return AccessibleRef{QStringLiteral(":1.5"), QStringLiteral("/org/a11y/atspi/null")};
    }
    std::optional<Rect> extents(const AccessibleRef& object, AccessibleCoords) override
    {
        ++calls;
        const auto it = nodes.find(object.path);
        return it == nodes.end() ? std::nullopt : std::optional<Rect>(it->second.extents);
    }
    std::optional<std::uint32_t> role(const AccessibleRef& object) override
    {
        ++calls;
        const auto it = nodes.find(object.path);
        return it == nodes.end() ? std::nullopt : std::optional<std::uint32_t>(it->second.role);
    }
    // Gives the first maxCount children in the order of adding, and an empty list for an unknown
    // object.
    std::vector<AccessibleRef> children(const AccessibleRef& object, int maxCount) override
    {
        ++calls;
        std::vector<AccessibleRef> refs;
        const auto it = nodes.find(object.path);
        if (it != nodes.end())
            for (const QString& child : it->second.children)
                if (int(refs.size()) < maxCount)
                    refs.push_back(Ref(child));
        return refs;
    }
    // Reads the parent field alone and does not check that the parent lists this node as a child,
    // which lets a test script a cycle.
    std::optional<AccessibleRef> parent(const AccessibleRef& object) override
    {
        ++calls;
        const auto it = nodes.find(object.path);
        if (it == nodes.end() || it->second.parent.isEmpty())
            return std::nullopt;
        return Ref(it->second.parent);
    }
};

// A window with a panel holding a button (with its label) and a label of its own.
ScriptedTree Window()
{
    // Each child lies within its parent. The point (100, 120) is inside the frame, panel, button
    // and caption at once, which is why most tests use it.
    ScriptedTree tree;
    tree.Add(QStringLiteral("frame"), kFrame, {0, 0, 400, 300}, {});
    tree.Add(QStringLiteral("panel"), kPanel, {10, 10, 390, 290}, QStringLiteral("frame"));
    tree.Add(QStringLiteral("button"), kButton, {50, 100, 250, 140}, QStringLiteral("panel"));
    tree.Add(QStringLiteral("caption"), kLabel, {60, 110, 240, 130}, QStringLiteral("button"));
    tree.Add(QStringLiteral("label"), kLabel, {50, 40, 250, 60}, QStringLiteral("panel"));
    return tree;
}

// Starts at the frame in screen coordinates. The scripted tree ignores the kind of coordinates, so
// its numbers stand for either kind.
std::optional<Rect> Pick(ScriptedTree& tree, QPoint p)
{
    return FindControl(tree, ScriptedTree::Ref(QStringLiteral("frame")), p,
                       AccessibleCoords::Screen);
}

TEST(AccessibleWalk, PicksTheControlUnderThePoint)
{
    struct Case
    {
        const char* name;
        QPoint point;
        std::optional<Rect> expected;
    };
    // The walk goes down to the deepest object and then up to a control: (100, 120) reaches the
    // caption and gives the button. (52, 102) is left of the caption's edge at 60, so it ends on
    // the button itself. (395, 295) is still in the frame but beyond the panel, which ends at 390
    // and 290.
    const Case cases[] = {
        {"the button's label gives the button", {100, 120}, Rect{50, 100, 250, 140}},
        {"the button's edge, beside its label", {52, 102}, Rect{50, 100, 250, 140}},
        {"a label that no control holds is picked itself", {100, 50}, Rect{50, 40, 250, 60}},
        {"only the panel: no control", {300, 200}, std::nullopt},
        {"outside everything", {395, 295}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedTree tree = Window();
        EXPECT_EQ(Pick(tree, c.point), c.expected);
    }
}

TEST(AccessibleWalk, WalksUpFromTheDeepestObjectToItsControl)
{
    // Some toolkits answer the frame's question with the deepest object at once.
    ScriptedTree tree = Window();
    // Other objects give no answer, so the button can be found just by asking for the caption's
    // parent.
    tree.childAtOverride = [](const AccessibleRef& object, QPoint) -> std::optional<AccessibleRef> {
        if (object.path == QLatin1String("frame"))
            return ScriptedTree::Ref(QStringLiteral("caption"));
        return std::nullopt;
    };
    EXPECT_EQ(Pick(tree, {100, 120}), (Rect{50, 100, 250, 140}));
}

TEST(AccessibleWalk, AnObjectNamingItselfAtThePointIsLookedThrough)
{
    // GTK 4 answers the question on a box with the box itself.
    ScriptedTree tree = Window();
    // The frame names the panel, and the panel then names itself. To get further, the walk has to
    // compare the extents of the panel's children with the point: (100, 120) gives the button,
    // (100, 50) the label, and (300, 200) lies in neither.
    tree.childAtOverride = [](const AccessibleRef& object, QPoint) -> std::optional<AccessibleRef> {
        if (object.path == QLatin1String("frame"))
            return ScriptedTree::Ref(QStringLiteral("panel"));
        return object;
    };
    EXPECT_EQ(Pick(tree, {100, 120}), (Rect{50, 100, 250, 140}));
    EXPECT_EQ(Pick(tree, {100, 50}), (Rect{50, 40, 250, 60}));
    EXPECT_EQ(Pick(tree, {300, 200}), std::nullopt);

    // And with none where a child holds the point.
    tree.childAtOverride = [](const AccessibleRef&, QPoint) -> std::optional<AccessibleRef> {
        return AccessibleRef{QStringLiteral(":1.5"), QStringLiteral("/org/a11y/atspi/null")};
    };
    const AccessibleRef frame = ScriptedTree::Ref(QStringLiteral("frame"));
    // With the last argument true, the walk searches the children itself after a null answer. With
    // false, the null answer is taken at its word and nothing is found.
    EXPECT_EQ(FindControl(tree, frame, {100, 120}, AccessibleCoords::Window, true),
              (Rect{50, 100, 250, 140}));
    EXPECT_EQ(FindControl(tree, frame, {100, 120}, AccessibleCoords::Window, false), std::nullopt);
}

TEST(AccessibleWalk, LyingTreesEndTheWalk)
{
    struct Case
    {
        const char* name;
        std::function<void(ScriptedTree&)> lie;
        QPoint point;
        std::optional<Rect> expected;
    };
    const Case cases[] = {
        {"parents in a cycle: the label itself",
         [](ScriptedTree& t) {
             // Adding b after a discards the child list that b had just received, but both parent
             // fields remain. Going up from the caption therefore runs a, b, a and so on without
             // meeting a control.
             t.Add(QStringLiteral("a"), kPanel, {0, 0, 400, 300}, QStringLiteral("b"));
             t.Add(QStringLiteral("b"), kPanel, {0, 0, 400, 300}, QStringLiteral("a"));
             t.nodes[QStringLiteral("caption")].parent = QStringLiteral("a");
             t.childAtOverride = [](const AccessibleRef& o,
                                    QPoint) -> std::optional<AccessibleRef> {
                 if (o.path == QLatin1String("frame"))
                     return ScriptedTree::Ref(QStringLiteral("caption"));
                 return std::nullopt;
             };
         },
         {100, 120},
         Rect{60, 110, 240, 130}},
        {"a child that is its own ancestor",
         [](ScriptedTree& t) {
             // The frame leads to the panel and the panel back to the frame, so following the
             // answers alone would go round for good.
             t.childAtOverride = [](const AccessibleRef& o,
                                    QPoint) -> std::optional<AccessibleRef> {
                 return ScriptedTree::Ref(o.path == QLatin1String("frame")
                                              ? QStringLiteral("panel")
                                              : QStringLiteral("frame"));
             };
         },
         {100, 120},
         std::nullopt},
        {"children without end",
         [](ScriptedTree& t) {
             t.childAtOverride = [&t](const AccessibleRef& o,
                                      QPoint) -> std::optional<AccessibleRef> {
                 // The names grow as framex, framexx and so on. Each new panel holds the point, so
                 // neither a repeated name nor wrong extents can stop the walk, just a limit on
                 // its depth.
                 const QString next = o.path + QLatin1Char('x');
                 t.nodes[next] = {kPanel, {0, 0, 400, 300}, o.path, {}};
                 return ScriptedTree::Ref(next);
             };
         },
         {100, 120},
         std::nullopt},
        {"a button larger than any screen",
         [](ScriptedTree& t) {
             // The button still holds the point and has the right role; its bottom edge of 100000
             // is the reason to refuse it. The caption is not offered in its place.
             t.nodes[QStringLiteral("button")].extents = {50, 100, 250, 100000};
         },
         {100, 120},
         std::nullopt},
        {"a button elsewhere than the point it was found at",
         [](ScriptedTree& t) {
             // The button ends at 250 and 140, so it does not hold (300, 200). The walk must
             // compare the extents with the point even after the tree has named the object.
             t.childAtOverride = [](const AccessibleRef& o,
                                    QPoint) -> std::optional<AccessibleRef> {
                 if (o.path == QLatin1String("frame"))
                     return ScriptedTree::Ref(QStringLiteral("button"));
                 return std::nullopt;
             };
         },
         {300, 200},
         std::nullopt},
        {"an object that does not answer",
         [](ScriptedTree& t) { t.nodes.erase(QStringLiteral("button")); },
         {100, 120},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh tree for each case, because the lies change the nodes and the calls are counted
        // from zero.
        ScriptedTree tree = Window();
        c.lie(tree);
        EXPECT_EQ(Pick(tree, c.point), c.expected);
        EXPECT_LT(tree.calls, 4 * 48 * 2) << "the walk is bounded";
    }
}

TEST(AccessibleWalk, FrameMatchingAndWindowOrigins)
{
    const Rect client{100, 100, 500, 400};
    struct Case
    {
        const char* name;
        std::vector<std::optional<Rect>> frames;
        int expected;
    };
    // The expected value is an index into frames, or -1 for no match. In the first row the frame
    // at 0 shares 100 by 100 pixels with the window and the one at 1 covers it whole. The absurd
    // frame would cover the window too, yet its size rules it out.
    const Case cases[] = {
        {"the frame covering most of the window",
         {Rect{0, 0, 200, 200}, Rect{100, 100, 500, 400}, std::nullopt},
         1},
        {"frames elsewhere", {Rect{600, 600, 700, 700}}, -1},
        {"unknown or absurd extents never match",
         {std::nullopt, Rect{-100000, 0, 100000, 500}},
         -1},
        {"none", {}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MatchFrame(c.frames, client), c.expected);
    }
    // GTK 4 counts from inside the shadow that it draws within its client window.
    EXPECT_EQ(WindowOrigin(client, 23, 17), QPoint(123, 117));
}

} // namespace
