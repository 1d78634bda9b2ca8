#pragma once

#include <cstdio>
#include <memory>

#include <QProcess>
#include <QString>

class QWidget;

// Clipboard tests run their copying and pasting sides as separate processes of the same
// test program on the X11 platform.

// Shows the window and waits until it is exposed: Qt answers and makes clipboard requests
// only once it knows the server time, which the events of a shown window bring.
void ShowAWindow(QWidget& window);

// Starts this test program running only the named test, with variable=value in its
// environment to tell it which side it is.
std::unique_ptr<QProcess> StartSide(const char* test, const char* variable, const QString& value);

class QClipboard;

// The copying side, after it copied: says "ready" on its output and keeps serving the
// clipboard until another program takes it (or 30 s pass).
void ServeUntilTaken(QClipboard& clipboard);

// Waits for a copying side to say "ready"; false after 20 s.
bool WaitUntilReady(QProcess& side);
