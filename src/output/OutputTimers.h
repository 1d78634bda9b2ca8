#pragma once

#include "imaging/EffectSettings.h"

#include <optional>

class DocumentSaver;
class QClipboard;
class SnapshotDocument;
struct AppSettings;

// The frame's one-shot output timers; the frame owns the timers, these say when to start
// them and what they do.
constexpr int TimerAutoSave = 434;
constexpr int TimerAutoCopy = 435;
// Switching auto-save or auto-copy on acts on the current snapshot at once.
constexpr int kOutputToggleDelayMs = 10;

struct OutputTimerPlan
{
    std::optional<int> copyAfterMs;
    std::optional<int> saveAfterMs;
};

// After a new snapshot: copy after 100 ms; save after 100 ms, or 200 ms when a copy runs
// too, so the clipboard is always filled before the file is written.
OutputTimerPlan PlanOutputTimers(DWORD flags);

// Timer 434: auto-save a snapshot that has no file yet. document may be null.
bool OnAutoSaveTimer(DocumentSaver& saver, const SnapshotDocument* document);
// Timer 435: copy the snapshot. document may be null.
void OnAutoCopyTimer(const SnapshotDocument* document, const AppSettings& settings,
                     QClipboard& clipboard);
