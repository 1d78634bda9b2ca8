#pragma once

#include "imaging/Rect.h"

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include <QByteArray>
#include <QImage>
#include <QRegion>

class CVellDoc;

// Undo and redo for one snapshot. Each step keeps the document's state before and after an
// edit: the object list as its archive (the same bytes the object clipboard uses), the
// effect switches, and for crops the capture's picture. Restoring a state rebuilds the
// object list from its archive, so any edit of any object is covered without each edit
// knowing how to undo itself.
//
// Memory: at most kStepLimit steps and kByteBudget bytes of stored states; the oldest steps
// go first, the newest is always kept. UI thread only.
class EditHistory
{
public:
    static constexpr int kStepLimit = 100;
    static constexpr std::size_t kByteBudget = 256u << 20;

    explicit EditHistory(CVellDoc& doc);
    ~EditHistory();
    EditHistory(const EditHistory&) = delete;
    EditHistory& operator=(const EditHistory&) = delete;

    // Brackets one edit; nested brackets make one step. withPicture also records the
    // capture's picture (crops). An edit that changes nothing leaves no step.
    void Begin(bool withPicture = false);
    void End();
    bool IsOpen() const { return m_depth > 0; }
    // Drops an open edit without a step (what it changed stays).
    void Cancel();

    bool CanUndo() const { return m_depth == 0 && m_index > 0; }
    bool CanRedo() const { return m_depth == 0 && m_index < int(m_steps.size()); }
    bool Undo();
    bool Redo();
    // A new snapshot starts a new history.
    void Clear();

    int StepCount() const { return int(m_steps.size()); }
    std::size_t StoredBytes() const { return m_bytes; }

private:
    struct PictureState;
    struct State
    {
        QByteArray objects;
        int watermarkIndex = -1;
        int cursorIndex = -1;
        quint32 effects = 0;
        std::shared_ptr<const PictureState> picture; // crops only
        std::size_t Bytes() const;
        bool SameAs(const State& other) const;
    };
    struct Step
    {
        State before;
        State after;
    };

    State Take(bool withPicture) const;
    void Restore(const State& state);
    void Trim();

    CVellDoc& m_doc;
    std::vector<Step> m_steps;
    int m_index = 0; // steps before it are done
    int m_depth = 0;
    bool m_withPicture = false;
    State m_before;
    std::size_t m_bytes = 0;
};
