/*
 * Turns the auto-copy and auto-save flags into start delays, and does the copy or save when a
 * timer fires.
 */
#include "output/OutputTimers.h"

#include "app/AppSettings.h"
#include "output/ClipboardOutput.h"
#include "output/DocumentSaver.h"
#include "output/SnapshotDocument.h"

OutputTimerPlan PlanOutputTimers(DWORD flags)
{
    OutputTimerPlan plan;
    if (flags & FlagAutoCopy)
        plan.copyAfterMs = 100;
    // Must follow the copy test: it reads copyAfterMs, and run first it would give both 100 ms.
    if (flags & FlagAutoSave)
        plan.saveAfterMs = plan.copyAfterMs ? 200 : 100;
    return plan;
}

bool OnAutoSaveTimer(DocumentSaver& saver, const SnapshotDocument* document)
{
    // Tested left to right, so a null document or one with a path gives false without calling
    // AutoSave.
    return document && document->GetPathName().isEmpty() && saver.AutoSave();
}

void OnAutoCopyTimer(const SnapshotDocument* document, const AppSettings& settings,
                     QClipboard& clipboard)
{
    if (document)
        CopyImage(*document, settings, clipboard);
}
