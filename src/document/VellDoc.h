#pragma once

#include "app/AppSettings.h"
#include "command/Command.h"
#include "document/DocumentView.h"
#include "document/DrawObj.h"
#include "document/SnapshotDocument.h"
#include "imaging/Bitmap32.h"
#include "imaging/Composition.h"
#include "imaging/Rect.h"

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include <QList>
#include <QPainter>
#include <QPainterPath>
#include <QString>

class CCapture;
class DocumentHost;
class SoundPlayer;

// The snapshot document: the capture record, the opaque canvas of effects composed around
// it and the drawing objects over it. One instance lives for the whole run and is reused
// for every snapshot. UI thread only.
class CVellDoc final : public SnapshotDocument
{
public:
    // Saves the document to a path without asking (the auto-save of a changed snapshot).
    using SaveHandler = std::function<bool(CVellDoc&, const QString& path)>;
    // Creates, updates or removes the watermark object.
    using WatermarkHandler = std::function<void(CVellDoc&, bool force)>;
    // Runs a capture in the given mode into the record.
    using CaptureHandler = std::function<void(CCapture&, int mode)>;

    // settings and host outlive the document; sound may be null (silent).
    CVellDoc(AppSettings& settings, DocumentHost& host, SoundPlayer* sound = nullptr);
    ~CVellDoc() override;
    CVellDoc(const CVellDoc&) = delete;
    CVellDoc& operator=(const CVellDoc&) = delete;

    void SetSaveHandler(SaveHandler handler) { m_save = std::move(handler); }
    void SetWatermarkHandler(WatermarkHandler handler) { m_watermark = std::move(handler); }
    void SetCaptureHandler(CaptureHandler handler) { m_capture = std::move(handler); }

    // The capture engine, attached once at start-up for the rest of the run; never owned.
    void AttachCapture(CCapture& capture) { m_pCapture = &capture; }

    // Document steps.
    bool StartNewCapture();
    // Decodes a picture file into a new snapshot; tells the user when it is no picture.
    bool OpenImageFile(const QString& path);
    // The one way a picture from outside (a file, the clipboard, a drop) becomes the new
    // snapshot; false for a null picture, which leaves the current snapshot alone.
    bool ReplacePicture(const QImage& picture);
    // An image object made from a picture file, its top-left corner at a document point;
    // null when the file is no picture or there is no snapshot to put it on.
    CDrawObj* AddImageObject(const QString& path, QPoint at);
    void ClearContents();
    // Clears objects, canvas and name but keeps the capture record's picture (the start-up
    // capture taken before the document existed).
    void ClearKeepingCapture();
    void SetModified(bool modified) override;
    bool IsModified() const override { return m_bModified; }
    QString GetPathName() const override { return m_pathName; }
    // Also sets the title to the file's name.
    void SetPathName(const QString& path) override;
    QString GetTitle() const override { return m_title; }
    bool saveAlpha() const override { return m_bSaveAlpha; }
    void setSaveAlpha(bool saveAlpha) override { m_bSaveAlpha = saveAlpha; }
    QString CaptureTitle() const override;
    QDateTime CaptureTime() const override;

    // Views.
    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    // Hands a hint to every view except the sender.
    void NotifyViews(DocumentView* sender, int hint, CDrawObj* object = nullptr,
                     const QList<CDrawObj*>* objects = nullptr);

    bool HasPicture() const override;
    void RebuildSnapshot();
    void ApplyEffectChange();
    void RefreshComposition();
    void CropSnapshot(const Rect& rect);
    void UpdateWatermarkObject(bool force);

    // The commands the document handles, registered beside their handlers.
    const CommandTarget& Commands() const { return m_commands; }

    // Object list.
    CDrawObj* ObjectAt(const QPoint& point) const;
    CDrawObj* AddObject(std::unique_ptr<CDrawObj> object);
    // Puts an object at the head of the list (drawn first).
    CDrawObj* InsertObjectAtHead(std::unique_ptr<CDrawObj> object);
    void RemoveObject(CDrawObj* object);
    // Takes an object out of the list without destroying it (null when not in it); as
    // RemoveObject otherwise.
    std::unique_ptr<CDrawObj> TakeObject(CDrawObj* object);
    // One above the highest step marker's number; 1 without markers.
    int NextMarkerNumber() const;
    bool Contains(const CDrawObj* object) const;
    void DrawObjects(QPainter& painter, DocumentView* view) const;
    int FindPasteOffset(const CDrawObj& object, int offset) const;
    // Moves the objects by the first free diagonal offset of the first one and appends
    // them in order; they become the selection and the last one hands its attributes to
    // the defaults. Returns them.
    QList<CDrawObj*> PasteObjects(std::vector<std::unique_ptr<CDrawObj>> objects);
    // Pastes the objects of an archive; false (the document unchanged) when it is damaged.
    bool PasteArchive(const QByteArray& archive, QList<CDrawObj*>* pasted = nullptr);

    // Composition.
    bool UpdateComposition(DocumentView* view);
    std::unique_ptr<QPainterPath> BuildHighlightPath(DocumentView* view) const;
    Rect GetImageExtent() const;
    void ShowImageSize();
    // Canvas plus every object: Format24 opaque or Format32 straight alpha; empty = none.
    Bitmap32 RenderFinalImage(bool withAlpha) const override;
    const Bitmap32* FinalImageInPlace(bool withAlpha) const override;
    std::shared_ptr<const Bitmap32> SharedFinalImage(bool withAlpha) const override;
    // The canvas when it is the whole final image with or without alpha (no objects, no
    // transparent parts, nothing around the picture); null otherwise.
    const Bitmap32* OpaqueFinalImageInPlace() const;
    bool FinalImageIsOpaque() const override { return OpaqueFinalImageInPlace() != nullptr; }
    quint64 Snapshot() const override { return m_snapshot; }
    quint64 Revision() const override { return m_revision; }
    void ApplyCursorObject();

    AppSettings& settings() { return m_settings; }
    const AppSettings& settings() const { return m_settings; }

    // Shared with encoders on other threads: changed in place only while not shared.
    std::shared_ptr<Bitmap32> m_pCanvas;
    float m_canvasX = 0;
    float m_canvasY = 0;
    std::unique_ptr<QPainterPath> m_pHighlightPath;
    bool m_bSaveAlpha = true;
    CCapture* m_pCapture = nullptr;                   // not owned; see AttachCapture
    std::vector<std::unique_ptr<CDrawObj>> m_objects; // head drawn first
    CDrawObj* m_pWatermarkObj = nullptr;
    CDrawObj* m_pCursorObj = nullptr;

private:
    ComposeSource SourceFromCapture() const;
    void StartAutoCopy();
    void FlipEffect(DWORD bit);
    // Shows the main window again unless auto output keeps it out of sight.
    void ShowAfterCapture(DWORD flags);
    void RegisterCommands();
    // Markers numbered from `from` on change their number by delta.
    void ShiftMarkerNumbers(int from, int delta);

    AppSettings& m_settings;
    DocumentHost& m_host;
    SoundPlayer* m_sound;
    SaveHandler m_save;
    WatermarkHandler m_watermark;
    CaptureHandler m_capture;
    QList<DocumentView*> m_views;
    QString m_pathName;
    QString m_title;
    bool m_bModified = false;
    quint64 m_snapshot = 0;
    quint64 m_revision = 0;
    CommandTarget m_commands;
};
