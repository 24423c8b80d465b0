#pragma once
// What the stored-form tests of the action classes share: making an action
// by type code, writing it to archive bytes and reading them back, comparing
// field arrays, and the bytes of value fields in fixtures.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "engine/actions/Action.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Fields.h"
#include "tests/engine/scene/SceneFileSupport.h"

namespace PL::test {

inline Handle<Action> MakeAction(uint32_t code, int32_t pool) {
    return Handle<Action>(dynamic_cast<Action*>(CreateObject(code, pool)));
}

template <class T>
Handle<T> As(const Handle<Action>& action) {
    return Handle<T>(action);
}

inline std::vector<uint8_t> Written(const Handle<Action>& action) {
    Handle<Archive> archive = NewObject<Archive>(action->GetPool());
    action->Write(archive, -1, false);
    return ImageOf(*archive);
}

inline std::string Dump(const std::vector<uint8_t>& image, int32_t pool) {
    Handle<Archive> archive = NewObject<Archive>(pool);
    ReadImage(*archive, image);
    return DumpArchive(*archive);
}

// Reads the first root chunk of the image into a new action of the code.
inline Handle<Action> ReadBack(uint32_t code, const std::vector<uint8_t>& image, int32_t pool) {
    Handle<Archive> archive = NewObject<Archive>(pool);
    EXPECT_TRUE(ReadImage(*archive, image));
    Handle<Action> action = MakeAction(code, pool);
    action->Read(archive, archive->GetChild(-1, 0));
    return action;
}

// Field arrays agree on every value but the child sequences' object ids.
inline void ExpectSameFields(const Handle<Action>& a, const Handle<Action>& b) {
    const ClassDescriptor* descriptor = a->GetDescriptor();
    FieldValue* x = a->GetFields(true);
    FieldValue* y = b->GetFields(true);
    for (int32_t i = 0; i < descriptor->Count(); ++i) {
        const FieldDescriptor& field = descriptor->fields[i];
        SCOPED_TRACE(TagText(field.code));
        if (field.kind == FieldKind::ACTION_OBJECT) continue;
        EXPECT_EQ(x[i].boundVariable, y[i].boundVariable);
        EXPECT_EQ(x[i].boundVariableOwner, y[i].boundVariableOwner);
        EXPECT_EQ(x[i].listOwner, y[i].listOwner);
        EXPECT_EQ(x[i].listScope, y[i].listScope);
        EXPECT_EQ(x[i].constantOnly, y[i].constantOnly);
        ASSERT_EQ(x[i].elementCount, y[i].elementCount);
        if (x[i].capacity > 0) {
            for (int32_t k = 0; k < x[i].elementCount; ++k) {
                EXPECT_EQ(0, std::memcmp(x[i].value.elements[k].value.bytes, y[i].value.elements[k].value.bytes, 16));
                EXPECT_EQ(x[i].value.elements[k].boundVariable, y[i].value.elements[k].boundVariable);
            }
        } else if (x[i].valueIsText || y[i].valueIsText) {
            EXPECT_STREQ(FieldText(x[i]), FieldText(y[i]));
        } else {
            EXPECT_EQ(0, std::memcmp(x[i].value.bytes, y[i].value.bytes, 16));
        }
    }
    FreeFieldValues(x, descriptor);
    FreeFieldValues(y, descriptor);
}

// Fixture bytes of a bound value field (variable, owner) or of a constant.
inline std::vector<uint8_t> Field(uint64_t variable, uint64_t owner) {
    std::vector<uint8_t> out(16);
    std::memcpy(out.data(), &variable, 8);
    std::memcpy(out.data() + 8, &owner, 8);
    return out;
}
inline std::vector<uint8_t> Constant(double value) {
    uint64_t bits;
    std::memcpy(&bits, &value, 8);
    return Field(0, bits);
}
template <class T>
void Put(std::vector<uint8_t>& out, size_t at, const T& value) {
    std::memcpy(out.data() + at, &value, sizeof value);
}

} // namespace PL::test
