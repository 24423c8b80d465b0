// The classes stored in files by type code, in registration order: the
// image import settings, the 46 actions (with their menu names), the 25
// components. A class gets its factory here when it is built; until then
// CreateObject gives null for its code.
#include "engine/entry/ObjectTypeTable.h"

#include "engine/actions/AnimateAction.h"
#include "engine/actions/ChangeSceneAction.h"
#include "engine/actions/CheckObjectIntersectionAction.h"
#include "engine/actions/CheckVariableAction.h"
#include "engine/actions/ManipulateListAction.h"
#include "engine/actions/ManipulateVariablesAction.h"
#include "engine/actions/FadeScreenAction.h"
#include "engine/actions/PlaySoundAction.h"
#include "engine/actions/QuitAction.h"
#include "engine/actions/SetEnabledAction.h"
#include "engine/actions/RepeatAction.h"
#include "engine/actions/SelectSnapshotAction.h"
#include "engine/actions/SendTriggerAction.h"
#include "engine/actions/SetLayerAction.h"
#include "engine/actions/SetCurrentObjectAction.h"
#include "engine/actions/SetVariableAction.h"
#include "engine/actions/WaitForClickAction.h"
#include "engine/actions/WaitAction.h"
#include "engine/text/SaveGameAction.h"
#include "engine/core/ClassFactory.h"
#include "engine/scene/OutlineComponent.h"
#include "engine/scene/PathComponent.h"
#include "engine/scene/SnippetComponent.h"
#include "engine/media/ImageAssetImportSettings.h"
#include "engine/actions/ActionLibraryComponent.h"
#include "engine/actions/ButtonComponent.h"
#include "engine/actions/ClickableComponent.h"
#include "engine/actions/DraggableComponent.h"
#include "engine/actions/EventComponent.h"
#include "engine/scene/AnimationComponent.h"
#include "engine/scene/FlipbookComponent.h"
#include "engine/actions/FocusableComponent.h"
#include "engine/scene/FollowPathComponent.h"
#include "engine/scene/FrameAnimationComponent.h"
#include "engine/scene/HitRegionComponent.h"
#include "engine/scene/NotesComponent.h"
#include "engine/scene/RenderBoundsComponent.h"
#include "engine/scene/RenderEffectComponent.h"
#include "engine/scene/RenderImageComponent.h"
#include "engine/scene/CameraComponent.h"
#include "engine/scene/ScreenShakeComponent.h"
#include "engine/scene/SoundComponent.h"
#include "engine/scene/TagComponent.h"
#include "engine/scene/TimeScaleComponent.h"
#include "engine/text/DialogFlowComponent.h"
#include "engine/text/SetTextAction.h"
#include "engine/text/SetTextDatabaseAction.h"
#include "engine/text/SetupSaveGameUIAction.h"
#include "engine/text/TextComponent.h"

namespace PL {

namespace {

// Each row ties the four-character code found in files to the factory for that class and, for
// actions, to the name its menu shows; the other rows carry a null name. Stored objects are found
// by the code, so changing one would leave existing objects of that class without a row. Codes do
// not follow from class names (KILO makes a DestroyObjectAction), and some differ by a single
// letter (NTSA is the notes action, NTSC the notes component), so a new code has to be checked
// against the whole list.
const ObjectTypeRow kObjectTypes[] = {
    {FourCC("IAIS"), &ImageAssetImportSettings::Factory, nullptr},
    {FourCC("ATCO"), &CheckObjectIntersectionAction::Factory, "Check If Objects Overlap"}, // CheckObjectIntersectionAction
    {FourCC("ATML"), &ManipulateListAction::Factory, "Manipulate List"}, // ManipulateListAction
    {FourCC("ATRP"), &RepeatAction::Factory, "Repeat"}, // RepeatAction
    {FourCC("ATMV"), &ManipulateVariablesAction::Factory, "Manipulate Values"}, // ManipulateVariablesAction
    {FourCC("ATSM"), &StopSoundAction::Factory, "Stop Sound / Music"}, // StopSoundAction
    {FourCC("ATWT"), &WaitAction::Factory, "Wait"}, // WaitAction
    {FourCC("DIAL"), &DialogAction::Factory, "Control Dialog"}, // DialogAction
    {FourCC("ATCK"), &CheckKeyAction::Factory, "Check For Key"}, // CheckKeyAction
    {FourCC("STEN"), &SetEnabledAction::Factory, "Enable / Disable"}, // SetEnabledAction
    {FourCC("NTSA"), &NotesAction::Factory, "Notes"}, // NotesAction
    {FourCC("ATPG"), &PaginateTextAction::Factory, "Paginate Text"}, // PaginateTextAction
    {FourCC("ATWV"), &WaitForVariableAction::Factory, "Wait for Variable"}, // WaitForVariableAction
    {FourCC("ATCV"), &CheckVariableAction::Factory, "Check Variable"}, // CheckVariableAction
    {FourCC("ANAC"), &AnimateAction::Factory, "Animate"}, // AnimateAction
    {FourCC("SVUI"), &SetupSaveGameUIAction::Factory, "Setup Save UI"}, // SetupSaveGameUIAction
    {FourCC("CSSA"), &ScreenShakeAction::Factory, "Shake Screen"}, // ScreenShakeAction
    {FourCC("ATSS"), &SpawnSnippetAction::Factory, "Spawn Snippet"}, // SpawnSnippetAction
    {FourCC("FDSC"), &FadeScreenAction::Factory, "Fade Screen"}, // FadeScreenAction
    {FourCC("CLOK"), &SetClockAction::Factory, "Set Clock"}, // SetClockAction
    {FourCC("ATSL"), &SetLayerAction::Factory, "Set Layer"}, // SetLayerAction
    {FourCC("SACH"), &SyncAchievementsAction::Factory, "Sync Achievements"}, // SyncAchievementsAction
    {FourCC("STCO"), &SetCurrentObjectAction::Factory, "Set Current Object"}, // SetCurrentObjectAction
    {FourCC("ATCM"), &CameraAction::Factory, "Move Camera"}, // CameraAction
    {FourCC("ATOT"), &SetObjectTransformAction::Factory, "Set Position, Rotation, Scale"}, // SetObjectTransformAction
    {FourCC("ATSA"), &ShowAdAction::Factory, "Show Ad"}, // ShowAdAction
    {FourCC("ATOU"), &OpenURLAction::Factory, "Open URL"}, // OpenURLAction
    {FourCC("SAVE"), &SaveGameAction::Factory, "Save Game"}, // SaveGameAction
    {FourCC("ATRI"), &ReplaceImageAction::Factory, "Replace Image"}, // ReplaceImageAction
    {FourCC("ATBC"), &BlockClicksAction::Factory, "Block Clicks"}, // BlockClicksAction
    {FourCC("ATSV"), &SetVariableAction::Factory, "Set Variable"}, // SetVariableAction
    {FourCC("ATSP"), &SetParentAction::Factory, "Set Parent"}, // SetParentAction
    {FourCC("ATAW"), &AdjustWindowAction::Factory, "Adjust Window"}, // AdjustWindowAction
    {FourCC("QUIT"), &QuitAction::Factory, "Quit"}, // QuitAction
    {FourCC("SDTG"), &SendTriggerAction::Factory, "Send Trigger"}, // SendTriggerAction
    {FourCC("ATHM"), &SetMouseVisibilityAction::Factory, "Set Mouse Visibility"}, // SetMouseVisibilityAction
    {FourCC("ATRL"), &RepeatForEachAction::Factory, "Repeat For Each in List"}, // RepeatForEachAction
    {FourCC("ATPS"), &PlaySoundAction::Factory, "Play Sound"}, // PlaySoundAction
    {FourCC("VOLM"), &SetVolumeAction::Factory, "Set Volume"}, // SetVolumeAction
    {FourCC("ATWC"), &WaitForClickAction::Factory, "Wait for Click"}, // WaitForClickAction
    {FourCC("ATCS"), &ChangeSceneAction::Factory, "Change Scene"}, // ChangeSceneAction
    {FourCC("ATDB"), &SetTextDatabaseAction::Factory, "Set Text Database"}, // SetTextDatabaseAction
    {FourCC("FPAC"), &FollowPathAction::Factory, "Follow Path"}, // FollowPathAction
    {FourCC("SLSP"), &SelectSnapshotAction::Factory, "Select Snapshot"}, // SelectSnapshotAction
    {FourCC("ATST"), &SetTextAction::Factory, "Set Text"}, // SetTextAction
    {FourCC("KILO"), &DestroyObjectAction::Factory, "Destroy Object"}, // DestroyObjectAction
    {FourCC("STAF"), &SetAnimationFrameAction::Factory, "Control Animation"}, // SetAnimationFrameAction
    {FourCC("FLIP"), &CreateByIdiom<FlipbookComponent>, nullptr}, // FlipbookComponent
    {FourCC("DRAG"), &CreateByIdiom<DraggableComponent>, nullptr}, // DraggableComponent
    {FourCC("NTSC"), &CreateByIdiom<NotesComponent>, nullptr}, // NotesComponent
    {FourCC("TEXT"), &TextComponent::Factory, nullptr}, // TextComponent
    {FourCC("FRAN"), &CreateByIdiom<FrameAnimationComponent>, nullptr}, // FrameAnimationComponent
    {FourCC("TIME"), &CreateByIdiom<TimeScaleComponent>, nullptr}, // TimeScaleComponent
    {FourCC("OUTL"), &CreateByIdiom<OutlineComponent>, nullptr}, // OutlineComponent
    {FourCC("PTHC"), &CreateByIdiom<PathComponent>, nullptr}, // PathComponent
    {FourCC("BUTT"), &CreateByIdiom<ButtonComponent>, nullptr}, // ButtonComponent
    {FourCC("RDIM"), &CreateByIdiom<RenderImageComponent>, nullptr}, // RenderImageComponent
    {FourCC("ACTL"), &CreateByIdiom<ActionLibraryComponent>, nullptr}, // ActionLibraryComponent
    {FourCC("SNDC"), &CreateByIdiom<SoundComponent>, nullptr}, // SoundComponent
    {FourCC("CLIK"), &CreateByIdiom<ClickableComponent>, nullptr}, // ClickableComponent
    {FourCC("CNIM"), &CreateByIdiom<CameraComponent>, nullptr}, // CameraComponent
    {FourCC("TAGS"), &CreateByIdiom<TagComponent>, nullptr}, // TagComponent
    {FourCC("FOPA"), &CreateByIdiom<FollowPathComponent>, nullptr}, // FollowPathComponent
    {FourCC("DGFL"), &DialogFlowComponent::Factory, nullptr}, // DialogFlowComponent
    {FourCC("REFT"), &CreateByIdiom<RenderEffectComponent>, nullptr}, // RenderEffectComponent
    {FourCC("RBND"), &CreateByIdiom<RenderBoundsComponent>, nullptr}, // RenderBoundsComponent
    {FourCC("EVNT"), &CreateByIdiom<EventComponent>, nullptr}, // EventComponent
    {FourCC("CSHK"), &CreateByIdiom<ScreenShakeComponent>, nullptr}, // ScreenShakeComponent
    {FourCC("FOCS"), &CreateByIdiom<FocusableComponent>, nullptr}, // FocusableComponent
    {FourCC("HTRG"), &CreateByIdiom<HitRegionComponent>, nullptr}, // HitRegionComponent
    {FourCC("ANIM"), &CreateByIdiom<AnimationComponent>, nullptr}, // AnimationComponent
    {FourCC("SNIP"), &CreateByIdiom<SnippetComponent>, nullptr}, // SnippetComponent
};

} // namespace

// Called from InstallEngine, which itself runs from a static initialiser in another source file.
// Dynamic initialisers of different files run in no fixed order, so the table has to stay
// constant-initialised: a row whose value needed code to run at start-up might still be zero when
// the table is handed over. The result is true on every call, and InstallEngine ignores it.
bool InstallObjectTypeTable() {
    // Passes the table's address and its row count, 72 with the present rows: one for the import
    // settings, 46 actions and 25 components. Dividing the size of the array by that of one row
    // keeps the count right when rows are added or removed. The table has static storage, so the
    // pointer stays good until the program ends.
    SetObjectTypeTable(kObjectTypes, sizeof kObjectTypes / sizeof kObjectTypes[0]);
    // There is no failure to report from here; a repeated call passes the same table again.
    return true;
}

} // namespace PL
