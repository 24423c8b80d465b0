#pragma once
#include <cstdint>
#include <vector>

#include "editor/core/ObjectCheckpoints.h"
#include "engine/core/Geometry.h"
#include "engine/core/HostHooks.h"
#include "engine/scene/StageEditorInterface.h"
#include "engine/core/EventManager.h"
#include "engine/scene/InputManager.h"

namespace PL {

class Archive;
class Action;
class FontAsset;
class GameComponent;
class GameObject;
class ImageAsset;
class VariableDatabase;

// The stage editor of the editor root: the current tool and its transient
// state, the clipboards, the pause state of play mode, and the stage's
// per-frame keyboard handling (camera keys, nudges, delete). It hears the
// root's pointer and scroll events.
class Editor : public StageEditorInterface {
public:
    enum Tool : int32_t { kToolSelection = 0, kToolRegion = 1, kToolTextBox = 2, kToolZoom = 3, kToolMask = 4 };
    static constexpr const char* kInternalFont = "__Internal/KleeOne-SemiBold.ttf";
    // World units per second of an arrow-key nudge.
    static constexpr float kNudgeSpeed = 25.0f;

    void Init() override;

    // Pointer handling of the stage tools.
    void OnPointerDown(int32_t x, int32_t y, int32_t button) override;
    void OnPointerUp(int32_t x, int32_t y, bool doubleClick, int32_t button) override;
    void OnPointerDrag(int32_t x, int32_t y, int32_t button, float dx, float dy) override;
    void OnPointerHover(int32_t x, int32_t y, float dx, float dy) override;
    void OnScroll(float factor) override;

    int32_t GetTool() const override { return tool; }
    Handle<FontAsset> GetInternalFont() override;

    // The stage editor's work of one engine frame.
    void Update() override;
    void SetZoom(float zoom);
    void FitStage();
    void SetTool(int32_t newTool);
    // The Delete key's work: the selected objects leave the scene in one
    // "Delete Object" step.
    void DeleteSelection();
    bool IsPaused() const override { return paused != 0; }
    // True once per pending single-frame step of a paused game.
    bool ConsumeStepFrame() override;

    // The editor's own clipboards (not the system's): objects, one action,
    // one component, each kept as an archive in the stored chunk form.
    // Object operations act on the current scene and the root's selection;
    // a missing object, scene or clipboard makes them do nothing.
    void CopyObject(const Handle<GameObject>& object);
    void CutObject(const Handle<GameObject>& object);
    void DuplicateObject(const Handle<GameObject>& object);
    void CopySelection();
    void CutSelection();
    void DuplicateSelection();
    void Paste();
    void ClearObjectClipboard();
    // Reads the archive's objects into the scene above every layer there,
    // where they were written; with a label, as one creation checkpoint.
    void PasteArchive(const Handle<Archive>& archive, std::vector<Handle<GameObject>>& out, const char* label);
    // "Name", "Name 2", ...: a free name among the object's siblings.
    void MakeUniqueName(const Handle<GameObject>& object);
    // The first sibling named like the object, ignoring case.
    Handle<GameObject> FindNameTwin(const Handle<GameObject>& object) const;
    // A scene variable id of the copied scene, as the id of the variable of
    // the same name in the current scene (when it has one).
    uint64_t RemapVariableId(uint64_t id) const;

    void CopyAction(const Handle<Action>& action);
    // A new action read from the clipboard each time; empty when it is empty.
    Handle<Action> PasteAction();
    Handle<Action> CloneAction(const Handle<Action>& action);
    void CopyComponent(const Handle<GameComponent>& component);
    // The new component, appended to the object; empty without one to paste.
    Handle<GameComponent> PasteComponent(const Handle<GameObject>& object);

    Handle<GameObject> CreateTextBox(Vec2 position, Vec2 size);
    Handle<GameObject> CommitRegionPolygon(int32_t x, int32_t y);
    void CreateRegion();

    // The host hooks; the command layer's forwarders store the same ones.
    static void SetDocumentChangedCallback(NotifyHook hook) { SetDocumentChangedHook(hook); }
    static void SetObjectsChangedCallback(NotifyHook hook) { SetObjectsChangedHook(hook); }
    static void SetObjectCreatedCallback(NotifyHook hook) { SetObjectCreatedHook(hook); }
    static void SetSceneLoadedCallback(NotifyHook hook) { SetSceneLoadedHook(hook); }
    static void SetProgressCallbacks(ProgressBeginHook begin, ProgressUpdateHook update, ProgressEndHook end) {
        SetProgressHooks(begin, update, end);
    }

    int32_t tool = 0;
    Handle<GameObject> regionObject;
    Handle<GameObject> textBoxObject;
    Vec2 pressPoint;
    // Button 0 between its press and its release as they came; the input
    // manager keeps a tap down to the end of its frame.
    uint8_t pointerHeld = 0;
    Handle<Archive> objectClipboard;
    Handle<Archive> actionClipboard;
    Handle<Archive> componentClipboard;
    uint8_t nudging = 0;
    std::vector<TransformState> beforeStates;
    std::vector<Handle<GameObject>> nudgedObjects;
    Handle<ImageAsset> maskImage;
    std::vector<uint8_t> maskBackup;
    Vec2 maskPixel;
    float maskTolerance = 0.0f;
    // The first level's size when the backup was taken: the backup is
    // copied back only while the image still has it.
    int32_t maskWidth = 0;
    int32_t maskHeight = 0;
    int32_t maskChannels = 0;
    uint8_t paused = 0;
    Handle<VariableDatabase> clipboardVariables;
    // Scene updates still to run while paused; -1 and 0 mean none.
    int32_t stepFrame = -1;

    // The mask tool (tool 4): the press starts a clear on the selected
    // image, every frame redoes it from the backup with the tolerance the
    // pointer's distance sets, the release records it and saves the image.
    // Leaving the tool mid-drag puts the pixels back.
    void MaskPress();
    void MaskStep();
    void MaskRelease(Vec2 point);
    void MaskCancel();

private:
    bool MaskBackupFits() const;
    void MaskRestore();
    void MaskClear();
    void CaptureSelection();
    void RecordNudge();
    bool KeyDown(uint32_t key) const;
};

// The play root's debug manager; it reaches the editor that started play and
// tells the host when the running game switches scenes.
class DebugManager : public Object {
public:
    class DebugSceneChangedEvent : public EventManager::EventReceiver {
    public:
        int64_t GetEventType() const override;
        void OnEvent(const Handle<Event>& event) override;
        void Shutdown() override { ownerId = kEmptyId; }

        // By id: a handle would keep the manager and its receiver alive in a
        // cycle after the root goes.
        int64_t ownerId = kEmptyId;
    };

    void Init() override;
    void Shutdown() override;
    void OnSceneChanged();

    Handle<Editor> editor;
    Handle<DebugSceneChangedEvent> receiver;
    Handle<EventManager> events;
};

// Lets the roots make the editor's services and the online services, and
// installs the engine entry's editor hooks (update, pause gate).
// Called once at start-up, before the first root is made.
void InstallEditorServiceFactories();

} // namespace PL
