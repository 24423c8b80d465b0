#pragma once
#include <cstdint>
#include <string>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

class GameObjectReference;

// Prepares one save-slot entry of a save menu: enables one object when the
// slot holds a game and another when it is empty, and shows the slot's save
// time in a text box; instant.
class SetupSaveGameUIAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("SVUI");
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;

    // "month/day/year hour:minute:second" in local time, unpadded; "" when
    // the time cannot be converted.
    static std::string FormatSaveTime(int64_t secondsSince1970);

    ValueField slot;
    Handle<GameObjectReference> filledObject;
    Handle<GameObjectReference> emptyObject;
    Handle<GameObjectReference> timeStampBox;

protected:
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;
};

} // namespace PL
