// The full screen of a sway session saved as PNG on disk: our screen copy and PNG writer
// against grim writing the same picture, in the same session and the same run. Run through
// bench/wayland/run.sh.
#include "output/PngWriter.h"
#include "platform/wayland/WaylandWindowSystem.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <QGuiApplication>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QTemporaryDir>
#include <QThread>

namespace {

using Clock = std::chrono::steady_clock;

// A desktop-like background: windows with title bars and lines of text on a gradient.
bool ShowDesktopBackground(const QString& dir)
{
    QImage canvas(1920, 1080, QImage::Format_RGB32);
    QPainter p(&canvas);
    QLinearGradient gradient(0, 0, 1920, 1080);
    gradient.setColorAt(0, QColor(30, 60, 120));
    gradient.setColorAt(1, QColor(220, 120, 40));
    p.fillRect(canvas.rect(), gradient);
    for (int w = 0; w < 3; ++w) {
        // Three windows 600 apart and 560 wide leave gaps of 40 pixels. The last spans x 1260 to
        // 1820 and y 210 to 910, so all of them fit the 1920 x 1080 canvas.
        const QRect frame(60 + w * 600, 50 + w * 80, 560, 700);
        p.fillRect(frame, QColor(245, 245, 245));
        p.fillRect(frame.left(), frame.top(), frame.width(), 32, QColor(60, 60, 70));
        p.setPen(QColor(20, 20, 20));
        // The last baseline lies 60 + 29 * 21 = 669 pixels below the frame's top, inside its 700.
        // As w stays below 37, line * 37 + w gives each row of the picture its own number.
        for (int line = 0; line < 30; ++line)
            p.drawText(frame.left() + 16, frame.top() + 60 + line * 21,
                       QStringLiteral("Line %1: the quick brown fox jumps over the lazy dog")
                           .arg(line * 37 + w));
    }
    p.end();
    const QString path = dir + QStringLiteral("/desktop.png");
    if (!canvas.save(path))
        return false;
    // This replaces the whole permission set, so the file becomes read-only for its owner and
    // readable by other users' processes. They can reach it because main opens the directory in
    // the same way.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadOther);
    // Blocks until swaymsg exits. A program that cannot start or crashes gives a negative code, so
    // only a plain 0 counts as success.
    return QProcess::execute(
               QStringLiteral("swaymsg"),
               {QStringLiteral("-q"), QStringLiteral("output * bg %1 fill").arg(path)}) == 0;
}

// Takes a copy, so sorting leaves the caller's rounds in order. It needs at least one time: 15
// give the eighth smallest, 4 give the third, the upper of the two middle ones.
double MedianMs(std::vector<double> times)
{
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    // Must precede the application object, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    // Text that is no number reads as 0 and is raised to 1, so the medians never see an empty
    // list.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 15;
    QTemporaryDir dir;
    QFile::setPermissions(dir.path(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                          QFile::ReadOther | QFile::ExeOther);
    if (!ShowDesktopBackground(dir.path())) {
        std::fprintf(stderr, "no sway session (run bench/wayland/run.sh)\n");
        return 1;
    }
    // swaymsg can return before the new background is on screen.
    QThread::msleep(500);

    const std::unique_ptr<WindowSystem> ws = createWaylandWindowSystem(nullptr);
    if (!ws) {
        std::fprintf(stderr, "no Wayland compositor\n");
        return 1;
    }
    const Rect screen = ws->virtualScreen();
    const QString ours = dir.path() + QStringLiteral("/ours.png");
    const QString grims = dir.path() + QStringLiteral("/grim.png");

    // One capture saved as PNG: its whole time and the screen copy's part of it.
    qint64 ourBytes = 0;
    // Both times count from the same start, so total - grab is the encoding and writing. They are
    // set only on success.
    const auto saveOne = [&](double& total, double& grab) {
        const auto a = Clock::now();
        Bitmap32 picture;
        if (!ws->grabScreen(screen, picture))
            return false;
        const auto grabbed = Clock::now();
        QSaveFile file(ours);
        const QByteArray png = EncodePng(picture);
        // An empty encoding has to be refused first, since writing 0 of 0 bytes would pass the
        // size check. The commit puts the file under its final name and falls within the measured
        // time.
        if (png.isEmpty() || !file.open(QIODevice::WriteOnly) || file.write(png) != png.size() ||
            !file.commit())
            return false;
        ourBytes = png.size();
        total = std::chrono::duration<double, std::milli>(Clock::now() - a).count();
        grab = std::chrono::duration<double, std::milli>(grabbed - a).count();
        return true;
    };

    std::vector<double> coldTimes, coldGrabs, warmTimes, warmGrabs, grimTimes;
    for (int round = 0; round < rounds; ++round) {
        // Alternated, so that neither side gets a quieter machine. Cold: the first capture
        // after the program let its buffers go when idle; warm: the one right after it.
        double total = 0;
        double grab = 0;
        ws->releaseIdleResources();
        if (!saveOne(total, grab)) {
            std::fprintf(stderr, "the screen could not be copied or written\n");
            return 1;
        }
        coldTimes.push_back(total);
        coldGrabs.push_back(grab);
        // Starting the grim process and waiting for its exit count towards its time.
        const auto b = Clock::now();
        if (QProcess::execute(QStringLiteral("grim"), {grims}) != 0) {
            std::fprintf(stderr, "grim failed\n");
            return 1;
        }
        grimTimes.push_back(std::chrono::duration<double, std::milli>(Clock::now() - b).count());
        if (!saveOne(total, grab)) {
            std::fprintf(stderr, "the screen could not be copied or written\n");
            return 1;
        }
        warmTimes.push_back(total);
        warmGrabs.push_back(grab);
    }
    const double grimMs = MedianMs(grimTimes);
    std::printf("screen %dx%d, %d rounds, median\n", screen.width(), screen.height(), rounds);
    // The two medians are taken separately and may come from different rounds.
    std::printf("vellumo cold: %8.1f ms  (%lld bytes; the screen copy %.1f ms of it)\n",
                MedianMs(coldTimes), static_cast<long long>(ourBytes), MedianMs(coldGrabs));
    std::printf("vellumo warm: %8.1f ms  (the screen copy %.1f ms of it)\n", MedianMs(warmTimes),
                MedianMs(warmGrabs));
    std::printf("grim:         %8.1f ms  (%lld bytes)\n", grimMs,
                static_cast<long long>(QFileInfo(grims).size()));
    // Above 1 means grim took longer: 120 ms against 40 ms prints 3.00.
    std::printf("ratio grim / vellumo: cold %.2f, warm %.2f\n", grimMs / MedianMs(coldTimes),
                grimMs / MedianMs(warmTimes));
    return 0;
}
