#pragma once

#include "frame/UpdateCheck.h"

#include <functional>
#include <optional>

#include <QByteArray>
#include <QObject>

class QWidget;

// The update check as the main frame runs it: the manual command, the automatic tick with
// the 24-hour rule, LastUpdate, and the answer to the user. UI thread only.
class UpdateController : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(UpdateController)

public:
    struct Hooks
    {
        std::function<std::optional<QByteArray>()> readLastUpdate;
        std::function<void(const QByteArray&)> writeLastUpdate;
        // Delivers a result as MSG_UPDATE_RESULT to the frame.
        std::function<void(bool newer, quint32 packedVersion)> postResult;
        // A message box: the text and whether it asks Yes/No; true for Yes.
        std::function<bool(const QString& text, bool question)> ask;
        std::function<void(const QUrl&)> openUrl;
    };

    UpdateController(Hooks hooks, QUrl updateFile, QObject* parent = nullptr,
                     int timeLimitMs = 30000);

    // Command 32812: a check unless one runs.
    void CheckNow();
    // Timer 1145: a check when none ran in the last 24 hours and none runs.
    void OnTimer();
    // MSG_UPDATE_RESULT.
    void OnResult(bool newer, quint32 packedVersion);

    bool IsRunning() const { return m_checker.IsRunning(); }

private:
    Hooks m_hooks;
    UpdateChecker m_checker;
};
