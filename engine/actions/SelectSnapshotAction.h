#pragma once
#include <cstdint>
#include <unordered_map>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/actions/ClickCaptureHold.h"
#include "engine/core/FourCC.h"
#include "engine/scene/Snapshot.h"
#include "engine/variables/ValueField.h"

namespace PL {

class AnimationComponent;
class Scene;

// Shows one of the current scene's snapshots, at once or through a moving or
// fading transition on the running context's clock.
class SelectSnapshotAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("SLSP");
    static constexpr size_t kRecordSize = 40;
    enum Method : int32_t { kMove = 0, kFade = 1 };
    static Object* Factory(int32_t pool);

    void Init() override;
    void Shutdown() override;
    void Start() override;
    void Update() override;
    bool WaitsForCompletion() const override { return wait != 0; }
    bool IsDone() const override { return !target.IsValid(); }
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    // Offers the current scene's snapshots as the snapshot options.
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;
    bool SetFields(const FieldValue* values) override;

    bool HoldsCapture() const { return m_capture.IsHeld(); }
    size_t GetAnimationCount() const { return m_animations.size(); }

    uint64_t snapshotId;
    int32_t curve;
    ValueField duration;
    int32_t method;
    uint8_t wait;
    Handle<Snapshot> target; // the running transition's snapshot

protected:
    void WriteFields(FieldValue* values) override;

private:
    struct Added {
        uint64_t uniqueId;
        int64_t objectId; // registry id, for the tear-down
        Handle<AnimationComponent> component;
    };
    using ObjectMap = std::unordered_map<uint64_t, Handle<GameObject>>;
    // One walk over the scene per step, so a transition stays linear.
    void MapChangedObjects(const Handle<Scene>& scene, ObjectMap& out) const;
    void AddAnimation(const Handle<GameObject>& object, int32_t property, double from, double to,
                      const ValueField& length);
    void Finish(const Handle<Scene>& scene);
    // Removes the added components whose objects still hold them.
    void RemoveAnimations(const ObjectMap* objects);
    double ClockTime() const;

    std::vector<Added> m_animations;
    std::vector<ObjectState> m_changed;
    float m_startTime = 0.0f;
    bool m_midpointPassed = false;
    bool m_finishing = false;
    ClickCaptureHold m_capture;
};

} // namespace PL
