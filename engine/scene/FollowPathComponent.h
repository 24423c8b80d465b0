#pragma once
#include <cstdint>

#include "engine/variables/ValueField.h"
#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Geometry.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// "Follow Path": moves its object along another object's path. Progress 1
// is one pass from the first to the last point; negative means not running.
class FollowPathComponent : public ComponentOf<FollowPathComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("FOPA");
    enum LoopType : int32_t { kOnce = 0, kLoop = 1, kPingPong = 2 };

    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    // In a play root every run starts from the beginning.
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    void Start();
    void Pause() { paused = 1; }
    void Rewind();
    void Stop();
    void Advance(double deltaSeconds);
    bool IsRunning() const { return progress >= 0.0f; }
    bool IsFinished() const;
    // A speed that is no number (NaN, infinite) would move the object to no
    // position: such a run stops without moving.
    bool HasUsableSpeed() const;
    void SetTargetPath(const Handle<GameObjectReference>& reference);
    // The path parameter for the progress, in [0, 1].
    float GetPathParameter() const;
    // (0, 0) without a resolvable target that has a path.
    Vec2 GetPathPosition() const;
    // The target's object in the current scene; empty when it is gone.
    Handle<GameObject> ResolveTarget() const;

    int32_t loopType;
    ValueField speed;
    float progress;
    uint8_t rewindWhenDisabled;
    uint8_t paused;
    Handle<GameObjectReference> targetPath;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    mutable int64_t m_found = kEmptyId; // the target object last resolved
};

} // namespace PL
