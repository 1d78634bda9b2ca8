#pragma once

#include "app/InstanceProtocol.h"

// The side of a later start: finds the running instance and hands it a message.

enum class ForwardResult
{
    NoInstance, // nobody of this user listens at the socket
    Delivered,  // sent without waiting for the reply
    Replied,    // sent and answered; see ForwardOutcome::reply
    NoReply,    // sent, but no reply came in time
};

struct ForwardOutcome
{
    ForwardResult result = ForwardResult::NoInstance;
    std::int32_t reply = 0;
};

// True when an instance of this user answers at socketPath.
bool IsInstanceRunning(const QString& socketPath);

// Sends message; with wait, blocks up to replyTimeoutMs for the reply.
ForwardOutcome ForwardToInstance(const QString& socketPath, const InstanceMessage& message,
                                 bool wait, int replyTimeoutMs = 5000);

// Serialises the search for a running instance and the start of listening between
// starts of the program, so two simultaneous first starts cannot both serve. Held for
// the object's lifetime; a failed lock (no lock file) leaves the search unguarded.
class InstanceLock
{
public:
    explicit InstanceLock(const QString& socketPath);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

private:
    int m_fd = -1;
};
