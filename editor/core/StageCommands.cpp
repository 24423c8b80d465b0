/*
 * Builds the objects that drops and menu commands put on the stage, and passes project, tool and
 * account changes to the services that hold them. A typical drop turns its path into a database
 * key, finds the current scene, loads the asset, builds an object outside the scene and hands it
 * to Place, which adds, selects and records it; a check that fails on the way returns before the
 * scene is touched. A flipbook loads over several frames, so a FlipbookPlacement job does its last
 * step later. A snippet makes its own object in the scene and is only selected and recorded here.
 * Services are looked up from the root at each call and may be absent, so a command checks the
 * handle before using it.
 */
#include "editor/core/StageCommands.h"

#include <algorithm>
#include <cctype>
#include <vector>

#include "editor/core/CommandFrame.h"
#include "editor/core/Commands.h"
#include "editor/core/Editor.h"
#include "editor/core/SceneAddSteps.h"
#include "engine/actions/ButtonComponent.h"
#include "engine/core/AppRoot.h"
#include "engine/core/HostHooks.h"
#include "engine/core/JobManager.h"
#include "engine/core/Log.h"
#include "engine/core/StringObject.h"
#include "engine/core/TimeManager.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/CameraManager.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/HitRegionComponent.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/Project.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderEffectComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/SelectionManager.h"
#include "engine/scene/SnippetAsset.h"
#include "engine/scene/SoundComponent.h"
#include "engine/text/TextComponent.h"
#include "engine/text/TextDatabaseManager.h"
#include "engine/variables/AchievementManager.h"
#include "services/AccountManager.h"

using namespace PL;

namespace {

// An empty handle stands for both cases, no scene manager and no scene open, so callers need a
// single IsValid check.
Handle<Scene> CurrentSceneOf(const Handle<AppRoot>& root) {
    Handle<SceneManager> scenes = TakeService(root, &AppRoot::sceneManager);
    return scenes.IsValid() ? scenes->GetCurrentScene() : Handle<Scene>();
}

// The object comes from the scene's own pool but is not part of the scene until AddObject. The
// scene must be valid, as it is used without a check.
Handle<GameObject> NewSceneObject(const Handle<Scene>& scene) { return NewObject<GameObject>(scene->GetPool()); }

// The kind has to fit what the object shows (image, text or region), so callers add the matching
// component beside it.
void AddBounds(const Handle<GameObject>& object, int32_t kind) {
    object->AddComponent<RenderBoundsComponent>()->kind = kind;
}

// Order matters: the object joins the scene first, so that selection and the creation record deal
// with an object the scene already holds. Commands that build a whole object call this last, after
// components, position and name are set, and may return freely before it because nothing has been
// added yet.
void Place(const Handle<AppRoot>& root, const Handle<Scene>& scene, const Handle<GameObject>& object,
           const char* label) {
    scene->AddObject(object);
    SelectOnly(root, object);
    RecordCreated(root, object, label);
}

// Without a database the raw path serves as the key, and a null path gives an empty string, so the
// result can be used for names and messages in either case.
std::string KeyOf(const Handle<AppRoot>& root, const char* path) {
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    return assets.IsValid() && path ? assets->MakeKey(path) : std::string(path ? path : "");
}

// The result is empty without a database or a path. A valid handle does not yet mean the file
// could be read: the picture and font drops check the load state themselves before they build an
// object.
template <class T>
Handle<T> LoadAsset(const Handle<AppRoot>& root, const char* path) {
    Handle<AssetDatabase> assets = TakeService(root, &AppRoot::assetDatabase);
    if (!assets.IsValid() || !path) return {};
    return assets->FindOrCreate<T>(path, true);
}

// A drop that makes no object is told, naming the file: `what` names its
// kind ("The picture ") or is empty, `detail` says why.
void TellNotPlaced(const char* what, const std::string& key, const std::string& detail) {
    // Only the part after the last slash is shown: the key "art/hero.png" with "The picture "
    // gives a message that names hero.png in curly quotes. A key without a slash is shown whole.
    const size_t slash = key.rfind('/');
    const std::string name = slash == std::string::npos ? key : key.substr(slash + 1);
    // The escapes are the UTF-8 bytes of the curly quotes. The space after the closing one also
    // ends its last hex escape; a letter from a to f or a digit directly behind it would be read
    // as part of the escape.
    const std::string message = what + std::string("\xE2\x80\x9C") + name + "\xE2\x80\x9D cannot be placed on the stage.";
    // The log gets the same message and detail as the alert, so a refused drop can still be traced
    // after the alert is closed.
    PL_LOG("%s %s", message.c_str(), detail.c_str());
    ShowAlert(message.c_str(), detail.c_str());
}

// The detail for a file that cannot become an object, from why (a phrase:
// "it cannot be decoded").
std::string NothingAdded(std::string why) {
    // Turns the phrase into a sentence: "it cannot be decoded" becomes "It cannot be decoded."
    // with the fixed ending behind it. The cast is needed because toupper is undefined for
    // negative values, which a char of a non-ASCII text can have.
    if (!why.empty()) why[0] = char(std::toupper(static_cast<unsigned char>(why[0])));
    return why + ". Nothing was added to the scene, and the file stays as it is.";
}

// A picture that gave no pixels (or only the stand-in of a missing file)
// would make an object nobody sees: the author is told instead.
bool PictureShows(const ImageAsset& image, const std::string& key) {
    if (image.IsLoaded() && !image.IsPlaceholder()) return true;
    TellNotPlaced("The picture ", key,
                  NothingAdded(image.GetLoadFailure().empty() ? "it cannot be decoded" : image.GetLoadFailure()));
    return false;
}

// The scene a drop goes into; told when there is none (the editor starts
// with none open).
Handle<Scene> SceneForDrop(const Handle<AppRoot>& root, const std::string& key) {
    // The key is used only for the message, so callers work it out before they ask for the scene.
    // An empty result means the author has already been told, and the caller just returns.
    Handle<Scene> scene = CurrentSceneOf(root);
    if (!scene.IsValid())
        TellNotPlaced("", key, "No scene is open. Open one (double-click a .pls file in the Project pane) or make one "
                               "(File > New Scene), then drop the file again.");
    return scene;
}

Vec2 AsPoint(int32_t x, int32_t y) { return Vec2{static_cast<float>(x), static_cast<float>(y)}; }

// Every drop command takes the pointer's place on the stage in stage pixels:
// through the camera, whatever its pan and zoom, the item lands under it.
Vec2 DropPointInWorld(const Handle<AppRoot>& root, int32_t x, int32_t y) {
    const Vec2 stage = AsPoint(x, y);
    Handle<CameraManager> camera = TakeService(root, &AppRoot::cameraManager);
    // Without a camera the stage point is used as the world point unchanged.
    return camera.IsValid() ? camera->ScreenToWorld(stage) : stage;
}

Handle<Editor> EditorOf(const Handle<AppRoot>& root) { return TakeService(root, &AppRoot::editor); }

void SetTool(const char* name, int32_t tool) {
    // The event is reported before the editor is looked up, so it counts even when there is no
    // editor to take the tool.
    ReportEditorCommand(name);
    if (Handle<Editor> editor = EditorOf(CurrentRoot())) editor->SetTool(tool);
}

// Places an imported flipbook once every frame has been read, so an import
// that stops at any frame leaves no object and no undo step behind (the
// loader has told the author which frame and why). Added after the loader,
// it is stepped after it in the same frame.
class FlipbookPlacement : public Job {
public:
    void Step() override {
        // A finished job does nothing when stepped again, so the object cannot be placed twice.
        if (done) return;
        const Handle<FlipbookLoaderJob> loader = flipbook.IsValid() ? flipbook->loader : Handle<FlipbookLoaderJob>();
        // While the loader is still at work the step returns with done unset, and the job is asked
        // again later.
        if (loader.IsValid() && !loader->IsDoneOrStopped()) return;
        // Set before the outcome is known: the job ends here whether the flipbook is placed or
        // given up, and there is no second try.
        done = 1;
        // No loader at all counts as read; the frame count below then decides whether there is
        // anything to place. With a loader, both a failure and a requested stop rule the object
        // out.
        const bool read = !loader.IsValid() || (!loader->failed && !loader->IsStopRequested());
        // The scene the folder was dropped on may have gone meanwhile.
        const Handle<AppRoot> root = GetAppRoot(GetPool());
        // The scene must still be the current one, not merely exist: Place selects and records
        // through the root, which by now may be showing another scene.
        if (read && object.IsValid() && scene.IsValid() && CurrentSceneOf(root) == scene) {
            // Runs before the frame count and the display image are read, so both are taken after
            // the load has been polled and not from the state before it.
            flipbook->PollLoad();
            if (flipbook->GetFrameCount() > 0) {
                // The object was built with an empty image component, as no frame was available at
                // the drop. It gets its picture here, just before it enters the scene.
                if (Handle<RenderImageComponent> image = object->GetComponent<RenderImageComponent>())
                    image->SetImage(flipbook->displayImage);
                Place(root, scene, object, "Add Flipbook");
            }
        }
        // The handles are let go on both outcomes, so a finished job no longer refers to the scene
        // or to an object that was never placed.
        scene = Handle<Scene>();
        object = Handle<GameObject>();
        flipbook = Handle<FlipbookComponent>();
    }
    bool IsDone() override { return done != 0; }

    // The root is found by the job's pool: the root holds the job.
    Handle<Scene> scene;
    Handle<GameObject> object;
    Handle<FlipbookComponent> flipbook;
    uint8_t done = 0;
};

} // namespace

// Only the last dot is cut: "art/hero.run.png" gives "hero.run", "art/readme" gives "readme", and
// a name whose only dot comes first, such as ".png", gives an empty string. The slash is cut
// first, so a dot in a folder name does no harm.
std::string GetFileBaseName(const std::string& path) {
    const size_t slash = path.rfind('/');
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = name.rfind('.');
    return dot == std::string::npos ? name : name.substr(0, dot);
}

void Scene_add_image(const char* path, int32_t x, int32_t y) {
    ReportEditorCommand("Scene_add_image");
    Handle<AppRoot> root = CurrentRoot();
    const Vec2 world = DropPointInWorld(root, x, y);
    const std::string key = KeyOf(root, path);
    Handle<Scene> scene = SceneForDrop(root, key);
    if (!scene.IsValid()) return;
    Handle<ImageAsset> image = LoadAsset<ImageAsset>(root, path);
    // An empty handle ends the drop silently, while a picture that loaded badly is reported by
    // PictureShows. Both checks come before the object is made.
    if (!image.IsValid() || !PictureShows(*image, key)) return;
    Handle<GameObject> object = NewSceneObject(scene);
    object->AddComponent<RenderImageComponent>()->SetImage(image);
    AddBounds(object, RenderBoundsComponent::kKindImage);
    object->SetWorldPosition(world);
    // Named from the key rather than the raw path, so the name follows the form the database uses.
    object->SetName(GetFileBaseName(key).c_str());
    Place(root, scene, object, "Add Image");
}

void Scene_add_flipbook(const char* const* paths, int32_t count, int32_t x, int32_t y) {
    ReportEditorCommand("Scene_add_flipbook");
    Handle<AppRoot> root = CurrentRoot();
    if (!paths || count < 1) return;
    // Told by the folder's name: the one its first entry is in.
    std::string folder = KeyOf(root, paths[0]);
    // A trailing slash is dropped first, or the cut below would remove only that slash and leave
    // the entry's own name standing.
    if (!folder.empty() && folder.back() == '/') folder.pop_back();
    // Cuts the entry's name: "anim/walk/01.png" becomes "anim/walk", which the message shows as
    // walk. Without a slash the search gives npos, and min turns it into the length, so erase
    // removes nothing instead of throwing for a position past the end.
    folder.erase(std::min(folder.size(), folder.find_last_of('/')));
    Handle<Scene> scene = SceneForDrop(root, folder);
    if (!scene.IsValid()) return;
    // Until the placement job runs, the object is held only by handles and is not in the scene, so
    // an import that fails needs no clean-up there.
    Handle<GameObject> object = NewSceneObject(scene);
    object->AddComponent<RenderImageComponent>();
    AddBounds(object, RenderBoundsComponent::kKindImage);
    // The world point is fixed at the moment of the drop, so panning or zooming during the load
    // does not move the place where the flipbook lands.
    object->SetWorldPosition(DropPointInWorld(root, x, y));
    Handle<FlipbookComponent> flipbook = object->AddComponent<FlipbookComponent>();
    // At this starting rate a frame lasts 1 / 20 = 0.05 seconds, so 40 frames run for 2 seconds.
    flipbook->framesPerSecond = 20.0f;
    for (int32_t i = 0; i < count; ++i) {
        const std::string key = KeyOf(root, paths[i]);
        flipbook->AddFileName(key.c_str());
        // The first frame names the object: "walk/walk_01.png" gives walk_01.
        if (i == 0) object->SetName(GetFileBaseName(key).c_str());
    }
    // Started only after the names are all added, so the load begins with the complete list in the
    // order of the paths.
    flipbook->StartLoad();
    // Must be made in the root's pool: Step finds the root again through the pool of the job.
    Handle<FlipbookPlacement> placement = NewObject<FlipbookPlacement>(root->GetPool());
    placement->scene = scene;
    placement->object = object;
    placement->flipbook = flipbook;
    // Without a job manager the import has already ended.
    if (flipbook->loader.IsValid() && !flipbook->loader->IsDoneOrStopped() && root->jobManager.IsValid())
        root->jobManager->AddJobHandle(placement);
    else placement->Step();
}

void Scene_add_sound(const char* path, int32_t x, int32_t y) {
    ReportEditorCommand("Scene_add_sound");
    Handle<AppRoot> root = CurrentRoot();
    const std::string key = KeyOf(root, path);
    Handle<Scene> scene = SceneForDrop(root, key);
    if (!scene.IsValid()) return;
    Handle<SoundAsset> sound = LoadAsset<SoundAsset>(root, path);
    if (!sound.IsValid()) return;
    Handle<GameObject> object = NewSceneObject(scene);
    object->AddComponent<SoundComponent>()->SetSound(sound);
    object->SetWorldPosition(DropPointInWorld(root, x, y));
    object->SetName(GetFileBaseName(key).c_str());
    Place(root, scene, object, "Add Sound");
}

void Scene_add_font(const char* path, int32_t x, int32_t y) {
    ReportEditorCommand("Scene_add_font");
    Handle<AppRoot> root = CurrentRoot();
    const std::string key = KeyOf(root, path);
    Handle<Scene> scene = SceneForDrop(root, key);
    if (!scene.IsValid()) return;
    Handle<FontAsset> font = LoadAsset<FontAsset>(root, path);
    // An empty handle ends the drop without a message; a font that exists but did not load is
    // reported by the check that follows.
    if (!font.IsValid()) return;
    // A font the glyph reader refuses (CFF outlines, a damaged file) would
    // make a text box that shows nothing.
    if (!font->IsLoaded()) {
        TellNotPlaced("The font ", key,
                      NothingAdded(font->GetLoadFailure().empty() ? "it cannot be read" : font->GetLoadFailure()));
        return;
    }
    Handle<GameObject> object = NewSceneObject(scene);
    Handle<TextComponent> text = object->AddComponent<TextComponent>();
    text->SetFont(font);
    text->SetSize(36);
    // The box gets a fixed size and sample text so that the new object has something to show in
    // the dropped font. Its bounds are of the text kind to match.
    text->SetBoxSize(700.0f, 300.0f);
    text->SetTextKey("Lorem Ipsum");
    AddBounds(object, RenderBoundsComponent::kKindText);
    object->SetWorldPosition(DropPointInWorld(root, x, y));
    Place(root, scene, object, "Create Text Box");
}

void Scene_add_snippet(const char* path, int32_t x, int32_t y) {
    ReportEditorCommand("Scene_add_snippet");
    Handle<AppRoot> root = CurrentRoot();
    const std::string key = KeyOf(root, path);
    Handle<Scene> scene = SceneForDrop(root, key);
    if (!scene.IsValid()) return;
    Handle<SnippetAsset> snippet = LoadAsset<SnippetAsset>(root, path);
    if (!snippet.IsValid()) return;
    // Instantiate is given the scene itself, which is why this command does not go through Place:
    // only the position, the selection and the record are left to do.
    Handle<GameObject> object = snippet->Instantiate(scene);
    // A snippet can load and still yield no object, so the message falls back to "it holds no
    // object" when the asset gives no failure of its own.
    if (!object.IsValid()) {
        TellNotPlaced("The snippet ", key,
                      NothingAdded(snippet->GetLoadFailure().empty() ? "it holds no object" : snippet->GetLoadFailure()));
        return;
    }
    object->SetWorldPosition(DropPointInWorld(root, x, y));
    SelectOnly(root, object);
    RecordCreated(root, object, "Place Snippet");
}

void Scene_add_region() {
    ReportEditorCommand("Scene_add_region");
    Handle<AppRoot> root = CurrentRoot();
    Handle<Scene> scene = CurrentSceneOf(root);
    if (!scene.IsValid()) return;
    Handle<GameObject> object = NewSceneObject(scene);
    // A square of 400 by 400 around the object's origin. With the position set below, it covers x
    // from 312 to 712 and y from 142 to 542.
    object->SetBoundsPoints({{-200.0f, -200.0f}, {-200.0f, 200.0f}, {200.0f, 200.0f}, {200.0f, -200.0f}});
    AddBounds(object, RenderBoundsComponent::kKindRegion);
    object->AddComponent<HitRegionComponent>();
    object->SetWorldPosition(Vec2{512.0f, 342.0f});
    Place(root, scene, object, "Create Region");
}

void Scene_add_button(int32_t x, int32_t y) {
    ReportEditorCommand("Scene_add_button");
    Handle<AppRoot> root = CurrentRoot();
    Handle<Scene> scene = CurrentSceneOf(root);
    if (!scene.IsValid()) return;
    Handle<GameObject> object = NewSceneObject(scene);
    AddBounds(object, RenderBoundsComponent::kKindText);
    object->SetWorldPosition(AsPoint(x, y));
    // The steps of Place are written out here because the button component is added between them,
    // after the object is in the scene and selected but before its creation is recorded.
    scene->AddObject(object);
    SelectOnly(root, object);
    object->AddComponent<ButtonComponent>();
    RecordCreated(root, object, "Add Button");
}

// Returns the object already placed, selected and recorded, so a caller can go on to add a
// component to it. A null label is recorded as an empty one.
Handle<GameObject> Scene_create_game_object(const char* label) {
    ReportEditorCommand("Scene_create_game_object");
    Handle<AppRoot> root = CurrentRoot();
    Handle<Scene> scene = CurrentSceneOf(root);
    if (!scene.IsValid()) return {};
    Handle<GameObject> object = NewSceneObject(scene);
    object->SetWorldPosition(Vec2{0.0f, 0.0f});
    AddBounds(object, RenderBoundsComponent::kKindRegion);
    Place(root, scene, object, label ? label : "");
    return object;
}

void Scene_add_empty_game_object() {
    ReportEditorCommand("Scene_add_empty_game_object");
    // This call reports a usage event of its own, so the menu command reports two: first its own
    // name, then Scene_create_game_object.
    Scene_create_game_object("Create Empty Object");
}

void Object_add_render_effect() {
    ReportEditorCommand("Object_add_render_effect");
    Handle<GameObject> object = Scene_create_game_object("Create Effect Layer");
    // The handle is empty when no scene is open; then there is nothing to carry the effect.
    if (object.IsValid()) object->AddComponent<RenderEffectComponent>();
}

// The kind is worked out from what the object already has. Objects with bounds are skipped, so a
// second run adds nothing more, and no undo step is recorded here.
void Scene_add_missing_bounds() {
    Handle<AppRoot> root = CurrentRoot();
    Handle<Scene> scene = CurrentSceneOf(root);
    if (!scene.IsValid()) return;
    bool added = false;
    for (const Handle<GameObject>& object : scene->GetObjects()) {
        // The list can hold empty handles, which have to be passed over before the component is
        // asked for.
        if (!object.IsValid() || object->GetComponent<RenderBoundsComponent>().IsValid()) continue;
        int32_t kind = RenderBoundsComponent::kKindRegion;
        // An image wins over text when an object has both; an object with neither keeps the region
        // kind.
        if (object->GetComponent<RenderImageComponent>().IsValid()) kind = RenderBoundsComponent::kKindImage;
        else if (object->GetComponent<TextComponent>().IsValid()) kind = RenderBoundsComponent::kKindText;
        AddBounds(object, kind);
        // Outline points on an object without image or text mark it as a region, so it also gets
        // the hit component that Scene_add_region gives a new one. Without points there is no
        // outline to hit.
        if (kind == RenderBoundsComponent::kKindRegion && !object->GetBoundsPoints().empty())
            object->AddComponent<HitRegionComponent>();
        added = true;
    }
    // The project is marked as changed only if something was added, while the notification that
    // follows goes out either way.
    if (added) MarkProjectDirty();
    NotifyDocumentChanged();
}

// ---- Project ------------------------------------------------------------------

void Project_new() {
    ReportEditorCommand("Project_new");
    Handle<AppRoot> root = CurrentRoot();
    // Each service is reset on its own, so one that is absent does not keep the others from being
    // cleared.
    if (Handle<Project> project = TakeService(root, &AppRoot::project)) project->Reset();
    if (Handle<TextDatabaseManager> texts = TakeService(root, &AppRoot::textDatabaseManager)) texts->Reset();
    // The root keeps the achievements and virtual inputs the project file
    // stores: the new project's file must not take them over.
    if (Handle<AchievementManager> achievements = TakeService(root, &AppRoot::achievementManager)) {
        // The ids are gathered before the first removal. Removing while walking by index could
        // move later entries down and skip some of them.
        std::vector<uint64_t> ids;
        for (int32_t i = 0; i < achievements->GetCount(); ++i) ids.push_back(achievements->GetIdAt(i));
        for (const uint64_t id : ids) achievements->RemoveAchievement(id);
    }
    if (Handle<InputManager> input = TakeService(root, &AppRoot::inputManager)) {
        // Gathered first for the same reason as the achievements, with buttons and axes kept apart
        // because each has its own remove call.
        std::vector<uint64_t> buttons, axes;
        for (int32_t i = 0; i < input->GetVirtualButtonCount(); ++i) buttons.push_back(input->GetVirtualButtonId(i));
        for (int32_t i = 0; i < input->GetVirtualAxisCount(); ++i) axes.push_back(input->GetVirtualAxisId(i));
        for (const uint64_t id : buttons) input->RemoveVirtualButton(id);
        for (const uint64_t id : axes) input->RemoveVirtualAxis(id);
    }
    MarkProjectDirty();
}

// A null project gives an empty text, not null, so the caller can read the result without a check.
const char* Project_get_first_scene(const Project* project) { return project ? project->GetFirstScene() : ""; }

void Project_set_info(const ProjectInfo* info) {
    ReportEditorCommand("Project_set_info");
    if (!info) return;
    Handle<AppRoot> root = CurrentRoot();
    Handle<Project> project = TakeService(root, &AppRoot::project);
    if (!project.IsValid()) return;
    // The record may leave texts null; this turns them into "" so that the setters and KeyOf get a
    // readable string.
    auto text = [](const char* t) { return t ? t : ""; };
    project->SetTitle(text(info->title));
    project->SetCompany(text(info->company));
    project->SetCopyright(text(info->copyright));
    // The first scene is stored as a database key, unlike the texts above, which are kept as
    // given. The temporary string behind c_str() lives until the call ends, so the pointer must
    // not be kept past this line.
    project->SetFirstScene(KeyOf(root, text(info->firstScene)).c_str());
    project->SetOriginLocation(info->originLocation);
    project->resizeBehaviour = info->resizeBehaviour;
    project->gridUnits = info->gridUnits;
    project->rulerUnits = info->rulerUnits;
    project->steamAppId = info->steamAppId;
    project->antiAliasing = info->antiAliasing;
    project->usageStatistics = info->allowUsageStatistics;
    MarkProjectSettingsDirty();
}

void Project_set_resolution(int32_t width, int32_t height) {
    Handle<Project> project = TakeService(CurrentRoot(), &AppRoot::project);
    if (!project.IsValid()) return;
    project->SetScreenSize(static_cast<float>(width), static_cast<float>(height));
    MarkProjectSettingsDirty();
}

void Grid_set_visible(int32_t visible) {
    ReportEditorCommand(visible ? "Grid_set_visible" : "Grid_set_hidden");
    // Any nonzero value is stored as 1, so the flag has just two states.
    if (Handle<Project> project = TakeService(CurrentRoot(), &AppRoot::project)) project->showGrid = visible ? 1 : 0;
}

void Ruler_set_visible(int32_t visible) {
    ReportEditorCommand(visible ? "Ruler_set_visible" : "Ruler_set_hidden");
    if (Handle<Project> project = TakeService(CurrentRoot(), &AppRoot::project)) project->showRulers = visible ? 1 : 0;
}

// ---- View and tools -----------------------------------------------------------

void View_set_zoom(float zoom) {
    // The factor is handed on as it comes; no range is applied here.
    if (Handle<Editor> editor = EditorOf(CurrentRoot())) editor->SetZoom(zoom);
}

void Tool_set_selection() { SetTool("Tool_set_selection", Editor::kToolSelection); }
void Tool_set_region() { SetTool("Tool_set_region", Editor::kToolRegion); }
void Tool_set_textbox() { SetTool("Tool_set_textbox", Editor::kToolTextBox); }
void Tool_set_zoom() { SetTool("Tool_set_zoom", Editor::kToolZoom); }
void Tool_set_mask() { SetTool("Tool_set_mask", Editor::kToolMask); }

int32_t Tool_get_current() {
    Handle<Editor> editor = EditorOf(CurrentRoot());
    return editor.IsValid() ? editor->tool : -1;
}

double Flipbook_seconds_to_next_frame() {
    // Asks for the editor's root and not the current one, because the previews run on the editor's
    // stage even while a game has a root of its own.
    Handle<AppRoot> root = GetEditorAppRoot(false);
    if (!root.IsValid() || !root->selectionManager.IsValid()) return -1.0;
    const SelectionManager& selection = *root->selectionManager;
    // Negative means that nothing has been found yet, and it is also the answer when the loop
    // finds nothing.
    double next = -1.0;
    // As the flipbook processor previews them: selected, enabled, shown
    // through the object's image.
    for (int32_t n = 0; n < selection.GetCount(); ++n) {
        const Handle<GameObject> object = selection.GetSelected(n);
        if (!object.IsValid() || !object->IsEnabledInHierarchy() ||
            !object->GetComponent<RenderImageComponent>().IsValid())
            continue;
        const Handle<FlipbookComponent> flipbook = object->GetComponent<FlipbookComponent>();
        // The flipbook counts on the object's clock, which can run faster or slower than real
        // time. With 0.1 seconds left on that clock and a scale of 2, the next frame is 0.05 real
        // seconds away.
        const float scale = GetObjectClockScale(object);
        // A single frame has no next one to show. The scale test is written as a negation so that
        // NaN is refused along with zero and negative values, which also keeps the division below
        // sound.
        if (!flipbook.IsValid() || flipbook->GetFrameCount() < 2 || !(scale > 0.0f)) continue;
        // One not started yet, or past its last frame, starts over in the next frame.
        const bool startsOver = flipbook->startTime < 0.0f || flipbook->currentFrame >= flipbook->GetFrameCount();
        const double clock = startsOver ? 0.0 : flipbook->SecondsToNextFrame(GetObjectClockTime(object));
        // A negative rest means no further frame is coming. It has to be skipped, or it would win
        // the comparison below as the smallest value.
        if (clock < 0.0) continue;
        // The shell counts the rest until then on the clock (TimeManager::CountRest).
        const double seconds = clock / double(scale);
        // Keeps the earliest change: rests of 0.4 and 0.25 seconds give 0.25, since the stage must
        // be redrawn for whichever flipbook comes first.
        if (next < 0.0 || seconds < next) next = seconds;
    }
    return next;
}

void Account_set_info(uint8_t loggedIn, const char* email, const char* userId, const char* idToken,
                      const char* expiresIn, const char* refreshToken, int32_t credits, int32_t usedCredits,
                      uint8_t busy, uint8_t loginFailed, uint8_t subscribed) {
    Handle<AccountManager> account = TakeService(CurrentRoot(), &AppRoot::accountManager);
    if (!account.IsValid()) return;
    (void)busy;
    (void)loginFailed;
    // The texts are created in the account's own pool, and a null argument becomes an empty string
    // object, so the record holds no text handle left unset.
    const int32_t pool = account->GetPool();
    auto text = [pool](const char* t) { return StringObject::Create(pool, t ? t : ""); };
    AccountInfo info;
    info.loggedIn = loggedIn;
    info.email = text(email);
    info.userId = text(userId);
    info.idToken = text(idToken);
    info.expiresIn = text(expiresIn);
    info.refreshToken = text(refreshToken);
    info.credits = credits;
    info.usedCredits = usedCredits;
    // A restored account is never mid-log-in.
    info.busy = 0;
    info.loginFailed = 0;
    info.subscribed = subscribed;
    info.loginStatus = 0;
    // The record is filled in completely first and handed over in one call, so the account is not
    // left with a mix of old and restored values.
    account->SetAccountInfo(info);
}

void Account_get_info(uint8_t* loggedIn, const char** email, const char** userId, const char** idToken,
                      const char** expiresIn, const char** refreshToken, int32_t* credits, int32_t* usedCredits,
                      uint8_t* busy, uint8_t* loginFailed, uint8_t* subscribed) {
    Handle<AccountManager> account = TakeService(CurrentRoot(), &AppRoot::accountManager);
    // Returns before any output is written, so a caller should set its variables to defaults
    // beforehand.
    if (!account.IsValid()) return;
    const bool in = account->IsLoggedIn();
    // Gives out the account's own characters without copying them; a caller that needs them for
    // longer has to make a copy. Null stands both for logged out and for a text that was never
    // set.
    auto text = [in](const Handle<StringObject>& t) -> const char* { return in && t.IsValid() ? t->CStr() : nullptr; };
    // Each output is optional: a null pointer skips that value. The login state is read once
    // above, so the values agree on whether the account is logged in.
    if (loggedIn) *loggedIn = in ? 1 : 0;
    if (email) *email = text(account->email);
    if (userId) *userId = text(account->userId);
    if (idToken) *idToken = text(account->idToken);
    if (expiresIn) *expiresIn = text(account->expiresIn);
    if (refreshToken) *refreshToken = text(account->refreshToken);
    if (credits) *credits = in ? account->credits : 0;
    if (usedCredits) *usedCredits = in ? account->usedCredits : 0;
    if (busy) *busy = in ? account->busy : 0;
    if (loginFailed) *loginFailed = in ? account->loginFailed : 0;
    if (subscribed) *subscribed = in ? account->subscribed : 0;
}
