#pragma once
#include <cstdint>

#include "engine/actions/ActionSequence.h"
#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// The "Button" component: three scene objects show its idle, hover and down
// looks, exactly one enabled at a time; its action runs when a press is
// released over it. The button processor calls the state operations.
class ButtonComponent : public ComponentOf<ButtonComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("BUTT");

    static ButtonComponent* Factory(int32_t pool);
    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // Inside the world bounds of any of the state objects found in the
    // current scene; the button's own object plays no part.
    bool ContainsPoint(Vec2 worldPoint) const;
    void ShowIdle() const;
    void ShowDown() const;
    // Runs the action for the owner when the down object is shown (the
    // button was pressed), then shows the hover object.
    void ShowHover(const Handle<GameObject>& owner) const;

    Handle<GameObjectReference> idleObject;
    Handle<GameObjectReference> hoverObject;
    Handle<GameObjectReference> downObject;
    Handle<ActionSequence> action;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    void Show(int which) const;
    Handle<GameObjectReference> StateReference(int which) const;
    // The state object in the current scene. The object last found is
    // remembered by object id (holding nothing) and taken again while it
    // still carries the id and stands in the scene, so a frame does not
    // search the scene three times per button.
    Handle<GameObject> ResolveState(int which) const;

    mutable int64_t m_found[3] = {kEmptyId, kEmptyId, kEmptyId};
};

} // namespace PL
