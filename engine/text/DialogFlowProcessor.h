#pragma once
#include <cstdint>
#include <map>

#include "engine/actions/ActionSequence.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class DialogFlowComponent;
class GameObject;
class Scene;

// Plays the running dialog flows: enters blocks, applies their assignments,
// runs their action lists from the dialog's action library, pages their
// texts in the target text box, and shows their choices.
class DialogFlowProcessor : public ComponentProcessor {
public:
    void Process() override;
    int32_t GetPhase() const override { return 1; }
    int32_t GetComponentType() const override { return static_cast<int32_t>(FourCC("DGFL")); }
    const char* GetName() const override { return "DialogFlowProcessor"; }
    int32_t GetPriority() const override { return 100; }

    // The paginate sequence of the text box object, made when missing.
    Handle<ActionSequence> GetTextBoxSequence(const Handle<GameObject>& textBoxObject);
    // Shows the current block's choices; true when the dialog now waits for
    // a choice (or has choices but no slots to show them in).
    bool ShowChoices(const Handle<Scene>& scene, DialogFlowComponent& dialog);
    // Empties the text boxes that show the dialog's choices (text and text
    // key; the boxes stay where they are).
    void HideChoices(DialogFlowComponent& dialog);
    size_t GetSequenceCount() const { return m_sequences.size(); }

private:
    std::map<uint64_t, Handle<ActionSequence>> m_sequences;
};

} // namespace PL
