/*
 * Splits one clipboard test over two processes. The parent starts its own executable again with a
 * filter for a single test, then polls the child's standard output for a marker. The child prints
 * that marker and keeps handling events, since X11 clipboard data is delivered by its owner on
 * request.
 */
#include "support/ClipboardSides.h"

#include <QClipboard>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QTest>
#include <QWidget>

#include <gtest/gtest.h>

void ShowAWindow(QWidget& window)
{
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    QTest::qWait(50);
}

std::unique_ptr<QProcess> StartSide(const char* test, const char* variable, const QString& value)
{
    auto process = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), value);
    process->setProcessEnvironment(env);
    process->start(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_filter=") + QLatin1String(test),
                    QStringLiteral("-platform"), QStringLiteral("xcb")});
    return process;
}

void ServeUntilTaken(QClipboard& clipboard)
{
    QTest::qWait(50);
    bool taken = false;
    // Connected before the marker goes out, so a parent that takes the clipboard at once is still
    // noticed.
    QObject::connect(&clipboard, &QClipboard::dataChanged, [&] { taken = true; });
    std::printf("ready\n");
    std::fflush(stdout);
    QDeadlineTimer deadline(30000);
    while (!taken && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
}

bool WaitUntilReady(QProcess& side)
{
    QDeadlineTimer ready(20000);
    while (!side.readAllStandardOutput().contains("ready") && !ready.hasExpired())
        side.waitForReadyRead(100);
    return !ready.hasExpired();
}
