#pragma once

#include <optional>

#include <QMetaObject>

class QClipboard;
class QMimeData;

// A question about what the clipboard holds (can it be pasted as a picture?), asked of the
// clipboard's owner once per change of the clipboard. Each asking is a round trip to the
// owning program, and command states ask it after every snapshot and menu opening.
class ClipboardAnswer
{
public:
    using Question = bool (*)(const QMimeData* data);

    ClipboardAnswer(QClipboard& clipboard, Question question);
    ~ClipboardAnswer();
    ClipboardAnswer(const ClipboardAnswer&) = delete;
    ClipboardAnswer& operator=(const ClipboardAnswer&) = delete;

    bool operator()();

private:
    QClipboard& m_clipboard;
    Question m_question;
    std::optional<bool> m_answer;
    QMetaObject::Connection m_changed;
};
