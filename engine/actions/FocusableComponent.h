#pragma once
#include <cstdint>

#include "engine/actions/ActionSequence.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"

namespace PL {

// "Focusable": takes part in keyboard focus navigation. Neighbours are
// unique ids (0 none), so they survive saving and point at nothing once
// their object is gone.
class FocusableComponent : public ComponentOf<FocusableComponent> {
public:
    static constexpr uint32_t kTypeCode = FourCC("FOCS");
    enum Neighbour : int32_t { kNext = 0, kPrevious, kUp, kDown, kLeft, kRight, kNeighbourCount };

    static const ClassDescriptor* GetClassDescriptor();

    void Init() override;
    // Only an array of this class; an entry naming anything but a live game
    // object clears that neighbour.
    bool SetFields(const FieldValue* values) override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    Handle<ActionSequence> focusAcquired;
    Handle<ActionSequence> focusLost;
    // In the order of the Neighbour enum.
    uint64_t neighbours[kNeighbourCount];

protected:
    void WriteFields(FieldValue* values) override;
};

} // namespace PL
