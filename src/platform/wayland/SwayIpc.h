#pragma once

#include "platform/wayland/SwayTree.h"

#include <optional>

#include <QString>

// Asks a running sway for its layout over its IPC socket ($SWAYSOCK). Each question opens
// a connection of its own and waits a bounded time for the answer.
class SwayIpc
{
public:
    explicit SwayIpc(QString socketPath) : m_path(std::move(socketPath)) {}

    // None when sway does not answer or answers with something that is no layout.
    std::optional<SwayLayout> layout() const;
    // Asks sway to focus the window; false when it refuses or does not answer.
    bool focus(std::uint32_t window) const;

private:
    std::optional<QByteArray> request(std::uint32_t type, const QByteArray& payload) const;

    QString m_path;
};
