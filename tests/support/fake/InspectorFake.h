#pragma once
// The recording stand-in's world for the inspector and the field widgets:
// objects with their records, flags and components, the variables and lists
// a field may use, and the selection. Calls go to fake::Recorded().calls.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor/core/InspectorCommands.h"
#include "engine/core/Fields.h"
#include "engine/scene/GameObject.h"

namespace fake {

struct FakeComponent {
    const PL::ClassDescriptor* descriptor = nullptr; // null: no section
    PL::FieldValue* values = nullptr;                // owned (CreateFieldValues)
    // What the last Component_set_fields applied: the changed flags it saw.
    std::vector<int32_t> appliedChanged;
};

struct FakeObject {
    std::string name;
    PL::GameObjectInfo info{};
    uint64_t flags = 0;
    std::vector<FakeComponent> components;
};

struct FakeVariable {
    std::string name;
    uint64_t id;
    uint64_t owner;
    int32_t scope;
};

// One display-order row of a scope's lists; id 0 is a folder row.
struct FakeList {
    std::string name;
    uint64_t id;
    int32_t scope;
    uint64_t owner;
};

struct InspectorWorld {
    std::map<uint64_t, FakeObject> objects;
    std::vector<uint64_t> selection;
    std::vector<FakeVariable> variables; // every scope; object ones carry their owner
    std::vector<FakeList> lists;
    bool clipboard = false;
    int variableQueries = 0, variableFrees = 0;
};

InspectorWorld& World();
// Frees the components' arrays and empties the world.
void ResetWorld();
// An object with the name, at (0, 0), scale 1, with components of these
// classes (their arrays made from the descriptors).
FakeObject& AddObject(uint64_t id, const char* name, const std::vector<const PL::ClassDescriptor*>& classes);

} // namespace fake

namespace fake {
// The stage tool and the frame animation and path the inspector's editors show.
struct InspectorExtras {
    int32_t tool = 0;
    FrameAnimationInfo clips{0, 0, 0, -1, 0, -1, -1};
    std::vector<std::string> clipNames;
};
InspectorExtras& Extras();
} // namespace fake
