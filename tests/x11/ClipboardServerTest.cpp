// The clipboard server answering another X client: this process owns the clipboard through
// Qt, and a raw connection of its own asks for targets as any other program would, while
// the event loop runs.
#include "imaging/Bitmap32.h"
#include "output/ClipboardOutput.h"
#include "platform/DeferredMimeData.h"
#include "platform/x11/X11ClipboardServer.h"
#include "platform/x11/XcbReply.h"
#include "support/ClipboardSides.h"
#include "support/TestUtil.h"

#include <cstring>
#include <memory>
#include <random>
#include <thread>

#include <QApplication>
#include <QClipboard>
#include <QDeadlineTimer>
#include <QImage>
#include <QMimeData>
#include <QPainter>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <gtest/gtest.h>
#include <xcb/xcb.h>

namespace {

constexpr const char* kFormat = "application/x-vellumo-test";

// Data whose bytes come through WhenReady, at once or when the test hands them over;
// Qt's own way (data()) gives other bytes, so an answer shows which way it went.
class FakeDeferred : public QMimeData, public DeferredMimeData
{
public:
    QStringList formats() const override { return {QString::fromLatin1(kFormat)}; }
    void WhenReady(const QString& format, Ready ready) const override
    {
        asked << format;
        if (later)
            pending = std::move(ready);
        else
            ready(format == QLatin1String(kFormat) ? bytes : QByteArray());
    }

    QByteArray bytes;
    bool later = false;
    mutable Ready pending;
    mutable QStringList asked;

protected:
    QVariant retrieveData(const QString&, QMetaType) const override
    {
        return QByteArray("answered by Qt");
    }
};

struct Answer
{
    bool came = false;
    bool refused = false;
    bool incremental = false;
    QByteArray bytes;
};

// Another program asking for the clipboard over its own connection; Qt's events are
// processed while it waits, as the program's event loop would.
class Requester
{
public:
    Requester() : m_c(xcb_connect(nullptr, nullptr))
    {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_c)).data;
        m_window = xcb_generate_id(m_c);
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_create_window(m_c, XCB_COPY_FROM_PARENT, m_window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, XCB_CW_EVENT_MASK,
                          &mask);
        m_clipboard = Atom("CLIPBOARD");
        m_incr = Atom("INCR");
        m_property = Atom("VELLUMO_TEST_ANSWER");
    }
    ~Requester() { xcb_disconnect(m_c); }
    Requester(const Requester&) = delete;
    Requester& operator=(const Requester&) = delete;

    xcb_atom_t Atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> r(xcb_intern_atom_reply(
            m_c, xcb_intern_atom(m_c, 0, std::uint16_t(std::strlen(name)), name), nullptr));
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    // The whole answer for target; with giveUpAfterOnePiece the window is destroyed once
    // the first piece of an incremental answer came.
    Answer Ask(const char* target, bool giveUpAfterOnePiece = false)
    {
        Answer answer;
        xcb_convert_selection(m_c, m_window, m_clipboard, Atom(target), m_property,
                              XCB_CURRENT_TIME);
        xcb_flush(m_c);
        const QDeadlineTimer deadline(10000);
        Reply<xcb_generic_event_t> notify = Next(XCB_SELECTION_NOTIFY, deadline);
        if (!notify)
            return answer;
        answer.came = true;
        if (reinterpret_cast<xcb_selection_notify_event_t*>(notify.get())->property ==
            XCB_ATOM_NONE) {
            answer.refused = true;
            return answer;
        }
        xcb_atom_t type = XCB_ATOM_NONE;
        answer.bytes = Take(&type);
        if (type != m_incr)
            return answer;
        answer.incremental = true;
        answer.bytes.clear();
        for (;;) {
            Reply<xcb_generic_event_t> e = Next(XCB_PROPERTY_NOTIFY, deadline);
            if (!e) {
                answer.came = false;
                return answer;
            }
            const auto* p = reinterpret_cast<xcb_property_notify_event_t*>(e.get());
            if (p->atom != m_property || p->state != XCB_PROPERTY_NEW_VALUE)
                continue;
            const QByteArray piece = Take(&type);
            if (piece.isEmpty())
                return answer;
            answer.bytes += piece;
            if (giveUpAfterOnePiece) {
                xcb_destroy_window(m_c, m_window);
                xcb_flush(m_c);
                return answer;
            }
        }
    }

private:
    Reply<xcb_generic_event_t> Next(std::uint8_t type, const QDeadlineTimer& deadline)
    {
        while (!deadline.hasExpired()) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            Reply<xcb_generic_event_t> e(xcb_poll_for_event(m_c));
            if (!e) {
                QThread::msleep(1);
                continue;
            }
            if ((e->response_type & 0x7F) == type)
                return e;
        }
        return nullptr;
    }

    // The property's value, deleted as it is read.
    QByteArray Take(xcb_atom_t* type)
    {
        Reply<xcb_get_property_reply_t> r(xcb_get_property_reply(
            m_c, xcb_get_property(m_c, 1, m_window, m_property, XCB_ATOM_ANY, 0, 0x1FFFFFFF),
            nullptr));
        xcb_flush(m_c);
        if (!r)
            return {};
        *type = r->type;
        return QByteArray(static_cast<const char*>(xcb_get_property_value(r.get())),
                          xcb_get_property_value_length(r.get()));
    }

    xcb_connection_t* m_c;
    xcb_window_t m_window = 0;
    xcb_atom_t m_clipboard = 0;
    xcb_atom_t m_incr = 0;
    xcb_atom_t m_property = 0;
};

QByteArray Noise(int size)
{
    std::mt19937 random(7);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random());
    return bytes;
}

class ClipboardServer : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_EQ(QGuiApplication::platformName(), "xcb");
        ShowAWindow(m_window);
        m_server = X11ClipboardServer::Create();
        ASSERT_TRUE(m_server);
    }

    // Puts data on the clipboard; the clipboard owns it.
    template <class Data> Data* Offer(std::unique_ptr<Data> data)
    {
        Data* raw = data.get();
        QGuiApplication::clipboard()->setMimeData(data.release());
        return raw;
    }

    QWidget m_window;
    std::unique_ptr<X11ClipboardServer> m_server;
};

} // namespace

// Small answers go in one property, large ones in pieces; either way the bytes are those
// handed over without waiting, not Qt's.
TEST_F(ClipboardServer, AnswersInOnePieceOrInIncrements)
{
    const struct
    {
        int size;
        bool incremental;
    } cases[] = {{100, false}, {1 << 20, false}, {(3 << 20) + 7, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        auto data = std::make_unique<FakeDeferred>();
        data->bytes = Noise(c.size);
        const QByteArray expected = data->bytes;
        Offer(std::move(data));
        Requester requester;
        const Answer answer = requester.Ask(kFormat);
        ASSERT_TRUE(answer.came);
        EXPECT_EQ(answer.incremental, c.incremental);
        EXPECT_TRUE(answer.bytes == expected) << answer.bytes.size() << " bytes came";
    }
}

// The answer waits for its bytes while the event loop goes on: here the loop itself hands
// them over later, which it could never do if anything waited for them.
TEST_F(ClipboardServer, AnswersWhenTheBytesComeLater)
{
    auto owned = std::make_unique<FakeDeferred>();
    owned->later = true;
    FakeDeferred* data = Offer(std::move(owned));
    QTimer::singleShot(100, [data] {
        ASSERT_TRUE(data->pending);
        // From a worker, as an encoder would.
        std::thread([ready = data->pending] { ready(QByteArray("made later")); }).join();
    });
    Requester requester;
    const Answer answer = requester.Ask(kFormat);
    ASSERT_TRUE(answer.came);
    EXPECT_EQ(answer.bytes, QByteArray("made later"));
    EXPECT_EQ(data->asked, QStringList{kFormat});
}

TEST_F(ClipboardServer, RefusesBytesThatCouldNotBeMade)
{
    Offer(std::make_unique<FakeDeferred>()); // empty bytes: the encoder failed
    Requester requester;
    const Answer answer = requester.Ask(kFormat);
    ASSERT_TRUE(answer.came);
    EXPECT_TRUE(answer.refused);
}

// A requester that goes away in the middle leaves nothing behind that stops the next one.
TEST_F(ClipboardServer, ARequesterThatGoesAwayDoesNotHoldUpTheNext)
{
    auto data = std::make_unique<FakeDeferred>();
    data->bytes = Noise(3 << 20);
    const QByteArray expected = data->bytes;
    Offer(std::move(data));
    {
        Requester quitter;
        const Answer partial = quitter.Ask(kFormat, true);
        ASSERT_TRUE(partial.incremental);
        EXPECT_EQ(partial.bytes.size(), 1 << 20);
    }
    Requester requester;
    const Answer answer = requester.Ask(kFormat);
    ASSERT_TRUE(answer.came);
    EXPECT_TRUE(answer.bytes == expected);
}

// Targets the data does not make off the thread, and data of other kinds, stay with Qt.
TEST_F(ClipboardServer, LeavesOtherTargetsAndOtherDataToQt)
{
    auto deferred = std::make_unique<FakeDeferred>();
    deferred->bytes = "deferred";
    FakeDeferred* data = Offer(std::move(deferred));
    Requester requester;
    const Answer targets = requester.Ask("TARGETS");
    ASSERT_TRUE(targets.came);
    EXPECT_FALSE(targets.refused);
    EXPECT_TRUE(data->asked.isEmpty());

    auto text = std::make_unique<QMimeData>();
    text->setText(QStringLiteral("plain"));
    Offer(std::move(text));
    const Answer plain = requester.Ask("UTF8_STRING");
    ASSERT_TRUE(plain.came);
    EXPECT_EQ(plain.bytes, QByteArray("plain"));
}

// The copied picture itself: a PNG too large for one piece, and the bitmap made on request,
// both decode to the picture.
TEST_F(ClipboardServer, ServesTheCopiedPictureAsPngAndBitmap)
{
    QImage picture(700, 500, QImage::Format_ARGB32);
    std::mt19937 random(3);
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x)
            picture.setPixel(
                x, y, qRgba(int(random() & 0xFF), int(random() & 0xFF), int(random() & 0xFF), 255));
    Bitmap32 bitmap;
    ASSERT_TRUE(bitmap.FromBitmapHandle(picture));
    std::unique_ptr<QMimeData> data = MakeImageMimeData(std::move(bitmap), 0xFFFFFF, true);
    ASSERT_TRUE(data);
    Offer(std::move(data));

    Requester requester;
    const Answer png = requester.Ask("image/png");
    ASSERT_TRUE(png.came);
    EXPECT_TRUE(png.incremental);
    EXPECT_TRUE(ImagesEqual(
        picture, QImage::fromData(png.bytes, "PNG").convertToFormat(QImage::Format_ARGB32)));
    const Answer bmp = requester.Ask("image/bmp");
    ASSERT_TRUE(bmp.came);
    EXPECT_TRUE(ImagesEqual(
        picture, QImage::fromData(bmp.bytes, "BMP").convertToFormat(QImage::Format_ARGB32)));
}
