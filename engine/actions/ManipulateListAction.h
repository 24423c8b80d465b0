#pragma once
#include <cstdint>

#include "engine/actions/Action.h"
#include "engine/actions/ListReference.h"
#include "engine/core/FourCC.h"
#include "engine/variables/ValueField.h"

namespace PL {

class ListDatabase;

// Changes a list during play: rows, entries, sorting, shuffling, counting,
// copying.
class ManipulateListAction : public Action {
public:
    static constexpr uint32_t kTypeCode = FourCC("ATML");
    static constexpr int32_t kOperationCount = 13;
    // Author-given columns at or past this do nothing: a row grows to the
    // column it is written at.
    static constexpr int32_t kMaxColumn = 65536;
    enum Operation : int32_t {
        kAddRow = 0,
        kRemoveRow,
        kSortRows,
        kSortColumns,
        kShuffleRows,
        kShuffleColumns,
        kRemoveElement,
        kSetVariableToElement,
        kSetElement,
        kSetVariableToRowCount,
        kSetVariableToColumnCount,
        kDuplicateList,
        kCopyRowToList,
    };
    static Object* Factory(int32_t pool);

    void Init() override;
    void Start() override;
    void Write(const Handle<Archive>& archive, int32_t parentChunk, bool exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;
    const ActionClassInfo* GetActionClassInfo() const override;
    Handle<StringObject> Describe() override;
    bool SetFields(const FieldValue* values) override;

    // Whether a list entry may refer to the field's variable: constants and
    // variables without an owner always, an object's variable only in a list
    // of that same object.
    static bool CanStoreReference(const ValueField& field, const ListReference& target);

    ListReference list;
    int32_t operation;
    int32_t placement; // 0 top, 1 bottom, 2 row index
    ValueField row;
    ValueField column;
    int32_t sortDirection;
    ValueField value;
    uint8_t copyValueOnly;
    ListReference copyTo;
    int32_t copyPlacement;
    ValueField insertBefore;

protected:
    void WriteFields(FieldValue* values) override;

private:
    // The entry an operation stores: the field itself when the target list may
    // refer to its variable, else its value now.
    ValueField MakeEntry(const ValueField& field, const ListReference& target) const;
    void CopyRow(const Handle<ListDatabase>& source, int32_t row) const;
};

} // namespace PL
