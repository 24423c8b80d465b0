#include "engine/text/SetTextDatabaseAction.h"

#include "engine/core/AppRoot.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/text/TextComponent.h"

namespace PL {

namespace {

const FieldDescriptor kPaginateFields[] = {
    {FourCC("WAIT"), nullptr, FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("PTTB"), "Target text box", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("PTST"), "Set text", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("PTKY"), "Text key", FieldKind::AUTOCOMPLETE_STRING, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("PTTX"), "Text", FieldKind::STRING, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("PTCC"), "Click to continue object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f,
     0.0f, 0.0f},
    {FourCC("PTMC"), "Block Clicks", FieldKind::BOOLEAN, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
};
const ClassDescriptor kPaginateDescriptor = {PaginateTextAction::kTypeCode, "Paginate Text",
                                             "Manages multiple pages of text in a text box.",
                                             static_cast<int64_t>(sizeof(kPaginateFields) / sizeof(kPaginateFields[0])),
                                             kPaginateFields};
const ActionClassInfo kPaginateInfo = {2, &kPaginateDescriptor};

Handle<InputManager> InputOf(int32_t pool) {
    if (!HasAppRoot(pool)) return {};
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->inputManager : Handle<InputManager>();
}

int32_t FrameOf(int32_t pool) {
    if (!HasAppRoot(pool)) return 0;
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() && root->timeManager.IsValid() ? static_cast<int32_t>(root->timeManager->GetFrameCount())
                                                         : 0;
}

} // namespace

Object* PaginateTextAction::Factory(int32_t pool) { return CreateByIdiom<PaginateTextAction>(pool); }

const ActionClassInfo* PaginateTextAction::GetActionClassInfo() const { return &kPaginateInfo; }

void PaginateTextAction::Init() {
    const int32_t pool = GetPool();
    textKey.clear();
    textBox = GameObjectReference::Create(GameObjectReference::kNone, pool);
    waitFlag = 1;
    doneFlag = 0;
    clickToContinue = GameObjectReference::Create(GameObjectReference::kNone, pool);
    blockClicks = 0;
    startFrame = 0;
    setText = 0;
    m_captureKey = 0;
    m_captured = false;
    Action::Init();
}

void PaginateTextAction::Shutdown() {
    ReleaseCapture();
    Action::Shutdown();
}

void PaginateTextAction::Setup(const Handle<GameObject>& textBoxObject, const Handle<GameObject>& clickObject,
                               bool wait, bool block) {
    if (!textBox.IsValid()) textBox = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    if (!clickToContinue.IsValid())
        clickToContinue = GameObjectReference::Create(GameObjectReference::kNone, GetPool());
    textBox->SetValue(textBoxObject.IsValid() ? textBoxObject->GetUniqueId() : GameObjectReference::kNone);
    clickToContinue->SetValue(clickObject.IsValid() ? clickObject->GetUniqueId() : GameObjectReference::kNone);
    waitFlag = wait ? 1 : 0;
    blockClicks = block ? 1 : 0;
}

// The capture is keyed by the resolved box's unique id, so "this object"
// and the like capture the box itself; one entry at most is held.
void PaginateTextAction::ReleaseCapture() {
    if (!m_captured) return;
    m_captured = false;
    Handle<InputManager> input = InputOf(GetPool());
    if (input.IsValid()) input->RemoveClickCapture(m_captureKey);
}

void PaginateTextAction::ShowClickToContinue(bool show) const {
    Handle<GameObject> object = ResolveObject(clickToContinue);
    if (object.IsValid()) object->enabled = show ? 1 : 0;
}

void PaginateTextAction::Start() {
    Handle<GameObject> box = ResolveObject(textBox);
    if (setText && box.IsValid()) {
        Handle<TextComponent> text = box->GetComponent<TextComponent>();
        if (text.IsValid()) text->SetTextKey(textKey);
    }
    doneFlag = 0;
    ShowClickToContinue(false);
    startFrame = FrameOf(GetPool());
    if (blockClicks && box.IsValid() && !m_captured) {
        Handle<InputManager> input = InputOf(GetPool());
        if (input.IsValid()) {
            m_captureKey = box->GetUniqueId();
            input->AddClickCapture(m_captureKey);
            m_captured = true;
        }
    }
}

void PaginateTextAction::Update() {
    doneFlag = 1;
    Handle<GameObject> box = ResolveObject(textBox);
    if (!box.IsValid()) {
        ReleaseCapture();
        return;
    }
    Handle<TextComponent> text = box->GetComponent<TextComponent>();
    if (!text.IsValid()) {
        ShowClickToContinue(false);
        ReleaseCapture();
        return;
    }
    doneFlag = 0;
    bool show = false;
    Handle<InputManager> input = InputOf(GetPool());
    // The click that started the sequence does not count.
    if (input.IsValid() && startFrame < FrameOf(GetPool())) {
        const bool advance = input->WasClickedFor(box->GetUniqueId()) || input->WasKeyReleased(kSpaceKey) ||
                             input->WasKeyReleased(kReturnKey);
        if (advance) {
            if (text->IsFullyRevealed()) {
                doneFlag = 1;
                ReleaseCapture();
            } else if (text->IsPageRevealed()) {
                text->SetPage(text->currentPage + 1);
            } else {
                text->RevealPage();
                show = true;
            }
        }
    }
    if (text->IsPageRevealed() && !doneFlag) {
        if (text->IsAtClearCode()) {
            text->SetPage(text->currentPage + 1);
            show = false;
        } else {
            show = true;
        }
    }
    ShowClickToContinue(show);
}

} // namespace PL
