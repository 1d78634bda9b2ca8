/*
 * Keeps one yes/no answer until dataChanged clears it; the next call asks again.
 */
#include "output/ClipboardAnswer.h"

#include <QClipboard>

ClipboardAnswer::ClipboardAnswer(QClipboard& clipboard, Question question)
    : m_clipboard(clipboard), m_question(question),
      m_changed(
          QObject::connect(&clipboard, &QClipboard::dataChanged, [this] { m_answer.reset(); }))
{
}

ClipboardAnswer::~ClipboardAnswer()
{
    // The connected lambda holds this, so it must not outlive the object.
    QObject::disconnect(m_changed);
}

bool ClipboardAnswer::operator()()
{
    if (!m_answer)
        m_answer = m_question(m_clipboard.mimeData());
    return *m_answer;
}
