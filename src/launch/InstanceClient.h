#pragma once

#include "launch/InstanceWire.h"

#include <vector>

class CCustomCommandLineInfo;

// The lock that the running instance holds for its whole life, on a file beside its
// socket. Whether an instance runs is decided by this lock, never by how fast it answers:
// a busy instance keeps both its lock and its socket. Tries once and never waits.
class InstanceLock
{
public:
    explicit InstanceLock(const std::string& socketPath);
    ~InstanceLock();
    InstanceLock(InstanceLock&& other) noexcept;
    InstanceLock& operator=(InstanceLock&& other) noexcept;
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;

    // This object holds the lock: no other instance runs.
    bool Held() const { return m_fd >= 0; }
    // Another process holds it: an instance runs (or is starting).
    bool HeldElsewhere() const { return m_elsewhere; }

private:
    int m_fd = -1;
    bool m_elsewhere = false;
};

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
bool IsInstanceRunning(const std::string& socketPath);

// Sends message; with wait, blocks up to replyTimeoutMs for the reply.
ForwardOutcome ForwardToInstance(const std::string& socketPath, const InstanceMessage& message,
                                 bool wait, int replyTimeoutMs = 5000);

// The messages that hand a command line over: the picture to open (made absolute against
// workingDir) and the switches. Opening a picture shows the window, so a plain "show"
// word is not sent beside it; "exit" sends nothing else.
std::vector<InstanceMessage> HandOverMessages(const CCustomCommandLineInfo& info,
                                              const std::string& workingDir);

enum class HandOverResult
{
    NoInstance,  // nobody holds the instance lock
    HandedOver,  // sent (with "wait": answered or timed out)
    Unreachable, // the lock is held, but nobody took the message in time
};

// Hands the command line to the running instance. While an instance is starting it holds
// the lock before it listens, so connecting is retried for a while.
HandOverResult HandOverCommandLine(const CCustomCommandLineInfo& info,
                                   const std::string& socketPath);
