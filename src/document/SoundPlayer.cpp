#include "document/SoundPlayer.h"

#include <QFile>
#include <QProcess>
#include <QStandardPaths>

static void InitSoundResource()
{
    Q_INIT_RESOURCE(sounds);
}

QByteArray SnapshotSound()
{
    InitSoundResource();
    QFile file(QStringLiteral(":/sounds/snapshot.wav"));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

namespace {

class ProcessSoundPlayer final : public SoundPlayer
{
public:
    void PlayAsync(const QByteArray& wav) override
    {
        if (wav.isEmpty())
            return;
        QStringList args;
        QString program = QStandardPaths::findExecutable(QStringLiteral("aplay"));
        if (!program.isEmpty()) {
            args = {QStringLiteral("-q"), QStringLiteral("-")};
        } else {
            program = QStandardPaths::findExecutable(QStringLiteral("paplay"));
            if (program.isEmpty())
                return;
        }
        auto* process = new QProcess(&m_children); // parented: freed with the player
        process->setStandardOutputFile(QProcess::nullDevice());
        process->setStandardErrorFile(QProcess::nullDevice());
        QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
        QObject::connect(process, &QProcess::errorOccurred, process, &QObject::deleteLater);
        process->start(program, args);
        process->write(wav);
        process->closeWriteChannel();
    }

private:
    QObject m_children;
};

} // namespace

std::unique_ptr<SoundPlayer> CreateProcessSoundPlayer()
{
    return std::make_unique<ProcessSoundPlayer>();
}
