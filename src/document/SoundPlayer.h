#pragma once

#include <memory>

#include <QByteArray>
#include <QObject>

// Plays a sound without waiting for it. The frame provides the implementation; silence
// is an acceptable outcome (no audio service, no player).
class SoundPlayer
{
public:
    virtual ~SoundPlayer() = default;
    virtual void PlayAsync(const QByteArray& wav) = 0;
};

// The snapshot sound: a short PCM WAV built into the program.
QByteArray SnapshotSound();

// Pipes the WAV into aplay or paplay when one is installed; nothing otherwise. The child
// processes belong to the returned player and end with it.
std::unique_ptr<SoundPlayer> CreateProcessSoundPlayer();
