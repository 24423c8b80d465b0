#pragma once
#include <cstdint>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

// Shuffles, sorts, fills or randomizes a set of variables or the positions of
// a set of objects, all at once in Start.
class ManipulateVariablesAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATMV");
    // The capacity of both array fields; reading keeps at most this many.
    static constexpr size_t kMaxEntries = 256;
    enum Method : int32_t { kShuffle = 0, kSort, kFill, kRandomize };
    enum Axis : int32_t { kAxisX = 0, kAxisY, kAxisBoth };
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;
    bool SetFields(const FieldValue* values) override;

    std::vector<ValueField> variables;
    std::vector<Handle<GameObjectReference>> objects;
    int32_t method;
    int32_t operation; // 0 variables, 1 object positions
    int32_t axis;
    ValueField startValue;
    ValueField increment;
    ValueField randomMin;
    ValueField randomMax;

protected:
    void WriteFields(FieldValue* values) override;

private:
    void ApplyToVariables();
    void ApplyToPositions();
};

} // namespace PL
