// A Qt window with one button, for the accessibility tests: prints the button's rectangle
// on the screen ("x y width height") once the window manager has placed the window, then
// runs until killed. Arguments: the window's position.
#include <cstdio>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QStringList args = QApplication::arguments();
    const int x = args.size() > 2 ? args[1].toInt() : 300;
    const int y = args.size() > 2 ? args[2].toInt() : 200;
    QWidget window;
    window.setWindowTitle(QStringLiteral("Accessible Qt"));
    auto* layout = new QVBoxLayout(&window);
    layout->setContentsMargins(40, 40, 40, 40);
    layout->addWidget(new QLabel(QStringLiteral("A label beside the button")));
    auto* button = new QPushButton(QStringLiteral("Press me"));
    layout->addWidget(button);
    window.resize(360, 240);
    window.move(x, y);
    window.show();
    // Placed once the window manager has answered; the position is read then.
    QTimer::singleShot(700, [button] {
        const QPoint at = button->mapToGlobal(QPoint(0, 0));
        std::printf("%d %d %d %d\n", at.x(), at.y(), button->width(), button->height());
        std::fflush(stdout);
    });
    return app.exec();
}
