/*
 * Records the document before and after an edit and puts either state back on undo or redo. Begin
 * takes the first state when the outermost bracket opens; End takes the second when it closes, and
 * stores the pair if they differ. m_index divides the steps into those that can be undone, before
 * it, and those that can be redone, from it on. m_bytes is the running size of the stored states,
 * and every change to the step list has to adjust it.
 */
#include "document/view/EditHistory.h"

#include "capture/Capture.h"
#include "document/ObjArchive.h"
#include "document/VellDoc.h"

#include <algorithm>

// What a crop changes in the capture record.
struct EditHistory::PictureState
{
    Bitmap32 image;
    QImage alphaImage;
    std::optional<QRegion> shape;
    Rect shapeBox;
    int cursorX = 0;
    int cursorY = 0;

    std::size_t Bytes() const
    {
        // Four bytes a pixel: 1000 by 500 counts as 2,000,000, plus the alpha image. Widening
        // before the multiplication keeps large pictures from overflowing int.
        return std::size_t(image.width()) * std::size_t(image.height()) * 4 +
               std::size_t(alphaImage.sizeInBytes());
    }
};

std::size_t EditHistory::State::Bytes() const
{
    return std::size_t(objects.size()) + (picture ? picture->Bytes() : 0);
}

bool EditHistory::State::SameAs(const State& other) const
{
    // The pictures are compared as pointers, so no pixels are read here.
    return objects == other.objects && watermarkIndex == other.watermarkIndex &&
           cursorIndex == other.cursorIndex && effects == other.effects && picture == other.picture;
}

EditHistory::EditHistory(CVellDoc& doc) : m_doc(doc) {}

EditHistory::~EditHistory() = default;

// Pointers would not survive the archive, so the watermark and the cursor are remembered by
// position. If the watermark is the third object, two are already in the list and its index is 2.
EditHistory::State EditHistory::Take(bool withPicture) const
{
    State state;
    std::vector<const CDrawObj*> objects;
    objects.reserve(m_doc.m_objects.size());
    for (const auto& object : m_doc.m_objects) {
        if (object.get() == m_doc.m_pWatermarkObj)
            state.watermarkIndex = int(objects.size());
        if (object.get() == m_doc.m_pCursorObj)
            state.cursorIndex = int(objects.size());
        objects.push_back(object.get());
    }
    state.objects = WriteObjectArchive(objects);
    state.effects = m_doc.settings().Effects;
    if (withPicture && m_doc.m_pCapture) {
        const CCapture& capture = *m_doc.m_pCapture;
        auto picture = std::make_shared<PictureState>();
        if (!capture.image.IsEmpty() && !picture->image.CopyFrom(capture.image))
            return state; // no memory for it: the step keeps the objects only
        picture->alphaImage = capture.alphaImage;
        picture->shape = capture.shape;
        picture->shapeBox = capture.shapeBox;
        picture->cursorX = capture.cursorX;
        picture->cursorY = capture.cursorY;
        state.picture = std::move(picture);
    }
    return state;
}

void EditHistory::Restore(const State& state)
{
    // Read before anything is changed, so a failure leaves the document as it was.
    auto objects = ReadObjectArchive(state.objects);
    if (!objects)
        return; // our own bytes; cannot happen short of memory
    // Must be compared here, before the settings take over the stored effects below.
    bool recompose = state.effects != m_doc.settings().Effects;
    if (state.picture && m_doc.m_pCapture) {
        CCapture& capture = *m_doc.m_pCapture;
        Bitmap32 image;
        // Copied into a local bitmap first: if that fails, the capture keeps its own picture and
        // the matching fields.
        if (image.CopyFrom(state.picture->image)) {
            capture.image = std::move(image);
            capture.alphaImage = state.picture->alphaImage;
            capture.shape = state.picture->shape;
            capture.shapeBox = state.picture->shapeBox;
            capture.cursorX = state.picture->cursorX;
            capture.cursorY = state.picture->cursorY;
            // The colorized copy belongs to the old picture.
            capture.effectCache.Release();
            capture.effectCacheKey = 0;
            recompose = true;
        }
    }
    // Through the document, so that views drop the objects from their selections.
    while (!m_doc.m_objects.empty())
        m_doc.RemoveObject(m_doc.m_objects.back().get());
    int index = 0;
    // Adding in archive order makes the stored indexes point at the same objects again.
    for (auto& object : *objects) {
        CDrawObj* added = m_doc.AddObject(std::move(object));
        if (index == state.watermarkIndex)
            m_doc.m_pWatermarkObj = added;
        if (index == state.cursorIndex)
            m_doc.m_pCursorObj = added;
        ++index;
    }
    m_doc.settings().Effects = state.effects;
    // A changed picture or effect needs the full refresh; otherwise updating the composition and
    // rebuilding the views is enough.
    if (recompose) {
        m_doc.RefreshComposition();
    } else {
        m_doc.UpdateComposition(nullptr);
        m_doc.NotifyViews(nullptr, HintRebuild);
        m_doc.ShowImageSize();
    }
    m_doc.SetModified(true);
}

void EditHistory::Begin(bool withPicture)
{
    if (m_depth++ == 0) {
        m_withPicture = withPicture;
        m_before = Take(withPicture);
    } else if (withPicture && !m_withPicture) {
        // A crop inside a wider edit: the picture before the edit is still the current one.
        m_withPicture = true;
        // Only the picture of this second state is kept; the objects in m_before must stay as they
        // were when the outer edit began.
        m_before.picture = Take(true).picture;
    }
}

void EditHistory::End()
{
    // An End without an open Begin is ignored, and an inner End only lowers the depth.
    if (m_depth == 0 || --m_depth > 0)
        return;
    State after = Take(m_withPicture);
    State before = std::move(m_before);
    m_before = {};
    if (before.SameAs(after))
        return;
    // Anything undone before this edit can no longer be redone.
    for (auto it = m_steps.begin() + m_index; it != m_steps.end(); ++it)
        m_bytes -= it->before.Bytes() + it->after.Bytes();
    // With five steps and m_index 3, steps 3 and 4 go, the new one takes place 3 and m_index
    // becomes 4.
    m_steps.erase(m_steps.begin() + m_index, m_steps.end());
    m_bytes += before.Bytes() + after.Bytes();
    m_steps.push_back({std::move(before), std::move(after)});
    m_index = int(m_steps.size());
    Trim();
}

void EditHistory::Cancel()
{
    // Closes all nested brackets at once; their End calls then find depth 0 and do nothing.
    m_depth = 0;
    m_before = {};
}

// Counts how many of the oldest steps must go, then erases them together. With 101 small steps one
// is dropped and m_index falls from 101 to 100. A single step stays even when it exceeds the
// budget.
void EditHistory::Trim()
{
    int drop = 0;
    std::size_t bytes = m_bytes;
    while (int(m_steps.size()) - drop > 1 &&
           (int(m_steps.size()) - drop > kStepLimit || bytes > kByteBudget)) {
        bytes -= m_steps[drop].before.Bytes() + m_steps[drop].after.Bytes();
        ++drop;
    }
    if (drop == 0)
        return;
    m_steps.erase(m_steps.begin(), m_steps.begin() + drop);
    m_bytes = bytes;
    m_index = std::max(0, m_index - drop);
}

bool EditHistory::Undo()
{
    if (!CanUndo())
        return false;
    // The step to undo lies just before m_index, so the index moves first; Redo restores the step
    // at m_index and moves afterwards.
    --m_index;
    Restore(m_steps[m_index].before);
    return true;
}

bool EditHistory::Redo()
{
    if (!CanRedo())
        return false;
    Restore(m_steps[m_index].after);
    ++m_index;
    return true;
}

void EditHistory::Clear()
{
    m_steps.clear();
    m_index = 0;
    m_depth = 0;
    m_before = {};
    m_bytes = 0;
}
