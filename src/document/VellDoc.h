#pragma once

#include "app/AppSettings.h"
#include "document/DocumentView.h"
#include "document/DrawObj.h"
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

// Commands that the document handles.
namespace DocCommand {
constexpr int IncludeCursor = 32804;
constexpr int IncludeCursorPane = 32825;
constexpr int ClearBackground = 32806;
constexpr int ClearBackgroundPane = 32826;
constexpr int DelayedCapture = 32824;
constexpr int DelayedCapturePane = 32827;
constexpr int NativeShadow = 32830;
constexpr int NativeShadowPane = 32828;
constexpr int Shadow = 32919;
constexpr int Reflection = 32920;
constexpr int Outline = 32921;
constexpr int Watermark = 32922;
constexpr int Colorize = 32923;
constexpr int ClearImage = 57632;
} // namespace DocCommand

// Frame timers that the document starts.
constexpr int TimerAutoSave = 434;
constexpr int TimerAutoCopy = 435;

// The snapshot document: the capture record, the opaque canvas of effects composed around
// it and the drawing objects over it. One instance lives for the whole run and is reused
// for every snapshot. UI thread only.
class CVellDoc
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
    ~CVellDoc();
    CVellDoc(const CVellDoc&) = delete;
    CVellDoc& operator=(const CVellDoc&) = delete;

    void SetSaveHandler(SaveHandler handler) { m_save = std::move(handler); }
    void SetWatermarkHandler(WatermarkHandler handler) { m_watermark = std::move(handler); }
    void SetCaptureHandler(CaptureHandler handler) { m_capture = std::move(handler); }

    // Document steps.
    bool StartNewCapture();
    bool OpenImageFile(const QString& path);
    void ClearContents();
    void SetModified(bool modified);
    bool IsModified() const { return m_bModified; }
    QString GetPathName() const { return m_pathName; }
    // Also sets the title to the file's name.
    void SetPathName(const QString& path);
    QString GetTitle() const { return m_title; }

    // Views.
    void AddView(DocumentView* view);
    void RemoveView(DocumentView* view);
    // Hands a hint to every view except the sender.
    void NotifyViews(DocumentView* sender, int hint, CDrawObj* object = nullptr,
                     const QList<CDrawObj*>* objects = nullptr);

    bool HasPicture() const;
    void RebuildSnapshot();
    void ApplyEffectChange();
    void RefreshComposition();
    void CropSnapshot(const Rect& rect);
    void UpdateWatermarkObject(bool force);

    // Commands: false when the id is not the document's.
    bool OnCommand(int id);
    std::optional<bool> IsCommandChecked(int id) const;
    bool IsCommandEnabled(int id) const;

    // Object list.
    CDrawObj* ObjectAt(const QPoint& point) const;
    CDrawObj* AddObject(std::unique_ptr<CDrawObj> object);
    // Puts an object at the head of the list (drawn first).
    CDrawObj* InsertObjectAtHead(std::unique_ptr<CDrawObj> object);
    void RemoveObject(CDrawObj* object);
    bool Contains(const CDrawObj* object) const;
    void DrawObjects(QPainter& painter, DocumentView* view) const;
    int FindPasteOffset(const CDrawObj& object, int offset) const;

    // Composition.
    bool UpdateComposition(DocumentView* view);
    std::unique_ptr<QPainterPath> BuildHighlightPath(DocumentView* view) const;
    Rect GetImageExtent() const;
    void ShowImageSize();
    // Canvas plus every object: Format24 opaque or Format32 straight alpha; empty = none.
    Bitmap32 RenderFinalImage(bool withAlpha) const;
    void ApplyCursorObject();

    AppSettings& settings() { return m_settings; }
    const AppSettings& settings() const { return m_settings; }

    std::unique_ptr<Bitmap32> m_pCanvas;
    float m_canvasX = 0;
    float m_canvasY = 0;
    std::unique_ptr<QPainterPath> m_pHighlightPath;
    bool m_bSaveAlpha = true;
    CCapture* m_pCapture = nullptr;                   // not owned; attached once at start-up
    std::vector<std::unique_ptr<CDrawObj>> m_objects; // head drawn first
    CDrawObj* m_pWatermarkObj = nullptr;
    CDrawObj* m_pCursorObj = nullptr;

private:
    ComposeSource SourceFromCapture() const;
    void StartAutoCopy();
    void FlipEffect(DWORD bit);
    // Shows the main window again unless auto output keeps it out of sight.
    void ShowAfterCapture(DWORD flags);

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
};
