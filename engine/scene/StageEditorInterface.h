#pragma once
#include <cstdint>

#include "engine/core/Handle.h"
#include "engine/scene/InputManager.h"

namespace PL {

class AppRoot;
class FontAsset;

// What the engine reads from the editor of its root: the stage overlays
// (ruler, bounds editor, path handles), the frame and the pause gate. The editor lives above the engine and implements it.
class StageEditorInterface : public InputManager::InputEventReceiver {
public:
    // 0 selection, 1 region, 2 text box, 3 zoom, 4 mask.
    virtual int32_t GetTool() const = 0;
    // The editor's own stage font; empty when its file is missing.
    virtual Handle<FontAsset> GetInternalFont() = 0;
    // The editor's work of one engine frame.
    virtual void Update() = 0;
    // Play mode's pause: the flag, and one pending single-frame step taken.
    virtual bool IsPaused() const = 0;
    virtual bool ConsumeStepFrame() = 0;
};

// The root's editor when it has one.
StageEditorInterface* GetStageEditor(const AppRoot& root);
// The root's stage tool: its editor's, else the selection manager's stand-in
// (0 when the root has neither).
int32_t GetStageTool(const AppRoot& root);

} // namespace PL
