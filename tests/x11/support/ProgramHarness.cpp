/*
 * Drives the program under test as a child process and observes it from outside through its files,
 * its instance socket and the X server. Settings collect in memory and reach the disk when the
 * program starts, which then counts as started once its socket answers and a message has made the
 * round trip. Windows are recognised by the process id they publish, so the lookups find nothing
 * unless a process is held. Stopping or waiting for the exit releases the process, and only then
 * can the harness start it again. The free functions at the end compare saved pictures and report
 * the first mismatch.
 */
#include "support/ProgramHarness.h"

#include "app/AppSettings.h"
#include "app/RegStore.h"
#include "app/Settings.h"
#include "launch/InstanceClient.h"

#include <algorithm>
#include <csignal>
#include <cstring>

#include <QDir>
#include <QFile>

#include <xcb/shape.h>

namespace {

constexpr int kStartTimeoutMs = 20000;
constexpr int kStopTimeoutMs = 10000;
// Written to the settings and sent again by Sync(); the two uses must agree, or synchronising
// would change the region size under test.
constexpr int kRegionSizeX = 320;
constexpr int kRegionSizeY = 240;

QString RegString(const QString& value)
{
    QString escaped = value;
    // Backslashes go first: in the other order, those added before quotes would be doubled too.
    // The text a"b\c becomes "a\"b\\c" with its outer quotes.
    escaped.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    escaped.replace(QLatin1Char('"'), QStringLiteral("\\\""));
    return QLatin1Char('"') + escaped + QLatin1Char('"');
}

} // namespace

ProgramHarness::ProgramHarness()
{
    QDir(m_dir.path()).mkpath(QStringLiteral("config/vellumo"));
    QDir(m_dir.path()).mkpath(QStringLiteral("shots"));
    QDir(m_dir.path()).mkdir(QStringLiteral("run"));
    // The XDG rules require a runtime folder that only its owner can access, so group and other
    // permissions are removed.
    QFile::setPermissions(m_dir.path() + QStringLiteral("/run"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    // The clearing mask is applied last, so sound, cursor and start-up capture are off even if the
    // default flags contain them.
    const DWORD flags =
        (AppSettings{}.Flags | FlagAutoSave | FlagAutoSaveNoAsk | FlagNoHotKeyWarning) &
        ~DWORD(FlagPlaySound | FlagIncludeCursor | FlagCaptureAtStart);
    SetDword(QStringLiteral("Flags"), flags);
    SetDword(QStringLiteral("Effects"), 0);
    // Bit 31 clear, so the start copies these (no) effects over Effects.
    SetDword(QStringLiteral("Defaults"), 0);
    SetDword(QStringLiteral("AutoFormat"), 3);
    SetString(QStringLiteral("AutoDir"), PicturesDir());
    SetString(QStringLiteral("AutoName"), QStringLiteral("shot-%NUM%"));
    SetDword(QStringLiteral("RcSizeX"), kRegionSizeX);
    SetDword(QStringLiteral("RcSizeY"), kRegionSizeY);
}

ProgramHarness::~ProgramHarness()
{
    Stop();
}

void ProgramHarness::SetDword(const QString& name, std::uint32_t value)
{
    // An existing name is overwritten in place, which keeps its position and leaves one line for
    // each name in the file. The new value may also change the entry's type.
    for (auto& [n, v] : m_values)
        if (n == name) {
            v = value;
            return;
        }
    m_values.emplace_back(name, value);
}

void ProgramHarness::SetString(const QString& name, const QString& value)
{
    for (auto& [n, v] : m_values)
        if (n == name) {
            v = value;
            return;
        }
    m_values.emplace_back(name, value);
}

// A bit given in both arguments ends up cleared. The entry must still hold a number: had
// SetString() replaced it with text, std::get would throw.
void ProgramHarness::SetFlags(std::uint32_t set, std::uint32_t clear)
{
    for (auto& [n, v] : m_values)
        if (n == QStringLiteral("Flags"))
            v = (std::get<std::uint32_t>(v) | set) & ~clear;
}

void ProgramHarness::WriteSettings() const
{
    QString text = QStringLiteral("; Vellumo settings\n[Software\\Orlenwick\\Vellumo\\4.0]\n");
    for (const auto& [name, value] : m_values) {
        text += RegString(name) + QLatin1Char('=');
        // Numbers are written as eight hexadecimal digits padded with zeros, so 320 becomes
        // dword:00000140.
        if (const auto* dword = std::get_if<std::uint32_t>(&value))
            text += QStringLiteral("dword:%1").arg(*dword, 8, 16, QLatin1Char('0'));
        else
            text += RegString(std::get<QString>(value));
        text += QLatin1Char('\n');
    }
    // Truncating replaces the whole file, including anything the program stored during an earlier
    // run.
    QFile file(m_dir.path() + QStringLiteral("/config/vellumo/settings.reg"));
    if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        file.write(text.toUtf8());
}

QProcessEnvironment ProgramHarness::Environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), m_dir.path() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), m_dir.path() + QStringLiteral("/run"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    env.remove(QStringLiteral("VELLUMO_TRACE_FILE"));
    // Applied last, so a test's own variable wins over the inherited ones and over those set
    // above.
    for (const auto& [name, value] : m_env)
        env.insert(name, value);
    return env;
}

QString ProgramHarness::SocketPath() const
{
    return m_dir.path() + QStringLiteral("/run/") + QLatin1String(kOwnerWindowName);
}

bool ProgramHarness::Start(const QStringList& arguments)
{
    // A process that has already ended still counts here; Stop() or WaitForExit() must release it
    // before another start.
    if (m_process)
        return false;
    // Values set after this point do not reach the file until the next start.
    WriteSettings();
    m_process = std::make_unique<QProcess>();
    m_process->setProcessEnvironment(Environment());
    m_process->setProcessChannelMode(QProcess::ForwardedChannels);
    m_process->start(QStringLiteral(VELLUMO_PROGRAM), arguments);
    if (!m_process->waitForStarted(kStartTimeoutMs))
        return false;
    // The wait also ends when the program exits early, so a crash at start-up does not cost the
    // full 20 seconds. That is why the process state is checked again before the result is
    // returned.
    const bool listening =
        WaitUntil([this] { return !IsRunning() || IsInstanceRunning(SocketPath().toStdString()); },
                  kStartTimeoutMs);
    return listening && IsRunning() && Sync();
}

bool ProgramHarness::Sync()
{
    // Setting the region size to the value it has changes nothing, but the reply comes only
    // from the running event loop, after everything posted before it.
    const InstanceMessage message{MSG_SET_REGION_SIZE, kRegionSizeX, kRegionSizeY, {}};
    return ForwardToInstance(SocketPath().toStdString(), message, true, kStartTimeoutMs).result ==
           ForwardResult::Replied;
}

int ProgramHarness::RunSecond(const QStringList& arguments, const QString& workingDir)
{
    QProcess second;
    second.setWorkingDirectory(workingDir);
    // The same runtime folder as the first start, so both resolve to the same instance socket.
    second.setProcessEnvironment(Environment());
    second.setProcessChannelMode(QProcess::ForwardedChannels);
    second.start(QStringLiteral(VELLUMO_PROGRAM), arguments);
    // Also false when the program could not be started at all, which therefore gives -1 as well.
    if (!second.waitForFinished(kStartTimeoutMs)) {
        second.kill();
        second.waitForFinished(kStopTimeoutMs);
        return -1;
    }
    return second.exitStatus() == QProcess::NormalExit ? second.exitCode() : -1;
}

bool ProgramHarness::Stop()
{
    if (!m_process)
        return false;
    // The request to exit travels through a second start, and its exit code is ignored: what
    // counts is how the first process ends.
    if (IsRunning())
        RunSecond({QStringLiteral("/exit")});
    bool clean = m_process->waitForFinished(kStopTimeoutMs) &&
                 m_process->exitStatus() == QProcess::NormalExit && m_process->exitCode() == 0;
    // Reached when the deadline passed. The result is false from here on, even though the kill
    // succeeds.
    if (IsRunning()) {
        clean = false;
        m_process->kill();
        m_process->waitForFinished(kStopTimeoutMs);
    }
    // Released on both paths, so Pid() returns 0 afterwards and Start() is possible again.
    m_process.reset();
    return clean;
}

bool ProgramHarness::IsRunning() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

bool ProgramHarness::SendSignal(int signal) const
{
    // The running check comes first because a process id of 0 would make kill() signal the
    // caller's whole process group.
    return IsRunning() && ::kill(pid_t(m_process->processId()), signal) == 0;
}

// Releases the process whatever the outcome, so a later Stop() has nothing to end and returns
// false. A crash, a time-out and a call without a process all give -1.
int ProgramHarness::WaitForExit(int timeoutMs)
{
    if (!m_process)
        return -1;
    int code = -1;
    if (m_process->waitForFinished(timeoutMs) && m_process->exitStatus() == QProcess::NormalExit)
        code = m_process->exitCode();
    if (IsRunning()) {
        m_process->kill();
        m_process->waitForFinished(kStopTimeoutMs);
    }
    m_process.reset();
    return code;
}

qint64 ProgramHarness::Pid() const
{
    return m_process ? m_process->processId() : 0;
}

std::optional<std::uint32_t> ProgramHarness::StoredDword(const QString& name) const
{
    // Reads the file afresh on each call, so the answer reflects what is on disk now and not the
    // values set in this object.
    RegStore store(m_dir.path() + QStringLiteral("/config/vellumo/settings.reg"));
    if (!store.Load())
        return std::nullopt;
    return store.ReadDword(QString::fromUtf16(kSettingsKey), name);
}

QStringList ProgramHarness::Pictures() const
{
    // The writer renames a finished temporary file to its name, so a .png is complete.
    return QDir(PicturesDir()).entryList({QStringLiteral("*.png")}, QDir::Files, QDir::Name);
}

// The count is the total in the folder, not the number of new pictures: after one capture has been
// collected, the next call needs 2. A time-out leaves the set of seen names unchanged.
QImage ProgramHarness::WaitForPicture(int count, int timeoutMs)
{
    QStringList names;
    if (!WaitUntil(
            [&] {
                names = Pictures();
                return names.size() >= count;
            },
            timeoutMs))
        return {};
    QImage picture;
    for (const QString& name : names) {
        if (m_seen.contains(name))
            continue;
        // Every new name is marked, but only the first in name order is loaded. If two pictures
        // arrived since the last call, the second is not returned later.
        m_seen.insert(name);
        if (picture.isNull())
            picture.load(PicturesDir() + QLatin1Char('/') + name);
    }
    return picture;
}

bool ProgramHarness::PressKeys(const QString& keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}

std::optional<std::uint32_t> ProgramHarness::CardinalProperty(xcb_window_t window, const char* name)
{
    xcb_connection_t* c = m_desktop.connection();
    Reply<xcb_get_property_reply_t> reply(xcb_get_property_reply(
        c, xcb_get_property(c, 0, window, m_desktop.atom(name), XCB_ATOM_CARDINAL, 0, 1), nullptr));
    // A missing property still yields a reply, with length zero, while a vanished window yields
    // none. The length is in bytes, so 4 is one complete 32-bit value.
    if (!reply || xcb_get_property_value_length(reply.get()) < 4)
        return std::nullopt;
    return *static_cast<std::uint32_t*>(xcb_get_property_value(reply.get()));
}

std::vector<xcb_window_t> ProgramHarness::Windows()
{
    std::vector<xcb_window_t> found;
    const auto pid = std::uint32_t(Pid());
    // Without a process there is no id to compare, so the tree is not searched.
    if (pid == 0)
        return found;
    xcb_connection_t* c = m_desktop.connection();
    Reply<xcb_query_tree_reply_t> top(
        xcb_query_tree_reply(c, xcb_query_tree(c, m_desktop.root()), nullptr));
    if (!top)
        return found;
    const xcb_window_t* children = xcb_query_tree_children(top.get());
    for (int i = 0; i < xcb_query_tree_children_length(top.get()); ++i) {
        // A window without the property compares unequal, because an empty optional never equals a
        // number. A match is not searched further, so its own child windows are not listed.
        if (CardinalProperty(children[i], "_NET_WM_PID") == pid) {
            found.push_back(children[i]);
            continue;
        }
        // A window manager frame holds the client one level down.
        Reply<xcb_query_tree_reply_t> inner(
            xcb_query_tree_reply(c, xcb_query_tree(c, children[i]), nullptr));
        if (!inner)
            continue; // gone meanwhile
        const xcb_window_t* clients = xcb_query_tree_children(inner.get());
        for (int j = 0; j < xcb_query_tree_children_length(inner.get()); ++j)
            if (CardinalProperty(clients[j], "_NET_WM_PID") == pid)
                found.push_back(clients[j]);
    }
    return found;
}

QString ProgramHarness::Title(xcb_window_t window)
{
    xcb_connection_t* c = m_desktop.connection();
    Reply<xcb_get_property_reply_t> reply(
        xcb_get_property_reply(c,
                               xcb_get_property(c, 0, window, m_desktop.atom("_NET_WM_NAME"),
                                                m_desktop.atom("UTF8_STRING"), 0, 256),
                               nullptr));
    // Falls back to the older WM_NAME when the UTF-8 title is absent or empty. The limit of 256
    // counts 32-bit units, so up to 1024 bytes are read.
    if (!reply || xcb_get_property_value_length(reply.get()) == 0)
        reply.reset(xcb_get_property_reply(
            c, xcb_get_property(c, 0, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING, 0, 256), nullptr));
    if (!reply)
        return {};
    return QString::fromUtf8(static_cast<const char*>(xcb_get_property_value(reply.get())),
                             xcb_get_property_value_length(reply.get()));
}

bool ProgramHarness::IsViewable(xcb_window_t window)
{
    xcb_connection_t* c = m_desktop.connection();
    Reply<xcb_get_window_attributes_reply_t> attributes(
        xcb_get_window_attributes_reply(c, xcb_get_window_attributes(c, window), nullptr));
    // Viewable means that the window and all its ancestors are mapped; a mapped client inside a
    // hidden frame does not qualify.
    return attributes && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
}

xcb_window_t ProgramHarness::WaitForWindow(const QString& title, int timeoutMs)
{
    xcb_window_t window = 0;
    WaitUntil(
        [&] {
            for (xcb_window_t w : Windows()) {
                const QString t = Title(w);
                const bool match = t == title || t.startsWith(title + QStringLiteral(" \u2014 "));
                if (match && IsViewable(w)) {
                    window = w;
                    return true;
                }
            }
            return false;
        },
        timeoutMs);
    return window;
}

xcb_window_t ProgramHarness::MainWindow()
{
    xcb_connection_t* c = m_desktop.connection();
    const xcb_atom_t normal = m_desktop.atom("_NET_WM_WINDOW_TYPE_NORMAL");
    for (xcb_window_t w : Windows()) {
        Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(
            c,
            xcb_get_property(c, 0, w, m_desktop.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 8),
            nullptr));
        if (!type)
            continue;
        const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
        // The length is in bytes and each atom takes four, so a reply of 8 bytes lists two types.
        const int n = xcb_get_property_value_length(type.get()) / 4;
        // Qt lists the precise type first; a main window is only NORMAL.
        if (n >= 1 && atoms[0] == normal && Title(w).contains(QStringLiteral("Vellumo")))
            return w;
    }
    return 0;
}

xcb_window_t ProgramHarness::WaitForMainWindow(int timeoutMs)
{
    xcb_window_t main = 0;
    WaitUntil(
        [&] {
            // Looked up again on each poll, since the window may not exist yet or may be replaced
            // while waiting.
            main = MainWindow();
            return main && IsViewable(main);
        },
        timeoutMs);
    // After a time-out the variable can still hold a window that was found but not shown, so
    // visibility decides once more.
    return main && IsViewable(main) ? main : 0;
}

QRegion ProgramHarness::BoundingShape(xcb_window_t window)
{
    xcb_connection_t* c = m_desktop.connection();
    Reply<xcb_shape_get_rectangles_reply_t> reply(xcb_shape_get_rectangles_reply(
        c, xcb_shape_get_rectangles(c, window, XCB_SHAPE_SK_BOUNDING), nullptr));
    QRegion region;
    // A failed request gives an empty region, which the caller cannot tell from an empty shape.
    if (!reply)
        return region;
    const xcb_rectangle_t* rects = xcb_shape_get_rectangles_rectangles(reply.get());
    for (int i = 0; i < xcb_shape_get_rectangles_rectangles_length(reply.get()); ++i)
        region += QRect(rects[i].x, rects[i].y, rects[i].width, rects[i].height);
    return region;
}

bool ProgramHarness::IsDock(xcb_window_t window)
{
    xcb_connection_t* c = m_desktop.connection();
    Reply<xcb_get_property_reply_t> type(xcb_get_property_reply(
        c,
        xcb_get_property(c, 0, window, m_desktop.atom("_NET_WM_WINDOW_TYPE"), XCB_ATOM_ATOM, 0, 8),
        nullptr));
    if (!type)
        return false;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(type.get()));
    const xcb_atom_t dock = m_desktop.atom("_NET_WM_WINDOW_TYPE_DOCK");
    // Searches all listed types, whereas MainWindow() looks at the first alone. An empty list
    // makes both ends equal and gives false.
    return std::find(atoms, atoms + xcb_get_property_value_length(type.get()) / 4, dock) !=
           atoms + xcb_get_property_value_length(type.get()) / 4;
}

bool ProgramHarness::HoldsShownWindowOf(xcb_window_t parent, std::uint32_t pid, int depth)
{
    // Bounds the recursion: called with depth 0, it examines the children of nine nested levels, 0
    // to 8.
    if (depth > 8)
        return false;
    xcb_connection_t* c = m_desktop.connection();
    Reply<xcb_query_tree_reply_t> tree(xcb_query_tree_reply(c, xcb_query_tree(c, parent), nullptr));
    if (!tree)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(tree.get());
    for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
        // The window must carry the id and be viewable itself. One that fails either test is still
        // searched, because the icon may lie deeper.
        if (CardinalProperty(children[i], "_NET_WM_PID") == pid && IsViewable(children[i]))
            return true;
        if (HoldsShownWindowOf(children[i], pid, depth + 1))
            return true;
    }
    return false;
}

bool ProgramHarness::TrayIconShown()
{
    // The icon is a window of ours embedded somewhere inside the panel (a dock window).
    const auto pid = std::uint32_t(Pid());
    xcb_connection_t* c = m_desktop.connection();
    Reply<xcb_query_tree_reply_t> top(
        xcb_query_tree_reply(c, xcb_query_tree(c, m_desktop.root()), nullptr));
    if (!top || pid == 0)
        return false;
    const xcb_window_t* children = xcb_query_tree_children(top.get());
    for (int i = 0; i < xcb_query_tree_children_length(top.get()); ++i) {
        // The panel may be a direct child of the root or, when framed, one level below; both
        // places are tried before its contents are searched.
        xcb_window_t dock = IsDock(children[i]) ? children[i] : 0;
        if (!dock) {
            Reply<xcb_query_tree_reply_t> inner(
                xcb_query_tree_reply(c, xcb_query_tree(c, children[i]), nullptr));
            if (!inner)
                continue;
            const xcb_window_t* clients = xcb_query_tree_children(inner.get());
            for (int j = 0; j < xcb_query_tree_children_length(inner.get()); ++j)
                if (IsDock(clients[j]))
                    dock = clients[j];
        }
        if (dock && HoldsShownWindowOf(dock, pid, 0))
            return true;
    }
    return false;
}

void ProgramHarness::KillClientOf(xcb_window_t window)
{
    // The X server accepts any resource of a client here and disconnects that whole client, so its
    // other windows go as well.
    xcb_kill_client(m_desktop.connection(), window);
    m_desktop.sync();
}

void ProgramHarness::RequestClose(xcb_window_t window)
{
    xcb_client_message_event_t message{};
    message.response_type = XCB_CLIENT_MESSAGE;
    message.format = 32;
    message.window = window;
    message.type = m_desktop.atom("_NET_CLOSE_WINDOW");
    message.data.data32[1] = 2; // source: a pager, so the request is obeyed
    // Sent to the root with the substructure masks, because that is where a window manager listens
    // for such requests; the target is named inside the message.
    xcb_send_event(m_desktop.connection(), 0, m_desktop.root(),
                   XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                   reinterpret_cast<const char*>(&message));
    m_desktop.sync();
}

xcb_window_t ProgramHarness::ShowAppWindow(const QRect& clientRect, std::uint32_t rgb)
{
    X11TestDesktop::Spec spec;
    spec.rect = clientRect;
    spec.rgb = rgb;
    spec.title = "Target";
    spec.windowClass = "Target";
    const xcb_window_t window = m_desktop.create(spec);
    // Activated only if it was created; otherwise the 0 is passed on for the test to check.
    if (window)
        m_desktop.activate(window);
    return window;
}

::testing::AssertionResult HasColour(const QImage& image, const QRect& rect, QRgb rgb)
{
    // Keeps the pixel reads below within the image. An empty rectangle fails here too, as QRect
    // does not count it as contained.
    if (!image.rect().contains(rect))
        return ::testing::AssertionFailure() << "the picture " << image.width() << " x "
                                             << image.height() << " does not hold the area";
    // The last row and column are inclusive in QRect: a top of 10 and a height of 5 give a bottom
    // of 14.
    for (int y = rect.top(); y <= rect.bottom(); ++y)
        for (int x = rect.left(); x <= rect.right(); ++x)
            if ((image.pixel(x, y) & 0xFFFFFF) != (rgb & 0xFFFFFF))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex
                       << (image.pixel(x, y) & 0xFFFFFF) << " instead of " << rgb;
    return ::testing::AssertionSuccess();
}

ExpectedPicture ExpectedPicture::WindowMode(X11TestDesktop& desktop, xcb_window_t target)
{
    const QRect frame = desktop.frameRect(target);
    // Moves the client area from screen to picture coordinates: with the frame at (100, 80) and
    // the client at (104, 104), it starts at (4, 24).
    return {frame.size(), desktop.clientRect(target).translated(-frame.topLeft())};
}

ExpectedPicture ExpectedPicture::FullScreen(X11TestDesktop& desktop, xcb_window_t target)
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(desktop.connection())).data;
    // The picture starts at the root's origin, so the client's screen coordinates apply without a
    // shift.
    return {QSize(screen->width_in_pixels, screen->height_in_pixels), desktop.clientRect(target)};
}

::testing::AssertionResult IsPicture(const QImage& picture, const ExpectedPicture& expected,
                                     std::uint32_t rgb)
{
    if (picture.isNull())
        return ::testing::AssertionFailure() << "no picture was saved";
    // Checked before the colour, so a wrongly sized capture is reported as such and not as a stray
    // pixel.
    if (picture.size() != expected.size)
        return ::testing::AssertionFailure()
               << "the picture is " << picture.width() << " x " << picture.height()
               << " instead of " << expected.size.width() << " x " << expected.size.height();
    return HasColour(picture, expected.client, rgb);
}

::testing::AssertionResult SamePixels(const QImage& expected, const QImage& actual)
{
    // Equal sizes let one pair of loop bounds serve both images. Two null images have equal sizes
    // and no pixels, so they compare as the same.
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "size " << actual.width() << " x " << actual.height() << " instead of "
               << expected.width() << " x " << expected.height();
    for (int y = 0; y < expected.height(); ++y)
        for (int x = 0; x < expected.width(); ++x)
            if ((actual.pixel(x, y) & 0xFFFFFF) != (expected.pixel(x, y) & 0xFFFFFF))
                return ::testing::AssertionFailure()
                       << "pixel (" << x << ", " << y << ") is " << std::hex
                       << (actual.pixel(x, y) & 0xFFFFFF) << " instead of "
                       << (expected.pixel(x, y) & 0xFFFFFF);
    return ::testing::AssertionSuccess();
}
