#pragma once

#include "output/EncodeAhead.h"
#include "output/ProgramCommand.h"

#include <functional>
#include <optional>

#include <QString>

struct AppSettings;
class OutputHost;
class SnapshotDocument;

// Saving the snapshot: the document's save overrides (OnSaveDocument, DoSave), the
// framework's Save command and the auto-save. Every file is written whole under a
// temporary name and renamed over the target, so a failed save never harms what was there.
//
// Holds references only; settings, document and host must outlive it. UI thread only.
class DocumentSaver
{
public:
    DocumentSaver(AppSettings& settings, SnapshotDocument& document, OutputHost& host,
                  ProgramLauncher launcher = StartProgramDetached);

    // Encodes the final image by the path's extension and writes it. Silent; false on
    // any failure (no picture, unknown extension, encoder or disk error).
    bool OnSaveDocument(const QString& path);
    // Saves to path, or asks for one (Save As) when none is given. On success a set
    // replace flag makes the target the document's path name, the document becomes
    // unmodified and RunOnSave runs; on failure the user is told once.
    bool DoSave(const std::optional<QString>& path, bool replace);
    // The Save command: the document's own file when it is there and writable, else Save As.
    bool Save();
    // Frame timer 434 and other callers: save the new snapshot under a generated name, or
    // with the Save As dialog when auto-save asks for names. The name is made now; a file
    // encoded ahead (PrepareAutoSave) is written after the call returns, and saved gets its
    // path once it is on disk (at once for a save done in the call). False when nothing
    // is or will be saved.
    bool AutoSave(const std::function<void(const QString& path)>& saved = {});
    // The auto-save timer started: encode the snapshot meanwhile when the timer will save
    // it without asking. Nothing is written until AutoSave.
    void PrepareAutoSave();

private:
    // Where Save As opens: the last save folder, else the auto-save folder, else Pictures,
    // else home.
    QString StartFolder() const;

    QString ProposedName() const;
    // What an auto-save to a file of the given format would encode now.
    EncodeAhead::Key AutoSaveKey(int format) const;
    // The end of an auto-save written off the interface thread.
    void AutoSaveWritten(const QString& path, const QString& failure, const EncodeAhead::Key& key,
                         const QDateTime& captured,
                         const std::function<void(const QString&)>& saved);

    AppSettings& m_settings;
    SnapshotDocument& m_document;
    OutputHost& m_host;
    ProgramLauncher m_launch;
    QString m_failure; // why the last OnSaveDocument failed, for the message
    EncodeAhead m_ahead;
};
