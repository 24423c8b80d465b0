// Asset commands.
#include "editor/core/AssetCommands.h"

#include "editor/core/CommandFrame.h"
#include "engine/media/AssetDatabase.h"

using namespace PL;

float Assets_get_progress() {
    Handle<AssetDatabase> assets = TakeService(CurrentRoot(), &AppRoot::assetDatabase);
    return assets.IsValid() ? assets->GetProgress() : 1.0f;
}
