#pragma once

#include "app/AppSettings.h"
#include "command/Command.h"
#include "frame/FrameHost.h"
#include "frame/Timers.h"
#include "frame/TrayIcon.h"
#include "platform/HotKeys.h"

#include <map>
#include <set>
#include <string>
#include <vector>

// Timers that run only when a test fires them.
class FakeTimers : public TimerHost
{
public:
    // Starting a timer that already runs replaces its interval, so there is at most one entry for
    // an id. An interval of 0 still counts as running, because only the presence of the id is
    // tested.
    void StartTimer(int id, int ms) override { running[id] = ms; }
    void KillTimer(int id) override { running.erase(id); }
    bool IsTimerRunning(int id) const override { return running.count(id) != 0; }

    std::map<int, int> running; // id -> interval
};

// Keeps registrations in a map and refuses conflicts, both with words held by another program and
// between two ids of its own.
class FakeHotKeys : public HotKeys
{
public:
    bool Register(int id, int key, int mods) override
    {
        // Key in the low byte, modifiers above it: key 65 with modifiers 2 gives 65 + 512 = 577.
        // Entries in the taken set must be built the same way to match.
        const int word = key | (mods << 8);
        if (taken.count(word))
            return false;
        // The same id may register its own word again or move to a new one. A refused call returns
        // before the map is changed, so the id keeps its earlier word.
        for (const auto& [otherId, otherWord] : registered)
            if (otherWord == word && otherId != id)
                return false;
        registered[id] = word;
        return true;
    }
    void Unregister(int id) override
    {
        registered.erase(id);
        // Records the call even if the id was not registered, so tests see each attempt to release
        // a key.
        unregistered.push_back(id);
    }
    void SetHandler(std::function<void(int)> h) override { handler = std::move(h); }

    std::set<int> taken; // words another program holds
    std::map<int, int> registered;
    std::vector<int> unregistered;
    std::function<void(int)> handler;
};

// Works on two flags owned by someone else, which must outlive it. Destroying the tray object does
// not reset the shown flag.
class FakeTray : public TrayIcon
{
public:
    FakeTray(bool* shown, const bool* available) : m_shown(shown), m_available(available) {}
    void Show() override { *m_shown = true; }
    void Remove() override { *m_shown = false; }
    // A request to show is remembered while no notification area exists, and takes effect as soon
    // as one becomes available.
    bool IsShown() const override { return *m_shown && *m_available; }
    bool IsAvailable() const override { return *m_available; }
    void SetMenu(QMenu*) override {}
    void SetClickHandler(std::function<void(Click)>) override {}

private:
    bool* m_shown;
    const bool* m_available;
};

class FakeDesktop : public DesktopWindows
{
public:
    bool CompositorRunning() const override { return compositor; }
    bool ForegroundIsApplication() const override { return foregroundOk; }
    // Only counts; the foreground answer stays as the test set it.
    void ActivateOtherAppWindow() override { ++activations; }
    void BringToFront(QWidget*) override { ++broughtToFront; }

    bool compositor = false;
    bool foregroundOk = true;
    int activations = 0;
    int broughtToFront = 0;
};

// A document without any image data: its answers come from plain fields, and the operations count
// their calls.
class FakeDocument : public FrameDocument
{
public:
    bool HasPicture() const override { return hasPicture; }
    QString Title() const override { return title; }
    QString PathName() const override { return path; }
    bool IsModified() const override { return modified; }
    bool SaveToPath() override
    {
        // Failed attempts count too. A failure leaves the document modified, as a caller that must
        // not lose changes relies on.
        ++saves;
        if (saveFails)
            return false;
        modified = false;
        return true;
    }
    bool OpenImageFile(const QString& file) override
    {
        // Notes the file and reports success, but does not set hasPicture; a test that needs a
        // picture sets it itself.
        opened << file;
        return true;
    }
    void AutoSave() override
    {
        // Counted whether or not the save works. Success shows only as a new path; the modified
        // flag is not touched.
        ++autoSaves;
        if (!autoSavePath.isEmpty())
            path = autoSavePath;
    }
    void CopyImage() override { ++copies; }
    void ApplyEffectChange() override { ++recompositions; }
    std::vector<const CommandTarget*> Commands() const override { return {&commands}; }

    bool hasPicture = false;
    QString title = QStringLiteral("Untitled Snapshot");
    QString path;
    bool modified = false;
    int saves = 0;
    bool saveFails = false; // a full disk, a folder gone
    int autoSaves = 0;
    QString autoSavePath; // where the auto-save puts the snapshot; empty: it fails
    int copies = 0;
    int recompositions = 0;
    QStringList opened;
    CommandTarget commands;
};

class FakeFrameHost : public FrameHost
{
public:
    AppSettings& Settings() override { return settings; }
    void SaveSettings() override
    {
        ++settingsSaves;
        // A copy as of this save, so a later change to the live settings can be told from one that
        // was saved.
        savedSettings = settings;
    }
    bool IsCaptureBusy() const override { return busy; }
    void SetCaptureBusy(bool b) override { busy = b; }
    void RunNewCapture() override
    {
        // The mode is recorded before the callback runs, so whatever the callback changes cannot
        // affect this entry. Without a mode source the entry is -1.
        captureModes.push_back(modeSource ? modeSource() : -1);
        if (onCapture)
            onCapture();
    }
    FrameDocument* Document() override { return withDocument ? &document : nullptr; }
    DesktopWindows& Desktop() override { return desktop; }
    std::unique_ptr<HotKeys> CreateHotKeys() override
    {
        auto keys = std::make_unique<FakeHotKeys>();
        // The caller owns the object; this pointer only lets tests reach it, and dangles once the
        // caller destroys it. A second call redirects it to the newer object.
        hotKeys = keys.get();
        // Copied at creation, so takenKeys must be filled before the frame asks for its hot keys.
        hotKeys->taken = takenKeys;
        return keys;
    }
    std::unique_ptr<TrayIcon> CreateTrayIcon() override
    {
        return std::make_unique<FakeTray>(&trayShown, &trayAvailable);
    }
    const CommandTarget* Commands() const override { return nullptr; }
    void FrameDestroyed() override { ++destroyed; }
    void AnnounceSnapshot(const QString& savedPath, bool copied) override
    {
        announced.push_back({savedPath, copied});
    }

    AppSettings settings;
    AppSettings savedSettings;
    int settingsSaves = 0;
    bool busy = false;
    std::function<int()> modeSource;
    std::function<void()> onCapture;
    std::vector<int> captureModes;
    bool withDocument = true;
    FakeDocument document;
    FakeDesktop desktop;
    FakeHotKeys* hotKeys = nullptr;
    std::set<int> takenKeys;
    bool trayShown = false;
    bool trayAvailable = true; // a notification area exists
    int destroyed = 0;
    std::vector<std::pair<QString, bool>> announced; // saved path, copied
};
