// The processors every scene makes, in the order they are added (equal
// priorities keep it): the shared ones, then the editor's or the player's.
#include "engine/actions/ActionProcessor.h"
#include "engine/actions/ButtonProcessor.h"
#include "engine/actions/ClickProcessor.h"
#include "engine/actions/DragProcessor.h"
#include "engine/actions/EventProcessor.h"
#include "engine/entry/EngineSetup.h"
#include "engine/scene/AnimationProcessor.h"
#include "engine/scene/BoundsEditorProcessor.h"
#include "engine/scene/CameraProcessor.h"
#include "engine/scene/DebugRenderMousePositionProcessor.h"
#include "engine/scene/FadeScreenProcessor.h"
#include "engine/scene/FlipbookProcessor.h"
#include "engine/actions/FocusProcessor.h"
#include "engine/scene/FollowPathProcessor.h"
#include "engine/actions/FrameAnimationProcessor.h"
#include "engine/scene/PathProcessor.h"
#include "engine/scene/RenderBoundsProcessor.h"
#include "engine/scene/RenderEffectProcessor.h"
#include "engine/scene/RenderHitRegionProcessor.h"
#include "engine/scene/RenderImageProcessor.h"
#include "engine/scene/RenderPathProcessor.h"
#include "engine/scene/RulerProcessor.h"
#include "engine/scene/Scene.h"
#include "engine/scene/ScreenShakeProcessor.h"
#include "engine/scene/SnippetProcessor.h"
#include "engine/scene/SoundProcessor.h"
#include "engine/scene/TagProcessor.h"
#include "engine/scene/TimeScaleProcessor.h"
#include "engine/text/DialogFlowProcessor.h"
#include "engine/text/TextProcessor.h"

namespace PL {

namespace {

// Builds the row of processor class T: the address of the scene's creation function for T, and the
// kinds of root whose scenes get it. Being constexpr, it lets the table be filled without running
// code at start-up, which matters because InstallProcessorTable is reached from a static
// initialiser in another file.
template <class T>
constexpr Scene::ProcessorRow Row(Scene::ProcessorRoots roots) {
    return {&Scene::CreateProcessor<T>, roots};
}

constexpr Scene::ProcessorRoots kEvery = Scene::kEveryRoot;
constexpr Scene::ProcessorRoots kEditor = Scene::kEditorRoot;
constexpr Scene::ProcessorRoots kPlayer = Scene::kPlayerRoot;

// A new processor goes into the group for its kind of root, at the place where it should stand
// among processors of equal priority. Moving a line can therefore change behaviour even though the
// set of processors stays the same.
const Scene::ProcessorRow kProcessors[] = {
    Row<RenderImageProcessor>(kEvery),
    Row<TextProcessor>(kEvery),
    Row<FrameAnimationProcessor>(kEvery),
    Row<FlipbookProcessor>(kEvery),
    Row<FadeScreenProcessor>(kEvery),
    Row<SnippetProcessor>(kEvery),
    Row<TagProcessor>(kEvery),
    Row<DebugRenderMousePositionProcessor>(kEvery),
    Row<RenderEffectProcessor>(kEvery),
    Row<BoundsEditorProcessor>(kEditor),
    Row<RenderBoundsProcessor>(kEditor),
    Row<RenderHitRegionProcessor>(kEditor),
    Row<RulerProcessor>(kEditor),
    Row<PathProcessor>(kEditor),
    Row<RenderPathProcessor>(kEditor),
    Row<AnimationProcessor>(kPlayer),
    Row<ClickProcessor>(kPlayer),
    Row<DragProcessor>(kPlayer),
    Row<ActionProcessor>(kPlayer),
    Row<EventProcessor>(kPlayer),
    Row<SoundProcessor>(kPlayer),
    Row<CameraProcessor>(kPlayer),
    Row<ButtonProcessor>(kPlayer),
    Row<ScreenShakeProcessor>(kPlayer),
    Row<DialogFlowProcessor>(kPlayer),
    Row<TimeScaleProcessor>(kPlayer),
    Row<FollowPathProcessor>(kPlayer),
    Row<FocusProcessor>(kPlayer),
};

} // namespace

// Hands over the table's address and row count, at present 28: 9 shared, 6 for the editor and 13
// for the player. The count follows the array, so a new row needs no change here.
void InstallProcessorTable() { Scene::SetProcessorTable(kProcessors, sizeof kProcessors / sizeof kProcessors[0]); }

} // namespace PL
