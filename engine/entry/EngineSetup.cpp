/*
 * Connects the engine's layers while static objects are being initialised. InstallEngine puts the
 * object types, the application root set-up and the scene processors in place, then
 * InstallEngineHooks gives lower layers the functions through which they call into higher ones.
 * The render system gets its engine state the same way, as a set of getters to call later. The
 * small helpers answer at the moment they are asked, so nothing here holds on to a root or a
 * project.
 */
#include "engine/entry/EngineSetup.h"

#include "engine/core/AppRoot.h"
#include "engine/entry/EngineEntry.h"
#include "engine/entry/ObjectTypeTable.h"
#include "engine/media/ImageAsset.h"
#include "engine/media/RenderSystem.h"
#include "engine/scene/PackageBuilder.h"
#include "engine/scene/Project.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/VariableScopes.h"
#include "engine/text/ListTextImport.h"
#include "engine/text/TextComponent.h"

namespace PL {

namespace {

// The export limit of the root's package builder while it exports.
int32_t ExportTextureLimit(int32_t pool) {
    // GetAppRoot is asked only after HasAppRoot has said yes. A pool without a root gives 0, and
    // so does a root without a package builder.
    Handle<AppRoot> root = HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>();
    if (!root.IsValid() || !root->packageBuilder.IsValid()) return 0;
    return root->packageBuilder->GetImageSizeLimit();
}

bool ProjectAntiAliasing() {
    ProjectInfo info;
    Engine_getProjectInfo(&info);
    return info.antiAliasing != 0;
}

} // namespace

void InstallEngineHooks() {
    SceneManager::InstallReferenceResolver();
    Project::InstallScreenSettingsSource();
    Project::InstallImportSettingsLookup();
    InstallVariableScopes();
    TextComponent::InstallTintHooks();
    // A package holds the voice-overs its texts name.
    PackageBuilder::SetTextUsesHook([](const std::string& text, int32_t pool) {
        std::vector<Handle<Asset>> sounds;
        CollectVoiceOverSounds(text, sounds, pool);
    });
    InstallListTextLinks();
    ImageAsset::SetExportTextureLimit(&ExportTextureLimit);
    // The getters are collected first and handed over in one call, so the render system does not
    // see a half-filled state.
    RenderEngineState state;
    state.getWindowSize = &Engine_getWindowSize;
    state.getViewport = &Engine_getViewport;
    state.getResolution = &Engine_getResolution;
    state.getScreenBounds = &Engine_getScreenBounds;
    state.getAntiAliasing = &ProjectAntiAliasing;
    state.getTime = &Engine_getTime;
    state.resetRenderContext = &Engine_resetRenderContext;
    RenderSystem_Linux::SetEngineState(state);
}

void InstallEngine() {
    InstallObjectTypeTable();
    InstallAppRootSetup();
    InstallProcessorTable();
    InstallEngineHooks();
}

namespace {
// Before any root exists.
[[maybe_unused]] const bool g_engineInstalled = (InstallEngine(), true);
} // namespace

} // namespace PL
