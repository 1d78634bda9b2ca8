#include "output/SavedFile.h"

#include "app/FileName.h"

#include <cstdio>
#include <sys/stat.h>

#include <QDBusConnection>
#include <QDBusMessage>
#include <QFile>
#include <QFileInfo>
#include <QMimeData>
#include <QObject>
#include <QProcess>
#include <QUrl>

namespace savedfile {

namespace {

// The file manager is asked over the bus; an answer that takes longer than this is taken
// as none, so the window does not hang on a dead service.
constexpr int kShowItemsTimeoutMs = 2000;

bool SameFile(const QString& a, const QString& b)
{
    struct stat sa
    {
    };
    struct stat sb
    {
    };
    return ::stat(QFile::encodeName(a).constData(), &sa) == 0 &&
           ::stat(QFile::encodeName(b).constData(), &sb) == 0 && sa.st_dev == sb.st_dev &&
           sa.st_ino == sb.st_ino;
}

} // namespace

bool StartDetached(const QString& program, const QStringList& arguments)
{
    return QProcess::startDetached(program, arguments);
}

bool ShowInFolder(const QString& path, const Launcher& launch)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (bus.isConnected()) {
        QDBusMessage call = QDBusMessage::createMethodCall(
            QStringLiteral("org.freedesktop.FileManager1"),
            QStringLiteral("/org/freedesktop/FileManager1"),
            QStringLiteral("org.freedesktop.FileManager1"), QStringLiteral("ShowItems"));
        call << QStringList{QString::fromLatin1(QUrl::fromLocalFile(path).toEncoded())}
             << QString();
        const QDBusMessage reply = bus.call(call, QDBus::Block, kShowItemsTimeoutMs);
        if (reply.type() == QDBusMessage::ReplyMessage)
            return true;
    }
    return launch(QStringLiteral("xdg-open"), {QFileInfo(path).absolutePath()});
}

QMimeData* PathMimeData(const QString& path)
{
    auto* data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(path)});
    data->setText(path);
    return data;
}

DeleteResult MoveToTrashOrDelete(const QString& path)
{
    if (!QFileInfo::exists(path))
        return DeleteResult::Failed;
    if (QFile::moveToTrash(path))
        return DeleteResult::Trashed;
    // No trash can take it (another disk without one): it goes for good.
    return QFile::remove(path) ? DeleteResult::Deleted : DeleteResult::Failed;
}

QString RefusedNameReason(const QString& name)
{
    if (name.isEmpty())
        return QObject::tr("Invalid file name.");
    // A slash would move the file into another folder; "." and ".." name folders.
    if (name.contains(QLatin1Char('/')) || name.contains(QChar(0)) || name == QLatin1String(".") ||
        name == QLatin1String(".."))
        return QObject::tr("A file name cannot contain \"/\" and cannot be \".\" or \"..\".");
    return {};
}

RenameResult Rename(const QString& path, SavedFileUi& ui)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0) {
        ui.ShowMessage(QObject::tr("Failed to parse the file name."));
        return {};
    }
    const QString folder = path.left(slash + 1);
    const QString fileName = path.mid(slash + 1);
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    const QString proposed = dot < 0 ? fileName : fileName.left(dot);

    const std::optional<QString> typed = ui.AskNewName(proposed);
    if (!typed)
        return {};
    if (const QString reason = RefusedNameReason(*typed); !reason.isEmpty()) {
        ui.ShowMessage(reason);
        return {};
    }
    QString newName = *typed;
    ChangeExtension(newName, FormatFromExtension(path));
    const QString newPath = folder + newName;

    if (!QFileInfo::exists(path))
        return {RenameResult::Kind::SaveInstead, newPath};
    if (newPath == path)
        return {RenameResult::Kind::Unchanged, path};
    // Another name for the same file (letter case on a disk that ignores it) needs no
    // question: nothing else is replaced.
    if (PathExists(newPath) && !SameFile(path, newPath)) {
        const QString question =
            newName + QObject::tr(" already exists.\nDo you want to replace it?");
        if (!ui.AskYesNo(question))
            return {};
    }
    // rename() replaces the target in one step: a failure leaves both files as they were.
    if (std::rename(QFile::encodeName(path).constData(), QFile::encodeName(newPath).constData()) !=
        0) {
        ui.ShowMessage(QObject::tr("Failed to rename file."));
        return {};
    }
    return {RenameResult::Kind::Renamed, newPath};
}

} // namespace savedfile
