#pragma once

#include "platform/WindowSystem.h"

#include <functional>

#include <QPoint>

// The window a control is looked for in: a top-level client window and what the desktop
// says about it.
struct ControlWindow
{
    WindowId window = NoWindow;
    std::uint32_t processId = 0;
    Rect client;   // the client window, screen coordinates
    Margins frame; // shadow margins drawn inside client (client-side decorations)
    bool operator==(const ControlWindow&) const = default;
};

// Finds the controls that toolkits draw without windows of their own (buttons, fields,
// lists) through the desktop's accessibility interface. It never blocks: a point it knows
// nothing about yet is answered Pending, looked up in the background, and the handler runs
// on the UI thread once the answer is in. UI thread only.
class ControlLocator
{
public:
    enum class Answer
    {
        Pending, // being looked up; ask again when the handler runs
        None,    // no control there: the window itself stands
        Control, // rect is the control's
    };
    struct Result
    {
        Answer answer = Answer::None;
        Rect rect; // screen coordinates, inside the window's client area
    };

    virtual ~ControlLocator() = default;
    virtual Result controlAt(const ControlWindow& window, QPoint screenPoint) = 0;
    // Runs after an answer arrived that a Pending result was waiting for.
    virtual void setAnswerHandler(std::function<void()> handler) = 0;
    // Forgets what was learnt (windows move, programs start, a bus may run now); for the
    // start of each selection. Answers to earlier questions are dropped.
    virtual void Reset() = 0;
};
