/*
 * Loads the built-in snapshot WAV once and plays sounds by feeding WAV bytes to the standard input
 * of a command-line player. Each call starts its own child process and returns at once, so sounds
 * can overlap. Without data or a player, nothing is played.
 */
#include "document/SoundPlayer.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

// Q_INIT_RESOURCE must be expanded outside any namespace, hence this separate global function.
static void InitSoundResource()
{
    Q_INIT_RESOURCE(sounds);
}

QByteArray SnapshotSound()
{
    static const QByteArray wav = [] {
        InitSoundResource();
        QFile file(QStringLiteral(":/sounds/snapshot.wav"));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }();
    return wav;
}

namespace {

class ProcessSoundPlayer final : public SoundPlayer
{
public:
    // The player is looked up once: a capture should not search PATH.
    ProcessSoundPlayer()
    {
        m_program = QStandardPaths::findExecutable(QStringLiteral("aplay"));
        if (!m_program.isEmpty())
            m_args = {QStringLiteral("-q"), QStringLiteral("-")};
        else
            m_program = QStandardPaths::findExecutable(QStringLiteral("paplay"));
    }

    void PlayAsync(const QByteArray& wav) override
    {
        if (wav.isEmpty() || m_program.isEmpty())
            return;
        auto* process = new QProcess(&m_children); // parented: freed with the player
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        // A player that fails to start emits errorOccurred but not finished, so both signals lead
        // to deletion.
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QObject::connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
        process->start(m_program, m_args);
        // QProcess buffers the data; the channel closes once it is written, giving the player its
        // end of input.
        process->write(wav);
        process->closeWriteChannel();
    }

private:
    QString m_program;
    QStringList m_args;
    QObject m_children;
};

} // namespace

std::unique_ptr<SoundPlayer> CreateProcessSoundPlayer()
{
    return std::make_unique<ProcessSoundPlayer>();
}
