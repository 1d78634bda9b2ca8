#pragma once

#include "imaging/Rect.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QImage>
#include <QString>

// One output of the compositor: where it lies in the logical desktop and how many buffer
// pixels one logical pixel takes.
struct WaylandOutput
{
    std::uint32_t id = 0; // the compositor's name for the output global
    QString name;
    Rect logical;  // layout coordinates
    QSize pixels;  // the output's mode, transform applied
    int scale = 1; // the integer buffer scale the output announces
};

// A private connection to the Wayland compositor that reads the outputs and copies their
// pixels through the wlroots screen copy interface. UI thread only.
class ScreenCopy
{
public:
    // Null when no compositor can be reached.
    static std::unique_ptr<ScreenCopy> Connect();
    ~ScreenCopy();
    ScreenCopy(const ScreenCopy&) = delete;
    ScreenCopy& operator=(const ScreenCopy&) = delete;

    // Whether the compositor offers screen copy (and shared memory buffers for it).
    bool available() const;
    // The outputs as they are now; a round trip brings hot-plugged ones in.
    std::vector<WaylandOutput> outputs();
    // Copies the output with this id and hands its pixels, upright and in buffer pixels, to
    // use: Format_RGB32 or Format_RGBX8888 with an undefined alpha byte, valid only during
    // the call (it may be the shared buffer itself). False with error set when the copy fails.
    bool copyOutput(std::uint32_t id, const std::function<void(const QImage&)>& use,
                    QString* error);
    // The same as a picture of its own, Format_RGB32.
    QImage copyOutput(std::uint32_t id, QString* error);
    // Lets go of the buffers kept for the next copy.
    void releaseBuffers();

    // The connection and what it bound; defined beside the listeners that fill it.
    struct State;

private:
    explicit ScreenCopy(std::unique_ptr<State> state);
    std::unique_ptr<State> m_state;
};

// An opaque Format_RGB32 copy of a view that copyOutput handed out.
QImage ToRgb32(const QImage& view);
