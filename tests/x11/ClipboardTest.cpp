// Copy and paste through a real X clipboard: one process copies, another reads.
#include "app/AppSettings.h"
#include "output/ClipboardOutput.h"
#include "output/FakeDocument.h"
#include "support/ClipboardSides.h"
#include "support/TestUtil.h"
#include "support/X11TestDesktop.h"

#include <memory>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QMimeData>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

constexpr const char* kServeVariable = "VELLUMO_TEST_CLIPBOARD_OWNER";

xcb_atom_t Atom(xcb_connection_t* c, const char* name)
{
    Reply<xcb_intern_atom_reply_t> r(
        xcb_intern_atom_reply(c, xcb_intern_atom(c, 0, uint16_t(strlen(name)), name), nullptr));
    return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QString AtomName(xcb_connection_t* c, xcb_atom_t atom)
{
    Reply<xcb_get_atom_name_reply_t> r(
        xcb_get_atom_name_reply(c, xcb_get_atom_name(c, atom), nullptr));
    return r ? QString::fromLatin1(xcb_get_atom_name_name(r.get()),
                                   xcb_get_atom_name_name_length(r.get()))
             : QString();
}

// Asks the clipboard owner for its TARGETS over a connection of our own, as any other
// program would.
QStringList ClipboardTargets()
{
    xcb_connection_t* c = xcb_connect(nullptr, nullptr);
    // A failed connection is still an object to free.
    const std::unique_ptr<xcb_connection_t, void (*)(xcb_connection_t*)> guard(c, xcb_disconnect);
    if (xcb_connection_has_error(c))
        return {};
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(c)).data;
    const xcb_window_t window = xcb_generate_id(c);
    xcb_create_window(c, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                      XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
    const xcb_atom_t clipboard = Atom(c, "CLIPBOARD");
    const xcb_atom_t targets = Atom(c, "TARGETS");
    const xcb_atom_t property = Atom(c, "VELLUMO_TEST_TARGETS");
    xcb_convert_selection(c, window, clipboard, targets, property, XCB_CURRENT_TIME);
    xcb_flush(c);

    QDeadlineTimer deadline(5000);
    while (!deadline.hasExpired()) {
        Reply<xcb_generic_event_t> event(xcb_poll_for_event(c));
        if (!event) {
            QThread::msleep(5);
            continue;
        }
        if ((event->response_type & 0x7F) != XCB_SELECTION_NOTIFY)
            continue;
        const auto* notify = reinterpret_cast<xcb_selection_notify_event_t*>(event.get());
        if (notify->property == XCB_ATOM_NONE)
            return {};
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            c, xcb_get_property(c, 1, window, property, XCB_ATOM_ATOM, 0, 1024), nullptr));
        if (!r)
            return {};
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(r.get()));
        QStringList names;
        for (int i = 0; i < xcb_get_property_value_length(r.get()) / 4; ++i)
            names << AtomName(c, atoms[i]);
        return names;
    }
    return {};
}

} // namespace

// The two sides of the round trip run as separate processes of this program on the X11
// platform, each started by the test below with its side named in the environment.
constexpr const char* kReaderVariable = "VELLUMO_TEST_CLIPBOARD_READER";

// The copying side: copies, says so, and serves the clipboard until another program
// takes it.
TEST(ClipboardOwner, Serve)
{
    const QByteArray mode = qgetenv(kServeVariable);
    if (mode.isEmpty())
        GTEST_SKIP() << "runs only as the copying side of ClipboardRoundTrip";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QWidget window;
    ShowAWindow(window);
    AppSettings settings;
    settings.Flags = mode == "alpha" ? DWORD(FlagCopyWithAlpha) : 0u;
    settings.BgColor = 0x00FF00;
    FakeDocument document(TestPicture());
    QClipboard* clipboard = QApplication::clipboard();
    CopyImage(document, settings, *clipboard);
    ServeUntilTaken(*clipboard);
}

// The pasting side: pastes, writes what it got to the named file, takes the clipboard.
TEST(ClipboardReader, Paste)
{
    const QString out = qEnvironmentVariable(kReaderVariable);
    if (out.isEmpty())
        GTEST_SKIP() << "runs only as the pasting side of ClipboardRoundTrip";
    ASSERT_EQ(QGuiApplication::platformName(), "xcb");
    QWidget window;
    ShowAWindow(window);
    QClipboard* clipboard = QApplication::clipboard();
    ASSERT_TRUE(CanPasteImage(clipboard->mimeData()));
    const QImage pasted = PasteImage(clipboard->mimeData());
    ASSERT_FALSE(pasted.isNull());
    ASSERT_TRUE(pasted.save(out, "PNG"));
    clipboard->setText(QStringLiteral("taken"));
    QTest::qWait(100);
}

TEST(ClipboardRoundTrip, AnotherProgramSeesTheIntendedTargetsAndPicture)
{
    const struct
    {
        const char* mode;
        QStringList targets;
        bool alpha;
    } cases[] = {
        {"alpha", {"image/bmp", "image/png", "PNG"}, true},
        {"opaque", {"image/bmp", "image/png"}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        const std::unique_ptr<QProcess> owner =
            StartSide("ClipboardOwner.Serve", kServeVariable, QString::fromLatin1(c.mode));
        ASSERT_TRUE(owner->waitForStarted());
        ASSERT_TRUE(WaitUntilReady(*owner)) << "the copying process did not get ready";

        // Targets an outside program is offered, less the protocol's own.
        QStringList targets = ClipboardTargets();
        for (const char* protocol : {"TARGETS", "MULTIPLE", "TIMESTAMP", "SAVE_TARGETS"})
            targets.removeAll(QLatin1String(protocol));
        EXPECT_EQ(targets, c.targets);

        QTemporaryDir dir;
        const QString pastedFile = dir.filePath("pasted.png");
        const std::unique_ptr<QProcess> reader =
            StartSide("ClipboardReader.Paste", kReaderVariable, pastedFile);
        ASSERT_TRUE(reader->waitForFinished(20000));
        EXPECT_EQ(reader->exitCode(), 0) << reader->readAllStandardOutput().constData();
        const QImage pasted(pastedFile);
        ASSERT_FALSE(pasted.isNull());
        EXPECT_EQ(pasted.hasAlphaChannel(), c.alpha);
        const QImage expected = c.alpha ? TestPicture()
                                        : FakeDocument(TestPicture())
                                              .RenderFinalImage(false)
                                              .handle()
                                              .convertToFormat(QImage::Format_ARGB32);
        EXPECT_TRUE(ImagesEqual(expected, pasted.convertToFormat(QImage::Format_ARGB32)));

        // The pasting side took the clipboard, which ends the copying side.
        EXPECT_TRUE(owner->waitForFinished(20000));
    }
}
