#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/core/FourCC.h"

namespace PL {

// Runs one of two child sequences by whether the bounds of a first object
// overlap those of a second object, or of any other object with a tag.
class CheckObjectIntersectionAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATCO");
    static constexpr size_t kOldRecordSize = 17;
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    bool WaitsForCompletion() const override { return true; }
    bool IsDone() const override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;
    bool SetFields(const FieldValue* values) override;

    // Both exist and are enabled in the hierarchy, and their world bounds
    // polygons overlap.
    static bool Overlap(const Handle<GameObject>& a, const Handle<GameObject>& b);
    // Tag mode holds exactly while the tag string exists; an empty one
    // compares the second object.
    void SetTag(const char* text);
    void ClearTag();

    Handle<ActionSequence> overlapping;
    Handle<ActionSequence> notOverlapping;
    Handle<GameObjectReference> first;
    Handle<GameObjectReference> second;
    Handle<StringObject> tag;
    Handle<StringObject> normalizedTag;
    uint8_t waitFlag;

protected:
    Handle<ActionSequence>* ChildList(int32_t n) override {
        return n == 0 ? &overlapping : n == 1 ? &notOverlapping : nullptr;
    }
    void WriteFields(FieldValue* values) override;
    void ReadField(int32_t index, const FieldValue& value) override;

private:
    bool OverlapsTagged(const Handle<GameObject>& a) const;
};

} // namespace PL
