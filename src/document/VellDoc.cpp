/*
 * Holds one captured or loaded picture with an ordered list of objects drawn over it, and keeps
 * the views and the host window in step with both. A new picture passes through ClearContents, is
 * put into the capture, and then goes through RebuildSnapshot, which updates the cursor and
 * watermark objects, recomposes the canvas and notifies the views. Two counters let readers detect
 * change: one moves when the contents are cleared for a new snapshot, the other also with edits.
 * List order is paint order, so the last object lies on top. Commands registered at construction
 * change the settings and then use the same refresh steps.
 */
#include "document/VellDoc.h"

#include "capture/Capture.h"
#include "command/CommandIds.h"
#include "document/DocumentHost.h"
#include "document/DrawMarker.h"
#include "document/ObjArchive.h"
#include "document/SoundPlayer.h"
#include "document/Watermark.h"
#include "imaging/PictureFile.h"

#include <algorithm>

#include <QFileInfo>

namespace {

const QString kDefaultTitle = QStringLiteral("Untitled Snapshot");

} // namespace

// The watermark and capture steps are stored as callables and invoked through their members. The
// sound player may be null, which StartNewCapture checks before playing.
CVellDoc::CVellDoc(AppSettings& settings, DocumentHost& host, SoundPlayer* sound)
    : m_settings(settings), m_host(host), m_sound(sound), m_watermark(UpdateWatermark),
      m_capture([](CCapture& capture, int mode) { capture.Capture(CaptureMode(mode)); }),
      m_title(kDefaultTitle)
{
    RegisterCommands();
}

CVellDoc::~CVellDoc() = default;

void CVellDoc::SetPathName(const QString& path)
{
    m_pathName = path;
    m_title = path.isEmpty() ? kDefaultTitle : QFileInfo(path).fileName();
    m_host.RefreshTitle();
}

// Each call with true raises the revision, even when the document is already modified, so a second
// edit is still noticed. The title is refreshed only when the flag really flips.
void CVellDoc::SetModified(bool modified)
{
    if (modified)
        ++m_revision;
    if (modified == m_bModified)
        return;
    m_bModified = modified;
    m_host.RefreshTitle();
}

void CVellDoc::AddView(DocumentView* view)
{
    if (view && !m_views.contains(view))
        m_views.append(view);
}

void CVellDoc::RemoveView(DocumentView* view)
{
    m_views.removeAll(view);
}

// Raises the revision even if there is no view to tell. The sender is skipped; a null sender
// reaches all views.
void CVellDoc::NotifyViews(DocumentView* sender, int hint, CDrawObj* object,
                           const QList<CDrawObj*>* objects)
{
    ++m_revision;
    for (DocumentView* view : std::as_const(m_views))
        if (view != sender)
            view->OnUpdate(sender, hint, object, objects);
}

QString CVellDoc::CaptureTitle() const
{
    return m_pCapture ? m_pCapture->title : QString();
}

// Without a capture object the current time stands in, so templates still get a valid date.
QDateTime CVellDoc::CaptureTime() const
{
    return m_pCapture ? m_pCapture->time : QDateTime::currentDateTime();
}

bool CVellDoc::HasPicture() const
{
    return m_pCapture && !m_pCapture->image.IsEmpty();
}

// Runs a whole capture: prepare, save pending edits, clear, capture, rebuild, show the window,
// start the timers. A cancelled selection also returns true, after the window has been brought
// back.
bool CVellDoc::StartNewCapture()
{
    if (!m_pCapture)
        return true;
    // Read once, so that the steps below all act on the same options.
    const DWORD flags = m_settings.Flags;
    // The interactive modes ask the user first: a cancelled selection leaves the snapshot,
    // its file and the clipboard as they were.
    if (!m_pCapture->Prepare(CaptureMode(m_host.CurrentCaptureMode()))) {
        ShowAfterCapture(flags);
        return true;
    }
    // Edits to a snapshot that auto-save already wrote are kept in its file.
    if ((flags & FlagAutoSave) && !m_pathName.isEmpty() && m_bModified && m_save)
        m_save(*this, m_pathName);

    // Must follow the save above, because clearing empties the path and resets the modified flag
    // that the save depends on.
    ClearContents();
    m_capture(*m_pCapture, m_host.CurrentCaptureMode());

    if (HasPicture() && (flags & FlagPlaySound) && m_sound)
        m_sound->PlayAsync(SnapshotSound());

    const DWORD defaults = m_settings.Defaults;
    // Only the bits inside EffectMask are replaced by the defaults; other bits of Effects survive.
    // This has to happen before RebuildSnapshot, which updates the watermark and the composition.
    if ((defaults & DefaultsResetEachSnapshot) && !(defaults & DefaultsRememberLast)) {
        m_settings.Effects = (m_settings.Effects & ~DWORD(EffectMask)) | (defaults & EffectMask);
        m_host.RefreshEffectCheckBoxes();
    }

    RebuildSnapshot();

    if (m_host.IsCropToolActive())
        m_host.SelectRectangleTool();
    if (flags & FlagAlwaysShowTrayIcon)
        m_host.ShowTrayIcon();

    ShowAfterCapture(flags);

    // The copy always runs before the auto-save.
    if (flags & FlagAutoCopy)
        m_host.StartTimer(timer::AutoCopy, 100);
    // With both options on, the copy is due after 100 ms and the save after 200 ms; a save alone
    // waits 100 ms.
    if (flags & FlagAutoSave)
        m_host.StartTimer(timer::AutoSave, (flags & FlagAutoCopy) ? 200 : 100);
    return true;
}

bool CVellDoc::OpenImageFile(const QString& path)
{
    // Decode first: a file that cannot be read leaves the current snapshot alone.
    if (ReplacePicture(ReadPictureFile(path))) {
        m_host.SelectRectangleTool();
        return true;
    }
    m_host.ShowMessage(QStringLiteral("Failed to load the image file '") + path +
                       QStringLiteral("'.\nThis is not a valid image file, or its format is "
                                      "not supported."));
    return false;
}

// The window stays out of sight only when an automatic copy or save is on together with the
// keep-hidden flag. It is then hidden entirely if one of the tray flags is set, and otherwise kept
// minimized so that it can still be reached from the task bar.
void CVellDoc::ShowAfterCapture(DWORD flags)
{
    const bool autoMode = flags & (FlagAutoCopy | FlagAutoSave);
    if (autoMode && (flags & FlagKeepHiddenOnAuto)) {
        const bool toTray = flags & (FlagAlwaysShowTrayIcon | FlagMinimizeToTray | FlagCloseToTray);
        m_host.ShowAfterCapture(toTray ? DocumentHost::AfterCapture::KeepHidden
                                       : DocumentHost::AfterCapture::KeepMinimized);
    } else {
        m_host.ShowAfterCapture(DocumentHost::AfterCapture::Show);
    }
}

// A null picture is refused before anything is cleared, which is what lets OpenImageFile keep the
// current snapshot when decoding fails.
bool CVellDoc::ReplacePicture(const QImage& picture)
{
    if (!m_pCapture || picture.isNull())
        return false;
    ClearContents();
    if (!m_pCapture->LoadFromImage(picture))
        return false;
    // Comes after ClearContents, which resets the flag.
    SetModified(true);
    RebuildSnapshot();
    return true;
}

// The rectangle starts with no extent, both corners at the given point. Returns null without a
// snapshot or when the file cannot be read; otherwise the document owns the returned object.
CDrawObj* CVellDoc::AddImageObject(const QString& path, QPoint at)
{
    if (!HasPicture())
        return nullptr;
    QImage picture = ReadPictureFile(path);
    if (picture.isNull())
        return nullptr;
    const Rect rect(at.x(), at.y(), at.x(), at.y());
    return AddObject(std::make_unique<CDrawImage>(rect, std::move(picture), 100));
}

// Raises the snapshot counter before the contents go. It does not notify views of a rebuild or
// refresh the title; callers do that once the new state is in place.
void CVellDoc::ClearContents()
{
    ++m_snapshot;
    ClearKeepingCapture();
    if (m_pCapture)
        m_pCapture->Reset();
}

// Drops objects, canvas, path and title but leaves the captured picture itself alone.
void CVellDoc::ClearKeepingCapture()
{
    ++m_revision;
    // Views let go of their property windows and selections while the objects still exist; after
    // the clear below, a selected pointer would refer to freed memory.
    for (DocumentView* view : std::as_const(m_views)) {
        view->HidePropertyWindow();
        view->ClearSelection();
        view->OnContentsCleared();
    }
    m_objects.clear();
    m_pWatermarkObj = nullptr;
    m_pCursorObj = nullptr;
    m_pCanvas.reset();
    m_pHighlightPath.reset();
    m_pathName.clear();
    m_title = kDefaultTitle;
    // Set directly instead of through SetModified, so the title is not refreshed here.
    m_bModified = false;
    ShowImageSize();
}

void CVellDoc::UpdateWatermarkObject(bool force)
{
    if (m_watermark)
        m_watermark(*this, force);
}

// The cursor and watermark objects are updated first, so that views told to rebuild already find
// them in their final state.
void CVellDoc::RebuildSnapshot()
{
    ApplyCursorObject();
    UpdateWatermarkObject(false);
    RefreshComposition();
    m_host.SetShadowMarker(m_pCapture && m_pCapture->nativeShadow);
    m_host.RefreshTitle();
}

// Drops the old canvas before composing, and notifies views only once the new composition is done.
void CVellDoc::RefreshComposition()
{
    m_pCanvas.reset();
    UpdateComposition(nullptr);
    NotifyViews(nullptr, HintRebuild);
    ShowImageSize();
}

void CVellDoc::StartAutoCopy()
{
    if (m_settings.Flags & FlagAutoCopy)
        m_host.StartTimer(timer::AutoCopy, 100);
}

// For effects that change the canvas. The auto-copy timer is started last, so the clipboard gets
// the new result.
void CVellDoc::ApplyEffectChange()
{
    UpdateWatermarkObject(false);
    RefreshComposition();
    SetModified(true);
    StartAutoCopy();
}

// Crops the captured picture itself and then recomposes. The path, the objects and the snapshot
// counter stay, so this counts as an edit and not as a new snapshot.
void CVellDoc::CropSnapshot(const Rect& rect)
{
    if (!HasPicture())
        return;
    m_pCapture->Crop(rect);
    RefreshComposition();
    SetModified(true);
    StartAutoCopy();
}

// Toggles the bit in the settings only; the caller has to refresh the picture or the watermark.
void CVellDoc::FlipEffect(DWORD bit)
{
    m_settings.Effects ^= bit;
    m_host.RefreshEffectCheckBoxes();
}

void CVellDoc::RegisterCommands()
{
    const auto effect = [this](DWORD bit) {
        return [this, bit](int) {
            FlipEffect(bit);
            ApplyEffectChange();
        };
    };
    const auto effectRule = [this](DWORD bit) {
        return [this, bit](int) { return CommandState{true, (m_settings.Effects & bit) != 0}; };
    };
    const auto flagRule = [this](DWORD bit) {
        return [this, bit](int) { return CommandState{true, (m_settings.Flags & bit) != 0}; };
    };
    // A reference to the setting itself. Lambdas that capture it remain valid after this function
    // returns, for as long as the settings object lives.
    DWORD& flags = m_settings.Flags;

    m_commands.On({cmd::EffectShadow, "&Shadow", "", true}, effect(EffectShadow),
                  effectRule(EffectShadow));
    m_commands.On({cmd::EffectReflection, "&Reflection", "", true}, effect(EffectReflection),
                  effectRule(EffectReflection));
    m_commands.On({cmd::EffectOutline, "&Outline", "", true}, effect(EffectOutline),
                  effectRule(EffectOutline));
    m_commands.On({cmd::EffectColorize, "&Colorize", "", true}, effect(EffectColorize),
                  effectRule(EffectColorize));
    m_commands.On(
        {cmd::EffectWatermark, "&Watermark", "", true},
        [this](int) {
            // The watermark is an object over the canvas: no recomposition.
            FlipEffect(EffectWatermark);
            UpdateWatermarkObject(false);
            // Also raises the revision, so the changed final image is noticed although nothing was
            // recomposed.
            NotifyViews(nullptr, HintRebuild);
            StartAutoCopy();
        },
        effectRule(EffectWatermark));

    // The capture options, from the Capture menu and their tool-bar buttons.
    m_commands.OnEach(
        {{cmd::IncludeCursor, "Include Mouse &Cursor", "", true},
         {cmd::ToolIncludeCursor, "Include Mouse Cursor", "", true}},
        [&flags](int) { flags ^= FlagIncludeCursor; }, flagRule(FlagIncludeCursor));
    m_commands.OnEach(
        {{cmd::ClearBackground, "Clear Window &Background", "", true},
         {cmd::ToolClearBackground, "Clear Window Background", "", true}},
        [&flags](int) {
            // The native shadow needs the cleared background, so clearing goes with it.
            if (flags & FlagClearBehindTranslucent)
                flags &= ~DWORD(FlagClearBehindTranslucent | FlagNativeShadow);
            else
                flags |= FlagClearBehindTranslucent;
        },
        flagRule(FlagClearBehindTranslucent));
    // Switching the shadow on also switches background clearing on, while switching it off leaves
    // clearing as it is. Together with the command above, this never leaves the shadow flag set
    // without the clearing flag.
    m_commands.OnEach(
        {{cmd::NativeShadow, "Capture Native &Shadow", "", true},
         {cmd::ToolNativeShadow, "Capture Native Shadow", "", true}},
        [&flags](int) {
            if (flags & FlagNativeShadow)
                flags &= ~DWORD(FlagNativeShadow);
            else
                flags |= FlagClearBehindTranslucent | FlagNativeShadow;
        },
        flagRule(FlagNativeShadow));
    m_commands.OnEach(
        {{cmd::DelayedCapture, "&Delayed Capture", "", true},
         {cmd::ToolDelayedCapture, "Delayed Capture", "", true}},
        [&flags](int) { flags ^= FlagDelayedCapture; }, flagRule(FlagDelayedCapture));

    m_commands.On(
        {cmd::ClearImage, "C&lear Image", "Ctrl+Shift+Del"},
        [this](int) {
            ClearContents();
            NotifyViews(nullptr, HintRebuild);
            m_host.RefreshTitle();
        },
        [this](int) {
            return CommandState{HasPicture(), false};
        });
}

// Compares addresses without dereferencing the argument, so it may be asked about a pointer whose
// object is already gone.
bool CVellDoc::Contains(const CDrawObj* object) const
{
    return std::any_of(m_objects.begin(), m_objects.end(),
                       [object](const auto& o) { return o.get() == object; });
}

// Searches from the end of the list, because the object drawn last is the one seen on top.
CDrawObj* CVellDoc::ObjectAt(const QPoint& point) const
{
    for (auto it = m_objects.rbegin(); it != m_objects.rend(); ++it)
        if ((*it)->TestHit(point.x(), point.y(), nullptr, false))
            return it->get();
    return nullptr;
}

// Takes ownership and returns a pointer that stays owned by the document. With markers 1, 2 and 3
// present, adding one numbered 2 turns the old 2 and 3 into 3 and 4. The shift runs before the new
// object joins the list, so it keeps its own number.
CDrawObj* CVellDoc::AddObject(std::unique_ptr<CDrawObj> object)
{
    if (!object)
        return nullptr;
    // A marker put back where it was removed (undo) takes its number again; the later
    // markers move up.
    if (const auto* marker = dynamic_cast<const CDrawMarker*>(object.get());
        marker && marker->m_number < NextMarkerNumber())
        ShiftMarkerNumbers(marker->m_number, 1);
    object->m_pDoc = this;
    m_objects.push_back(std::move(object));
    SetModified(true);
    return m_objects.back().get();
}

// Places the object beneath all others. Unlike AddObject, it neither marks the document modified
// nor renumbers markers.
CDrawObj* CVellDoc::InsertObjectAtHead(std::unique_ptr<CDrawObj> object)
{
    if (!object)
        return nullptr;
    object->m_pDoc = this;
    m_objects.insert(m_objects.begin(), std::move(object));
    return m_objects.front().get();
}

// The returned owner is discarded at once, which destroys the object.
void CVellDoc::RemoveObject(CDrawObj* object)
{
    TakeObject(object);
}

// Hands ownership to the caller, or returns null when the object is not in the list. Removing
// marker 2 from 1, 2, 3 shifts numbers from 3 upwards by -1, leaving 1 and 2.
std::unique_ptr<CDrawObj> CVellDoc::TakeObject(CDrawObj* object)
{
    for (DocumentView* view : std::as_const(m_views))
        view->Deselect(object);
    // Forget the special pointers before the object goes, so that a later object at the
    // same address is never mistaken for them.
    if (object == m_pWatermarkObj)
        m_pWatermarkObj = nullptr;
    if (object == m_pCursorObj)
        m_pCursorObj = nullptr;
    const auto it = std::find_if(m_objects.begin(), m_objects.end(),
                                 [object](const auto& o) { return o.get() == object; });
    // Stays null for an unknown object; the dynamic_cast below then yields null too, and no marker
    // is renumbered.
    std::unique_ptr<CDrawObj> taken;
    if (it != m_objects.end()) {
        taken = std::move(*it);
        m_objects.erase(it);
    }
    // The markers after a removed one close the gap.
    if (const auto* marker = dynamic_cast<const CDrawMarker*>(taken.get()))
        ShiftMarkerNumbers(marker->m_number + 1, -1);
    SetModified(true);
    return taken;
}

// Continues after the highest number and does not fill gaps: markers 1 and 4 give 5, and no
// markers give 1.
int CVellDoc::NextMarkerNumber() const
{
    int highest = 0;
    for (const auto& object : m_objects)
        if (const auto* marker = dynamic_cast<const CDrawMarker*>(object.get()))
            highest = std::max(highest, marker->m_number);
    return highest + 1;
}

// The marker numbered exactly `from` is shifted as well.
void CVellDoc::ShiftMarkerNumbers(int from, int delta)
{
    for (const auto& object : m_objects)
        if (auto* marker = dynamic_cast<CDrawMarker*>(object.get());
            marker && marker->m_number >= from)
            marker->SetNumber(marker->m_number + delta);
}

// Without a view, or with an inactive one, only the objects are painted, so selection handles stay
// out of the result.
void CVellDoc::DrawObjects(QPainter& painter, DocumentView* view) const
{
    for (const auto& object : m_objects)
        object->Draw(painter);
    if (!view || !view->IsActiveView())
        return;
    // Handles lie above every object.
    for (const auto& object : m_objects)
        if (view->IsSelected(object.get()))
            object->DrawHandles(painter, 1);
}

// Steps diagonally by 20 until no object has exactly the same rectangle, position and size alike.
// If the original is still in place, offset 0 is taken and 20 is tried; with an earlier copy
// there, the result is 40.
int CVellDoc::FindPasteOffset(const CDrawObj& object, int offset) const
{
    for (;;) {
        const Rect moved = object.m_rect.translated(offset, offset);
        const bool taken = std::any_of(m_objects.begin(), m_objects.end(),
                                       [&moved](const auto& o) { return o->m_rect == moved; });
        if (!taken)
            return offset;
        offset += 20;
    }
}

// The entries must not be null. An empty list returns early and leaves the selection untouched.
QList<CDrawObj*> CVellDoc::PasteObjects(std::vector<std::unique_ptr<CDrawObj>> objects)
{
    QList<CDrawObj*> pasted;
    if (objects.empty())
        return pasted;
    for (DocumentView* view : std::as_const(m_views))
        view->ClearSelection();
    // Found from the first object only and applied to all, so the group keeps its arrangement.
    const int d = FindPasteOffset(*objects.front(), 0);
    // Pasted markers continue the document's steps.
    int number = NextMarkerNumber();
    // Numbered before any object is added. With markers 1 and 2 present, two pasted ones become 3
    // and 4, each equal to the next free number when AddObject sees it, so no existing marker is
    // shifted.
    for (auto& object : objects)
        if (auto* marker = dynamic_cast<CDrawMarker*>(object.get()))
            marker->m_number = number++;
    for (auto& object : objects) {
        object->m_rect = object->m_rect.translated(d, d);
        pasted.append(AddObject(std::move(object)));
    }
    NotifyViews(nullptr, HintList, nullptr, &pasted);
    pasted.last()->StoreAsDefaults();
    return pasted;
}

// Returns false, with the output list unwritten, when the archive cannot be read. A readable
// archive without objects counts as success and gives an empty list.
bool CVellDoc::PasteArchive(const QByteArray& archive, QList<CDrawObj*>* pasted)
{
    auto objects = ReadObjectArchive(archive);
    if (!objects)
        return false;
    QList<CDrawObj*> added = PasteObjects(std::move(*objects));
    if (pasted)
        *pasted = added;
    return true;
}
