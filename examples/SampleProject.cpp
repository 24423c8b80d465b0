/*
 * Builds a small one-button project on disk by driving the editor's own commands on the editor
 * root. The folder and picture come first, since the scene's image is loaded from that copy; then
 * the scene gets its variable and button, and the scene and project files are written last. The
 * first step that fails ends the run with false, and whatever was already written stays in the
 * folder.
 */
#include "SampleProject.h"

#include <fstream>

#include "editor/core/Commands.h"
#include "editor/core/PlayCommands.h"
#include "editor/core/StageCommands.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Log.h"
#include "engine/entry/EngineEntry.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/ImageAsset.h"
#include "engine/scene/SceneAsset.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/VariableDatabase.h"
#include "platform/os/PlatformLayer.h"

namespace PL {

namespace {
// An empty source counts as a failure too, because inserting no characters sets the stream's
// failbit. The explicit flush brings late write errors into the result, where the destructor would
// drop them.
bool CopyFile(const std::string& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    std::ofstream out(to, std::ios::binary);
    if (!in || !out) return false;
    out << in.rdbuf();
    return bool(out.flush());
}
} // namespace

bool MakeSampleProject(const std::string& folder, const std::string& picturePath) {
    std::string error;
    if (!MakeFolders(folder, &error)) {
        PL_LOG("Cannot make the sample folder %s: %s", folder.c_str(), error.c_str());
        return false;
    }
    if (!CopyFile(picturePath, folder + "/button.png")) {
        PL_LOG("Cannot copy %s into %s", picturePath.c_str(), folder.c_str());
        return false;
    }
    Handle<AppRoot> root = GetEditorAppRoot(true);
    // Set before the scene and picture are asked for by bare file name.
    root->assetDatabase->SetBaseFolder((folder + "/").c_str());
    if (!Load_scene("Main.pls")) return false;
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    // The id is kept because the action below targets the variable by id, not by name.
    const uint64_t clicks = scene->variables->SetValue("Clicks", 0.0);
    Handle<ImageAsset> image = root->assetDatabase->FindOrCreate<ImageAsset>("button.png", true);
    if (!image.IsValid() || !image->IsLoaded()) {
        PL_LOG("The sample's picture cannot be read");
        return false;
    }

    Handle<GameObject> button = NewObject<GameObject>(root->GetPool());
    button->SetName("Button");
    button->SetWorldPosition({0.0f, 0.0f});
    button->layer = 1;
    scene->AddObject(button);
    button->AddComponent<RenderImageComponent>()->SetImage(image);
    Handle<ClickableComponent> clickable = button->AddComponent<ClickableComponent>();
    clickable->type = ClickableComponent::kClick;
    Handle<SetVariableAction> set(clickable->actions->AddAction(SetVariableAction::kTypeCode));
    set->target.Set(clicks, 0, 0, 0.0);
    // Expressions see variables in lower case without white space, so "Clicks" is written clicks.
    // From the stored 0, the first click gives 1, the second 2.
    set->expression->Set("clicks + 1");
    Engine_tick(); // the image gives the button its bounds
    // The bounds component the editor's own commands give every object: the
    // selected button shows its outline and grips on the stage.
    Scene_add_missing_bounds();

    // Saved only after the bounds are added, so that they are part of the stored scene.
    if (!Scene_save((folder + "/Main.pls").c_str(), 0)) {
        PL_LOG("Cannot write the sample's scene");
        return false;
    }
    root->project->SetFirstScene("Main.pls");
    root->project->SetTitle("Sample");
    if (!Project_save((folder + "/Sample.plp").c_str())) {
        PL_LOG("Cannot write the sample's project file");
        return false;
    }
    return true;
}

} // namespace PL
