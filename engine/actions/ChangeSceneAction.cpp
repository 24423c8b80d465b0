/*
 * Implements four actions that alter the scene: switching to another one, placing a snippet,
 * removing an object and giving an object a new parent. The first two can span several frames:
 * Start checks the choice and asks for the asset, Update polls it, and doneFlag is set on success
 * and failure alike. The other two do all their work in Start and quietly do nothing when an
 * object cannot be resolved. Each action carries its data between members, archive chunks and
 * field values, and the row index in its descriptor table ties WriteFields to ReadField.
 */
#include "engine/actions/ChangeSceneAction.h"

#include <cstring>
#include <string>

#include "engine/actions/ActionHelpers.h"
#include "engine/actions/ActionMonitor.h"
#include "engine/actions/ComponentSequences.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneAsset.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SnippetAsset.h"

namespace PL {

namespace {

constexpr uint32_t kWaitTag = FourCC("WAIT");
constexpr uint32_t kSceneTag = FourCC("CHTS");
// The row order is the index used by WriteFields and ReadField: 0 is the wait flag, 1 the scene.
const FieldDescriptor kSceneFields[] = {
    {kWaitTag, nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kSceneTag, "New Scene", FieldKind::ASSET_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kSceneDescriptor = {ChangeSceneAction::kTypeCode, "Change Scene", "Loads a new scene.", 2,
                                          kSceneFields};
const ActionClassInfo kSceneInfo = {0, &kSceneDescriptor};
const char* const kNoScene = "(none)";

constexpr uint32_t kSnippetTag = FourCC("SNIP");
// Files store the snippet's name under this tag, while the field row uses kSnippetTag; Write and
// Read must both keep to this one.
constexpr uint32_t kSnippetNameTag = FourCC("SNPH");
constexpr uint32_t kXTag = FourCC("POSX");
constexpr uint32_t kYTag = FourCC("POSY");
const FieldDescriptor kSpawnFields[] = {
    {kSnippetTag, "Snippet to spawn", FieldKind::ASSET_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kXTag, "X position", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kYTag, "Y position", FieldKind::FLOAT, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
// The 3 is the number of rows in kSpawnFields and has to change together with that table.
const ClassDescriptor kSpawnDescriptor = {SpawnSnippetAction::kTypeCode, "Spawn Snippet",
                                          "Spawns a snippet at the given location in the scene.", 3, kSpawnFields};
const ActionClassInfo kSpawnInfo = {0, &kSpawnDescriptor};

constexpr uint32_t kObjectTag = FourCC("SETO");
const FieldDescriptor kDestroyFields[] = {
    {kObjectTag, "Object to destroy", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kDestroyDescriptor = {DestroyObjectAction::kTypeCode, "Destroy Object", "Destroys an object.", 1,
                                            kDestroyFields};
const ActionClassInfo kDestroyInfo = {1, &kDestroyDescriptor};

constexpr uint32_t kTargetTag = FourCC("TARG");
constexpr uint32_t kParentTag = FourCC("PRNT");
const FieldDescriptor kParentFields[] = {
    {kTargetTag, "Target object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kParentTag, "Set parent to", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kParentDescriptor = {SetParentAction::kTypeCode, "Set Parent",
                                           "Sets the parent of an object to another object.", 2, kParentFields};
const ActionClassInfo kParentInfo = {1, &kParentDescriptor};

// An empty handle stands for a missing root as well as a missing database, so callers need only
// one check.
Handle<AssetDatabase> AssetsOf(int32_t pool) {
    if (!HasAppRoot(pool)) return {};
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->assetDatabase : Handle<AssetDatabase>();
}

Handle<SceneManager> ScenesOf(int32_t pool) {
    if (!HasAppRoot(pool)) return {};
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->sceneManager : Handle<SceneManager>();
}

// Asked to load, yet neither loaded nor on its way: a failed decode, or a
// file that is not there.
bool WillNeverLoad(const Asset& asset, bool failed) { return failed || (!asset.IsLoaded() && !asset.IsQueued()); }

} // namespace

// Change Scene

Object* ChangeSceneAction::Factory(int32_t pool) { return CreateByIdiom<ChangeSceneAction>(pool); }

void ChangeSceneAction::Init() {
    sceneName = Handle<StringObject>();
    sceneAsset = Handle<SceneAsset>();
    // Waiting is the default for a new action, the same as for a file without the flag.
    waitFlag = 1;
    doneFlag = 0;
    Action::Init();
}

// Ends the action with a log line and leaves the current scene in place. With doneFlag set, later
// Update calls return at once.
void ChangeSceneAction::GiveUp(const char* why) {
    PL_LOG("Change Scene to \"%s\": %s", sceneName.IsValid() ? sceneName->CStr() : "", why);
    doneFlag = 1;
}

void ChangeSceneAction::Start() {
    // Cleared on every start, so an action that has finished before can run again.
    doneFlag = 0;
    if (!sceneName.IsValid() || sceneName->CStr()[0] == '\0') {
        GiveUp("no scene is chosen");
        return;
    }
    Handle<SceneManager> scenes = ScenesOf(GetPool());
    if (!scenes.IsValid()) {
        GiveUp("there is no scene manager");
        return;
    }
    // Replaces the handle that Preload may have set; the name alone decides which scene is
    // requested.
    sceneAsset = scenes->RequestScene(sceneName->CStr(), false);
    if (!sceneAsset.IsValid()) {
        GiveUp("the scene cannot be found");
        return;
    }
    // Without the wait flag the scene is set right away, whether or not it has loaded. With it,
    // the switch is left to Update.
    if (!waitFlag) {
        doneFlag = 1;
        scenes->SetScene(sceneAsset);
    }
}

void ChangeSceneAction::Update() {
    if (doneFlag || !sceneAsset.IsValid()) return;
    // A scene that counts as loaded but has its failure flag set does not enter this branch; it
    // reaches GiveUp below.
    if (sceneAsset->IsLoaded() && !sceneAsset->HasLoadFailed()) {
        Handle<AssetDatabase> assets = AssetsOf(GetPool());
        // This asks about the whole database, not just the scene. If the scene is ready at frame
        // 10 but another asset loads until frame 14, the switch happens at frame 14.
        if (assets.IsValid() && assets->IsLoading()) return;
        Handle<SceneManager> scenes = ScenesOf(GetPool());
        // Set even when there is no scene manager, so the action ends instead of polling on.
        doneFlag = 1;
        if (scenes.IsValid()) scenes->SetScene(sceneAsset);
        return;
    }
    // A scene that is still queued fails this test and is looked at again in the next Update.
    if (WillNeverLoad(*sceneAsset, sceneAsset->HasLoadFailed())) GiveUp("the scene did not load");
}

// Brings sceneAsset in line with sceneName and has to be called after each change of the name.
// Start requests the scene by name again, so it does not depend on this handle.
void ChangeSceneAction::Preload() {
    if (!sceneName.IsValid() || sceneName->CStr()[0] == '\0') {
        sceneAsset = Handle<SceneAsset>();
        return;
    }
    Handle<AssetDatabase> assets = AssetsOf(GetPool());
    if (!assets.IsValid()) return;
    sceneAsset = assets->FindOrAddEmpty<SceneAsset>(sceneName->CStr());
}

void ChangeSceneAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    if (!archive.IsValid()) return;
    // The scene name is the text of the action's own chunk, not a child; a bare marker stands for
    // no scene. The wait flag hangs below either kind.
    const int32_t chunk = sceneName.IsValid() ? WriteStringChunk(archive, kTypeCode, sceneName, parentChunk)
                                              : WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    archive->AddChunk(kWaitTag, chunk, &waitFlag, 1, true);
}

void ChangeSceneAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const std::string name(archive->GetChunkText(chunk));
    if (!name.empty()) {
        if (!sceneName.IsValid()) sceneName = StringObject::Create(GetPool(), "");
        sceneName->SetString(name);
        // Has to follow SetString, because the asset is looked up by the stored name.
        Preload();
    }
    // Older files have no wait flag: they waited for the load.
    waitFlag = 1;
    archive->ReadChunkValue(archive->FindChild(kWaitTag, chunk), &waitFlag);
}

const ActionClassInfo* ChangeSceneAction::GetActionClassInfo() const { return &kSceneInfo; }

Handle<StringObject> ChangeSceneAction::Describe() {
    const bool named = sceneName.IsValid() && sceneName->CStr()[0] != '\0';
    return SetDescription("Change scene to %s", named ? sceneName->CStr() : "???");
}

// The caller must supply room for two values, in the order of kSceneFields.
void ChangeSceneAction::WriteFields(FieldValue* values) {
    values[0].value.b = waitFlag;
    values[1].valueIsText = 1;
    SetFieldText(values[1], sceneName.IsValid() ? sceneName->CStr() : kNoScene);
}

void ChangeSceneAction::ReadField(int32_t index, const FieldValue& value) {
    // Any nonzero input is stored as 1.
    if (index == 0) waitFlag = value.value.b ? 1 : 0;
    if (index != 1) return;
    const char* text = FieldText(value);
    // What GetFields shows for "no scene" comes back unchanged when only the
    // wait flag was edited: it names no scene.
    if (text[0] == '\0' || std::strcmp(text, kNoScene) == 0) {
        sceneName = Handle<StringObject>();
        Preload();
        return;
    }
    Handle<AssetDatabase> assets = AssetsOf(GetPool());
    // With a database the name is kept in its key form; without one the text is stored as given.
    const std::string key = assets.IsValid() ? assets->MakeKey(text) : std::string(text);
    if (!sceneName.IsValid()) sceneName = StringObject::Create(GetPool(), "");
    sceneName->SetString(key);
    Preload();
}

// Spawn Snippet

Object* SpawnSnippetAction::Factory(int32_t pool) { return CreateByIdiom<SpawnSnippetAction>(pool); }

void SpawnSnippetAction::Init() {
    snippet = Handle<SnippetAsset>();
    x = ValueField();
    y = ValueField();
    doneFlag = 0;
    Action::Init();
}

// Only gets the snippet on its way. Placing is left to Update even when the snippet is already
// loaded, so at least one Update must follow.
void SpawnSnippetAction::Start() {
    doneFlag = 0;
    if (!snippet.IsValid()) {
        PL_LOG("Spawn Snippet: no snippet is chosen");
        doneFlag = 1;
        return;
    }
    if (snippet->IsLoaded()) return;
    Handle<AssetDatabase> assets = AssetsOf(GetPool());
    // If there is no database to ask, Update finds a snippet that is neither loaded nor queued and
    // ends the action there.
    if (assets.IsValid()) assets->LoadTyped(snippet, false);
}

void SpawnSnippetAction::Update() {
    if (doneFlag || !snippet.IsValid()) return;
    if (!snippet->IsLoaded()) {
        if (WillNeverLoad(*snippet, snippet->HasLoadFailed())) {
            PL_LOG("Spawn Snippet: the snippet \"%s\" did not load", snippet->GetName());
            doneFlag = 1;
        }
        return;
    }
    // Set before the remaining checks, so one Start places at most one copy, and a missing scene
    // or an empty snippet also ends the action.
    doneFlag = 1;
    const int32_t pool = GetPool();
    Handle<Scene> scene = GetCurrentScene(pool);
    if (!scene.IsValid()) return;
    Handle<GameObject> copy = snippet->Instantiate(scene);
    // An empty snippet gives no root: nothing is placed, the current object
    // stays.
    if (!copy.IsValid()) return;
    // The coordinates are evaluated at the moment of placing, not in Start, so a value that
    // changed during the load counts as it is now.
    copy->SetWorldPosition({static_cast<float>(x.Evaluate(pool)), static_cast<float>(y.Evaluate(pool))});
    Handle<AppRoot> root = GetAppRoot(pool);
    // Reached only with a valid copy, so the monitor is not handed an empty current object.
    if (root.IsValid() && root->actionMonitor.IsValid()) root->actionMonitor->SetCurrentObject(copy);
}

// Without a database the present snippet stays. The asset found may not be loaded yet, which is
// why Start and Update both test IsLoaded.
void SpawnSnippetAction::SetSnippetByName(const char* name) {
    Handle<AssetDatabase> assets = AssetsOf(GetPool());
    if (assets.IsValid()) snippet = assets->FindOrAddEmpty<SnippetAsset>(name);
}

void SpawnSnippetAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    WriteValueFieldChunk(archive, kXTag, chunk, x);
    WriteValueFieldChunk(archive, kYTag, chunk, y);
    // A null name is passed when no snippet is chosen. Read accepts both "none" and an empty text
    // as no snippet.
    WriteAssetNameChild(archive, chunk, kSnippetNameTag, snippet.IsValid() ? snippet->GetName() : nullptr);
}

void SpawnSnippetAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    // Reset first, so a coordinate without a chunk falls back to the default instead of keeping an
    // earlier value.
    x = ValueField();
    y = ValueField();
    ReadValueFieldChunk(archive, kXTag, chunk, x, GetPool());
    ReadValueFieldChunk(archive, kYTag, chunk, y, GetPool());
    const std::string name = ReadTextChild(archive, chunk, kSnippetNameTag, "none");
    if (name != "none" && !name.empty()) SetSnippetByName(name.c_str());
}

const ActionClassInfo* SpawnSnippetAction::GetActionClassInfo() const { return &kSpawnInfo; }

Handle<StringObject> SpawnSnippetAction::Describe() {
    return SetDescription("Spawn %s", snippet.IsValid() ? snippet->GetName() : "???");
}

void SpawnSnippetAction::WriteFields(FieldValue* values) {
    values[0].valueIsText = 1;
    SetFieldText(values[0], snippet.IsValid() ? snippet->GetName() : nullptr);
    // Each coordinate goes out with the descriptor row of its own index, and ReadField must use
    // the same row to take it back.
    x.ExportField(values[1], kSpawnFields[1]);
    y.ExportField(values[2], kSpawnFields[2]);
}

// An empty snippet text changes nothing, so the present snippet stays.
void SpawnSnippetAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0 && FieldText(value)[0] != '\0') SetSnippetByName(FieldText(value));
    if (index == 1) x.ImportField(value, kSpawnFields[1], GetPool());
    if (index == 2) y.ImportField(value, kSpawnFields[2], GetPool());
}

// Destroy Object

Object* DestroyObjectAction::Factory(int32_t pool) { return CreateByIdiom<DestroyObjectAction>(pool); }

void DestroyObjectAction::Init() {
    // Write, Read and the field methods all work through this reference object, so it exists from
    // Init on, at first naming no object.
    target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    Action::Init();
}

// The target is resolved when the action runs, not when it is set up. With no such object or no
// current scene, nothing is removed and nothing is logged.
void DestroyObjectAction::Start() {
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid()) return;
    Handle<Scene> scene = GetCurrentScene(GetPool());
    if (scene.IsValid()) scene->RemoveObject(object);
}

void DestroyObjectAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    // A negative chunk means the marker was not added, so the reference would have no parent to go
    // under.
    if (chunk >= 0) WriteReferenceChunk(archive, kObjectTag, chunk, target);
}

void DestroyObjectAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    ReadReferenceInto(archive, kObjectTag, chunk, target, GetPool());
}

const ActionClassInfo* DestroyObjectAction::GetActionClassInfo() const { return &kDestroyInfo; }

Handle<StringObject> DestroyObjectAction::Describe() {
    // Resolved again for each description, so the text follows whatever object the reference names
    // at that time.
    return SetDescription("Destroy %s", DescribedName(ResolveObject(target)));
}

void DestroyObjectAction::WriteFields(FieldValue* values) {
    // Field values carry an object id, not the reference itself; GetTargetId and SetTargetId
    // translate between the two.
    values[0].value.id = GameObjectReference::GetTargetId(target, GetPool());
}

void DestroyObjectAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) GameObjectReference::SetTargetId(target, value.value.id);
}

// Set Parent

Object* SetParentAction::Factory(int32_t pool) { return CreateByIdiom<SetParentAction>(pool); }

void SetParentAction::Init() {
    // Two separate reference objects, so retargeting one leaves the other as it was.
    target = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    newParent = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    Action::Init();
}

void SetParentAction::Start() {
    Handle<GameObject> object = ResolveObject(target);
    if (!object.IsValid()) return;
    // Both ends must resolve. An empty parent reference leaves the object under its present
    // parent; it does not detach it.
    Handle<GameObject> parent = ResolveObject(newParent);
    // SetParent itself refuses the object or one of its descendants.
    if (parent.IsValid()) object->SetParent(parent, -1);
}

void SetParentAction::Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return;
    // The two references are told apart by tag alone, so Read must use the same tag for each, or
    // child and parent would trade places.
    WriteReferenceChunk(archive, kTargetTag, chunk, target);
    WriteReferenceChunk(archive, kParentTag, chunk, newParent);
}

void SetParentAction::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    ReadReferenceInto(archive, kTargetTag, chunk, target, GetPool());
    ReadReferenceInto(archive, kParentTag, chunk, newParent, GetPool());
}

const ActionClassInfo* SetParentAction::GetActionClassInfo() const { return &kParentInfo; }

Handle<StringObject> SetParentAction::Describe() {
    // The parent comes first, the reverse of the field order: with target Sword and parent Hand
    // the text is "Make Hand the parent of Sword".
    return SetDescription("Make %s the parent of %s", DescribedName(ResolveObject(newParent)),
                          DescribedName(ResolveObject(target)));
}

// Index 0 is the object to move and 1 its new parent, as in kParentFields. Changing the order here
// but not in ReadField would swap the two on an edit.
void SetParentAction::WriteFields(FieldValue* values) {
    values[0].value.id = GameObjectReference::GetTargetId(target, GetPool());
    values[1].value.id = GameObjectReference::GetTargetId(newParent, GetPool());
}

void SetParentAction::ReadField(int32_t index, const FieldValue& value) {
    if (index == 0) GameObjectReference::SetTargetId(target, value.value.id);
    if (index == 1) GameObjectReference::SetTargetId(newParent, value.value.id);
}

} // namespace PL
