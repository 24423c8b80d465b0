/*
 * Keeps an in-memory world of objects, variables, lists and selection, and answers the inspector's
 * global command functions from it. A test fills the world through AddObject and World(), runs the
 * code under test, then checks the world and the lines that the logged commands append to
 * Recorded().calls. Plain getters log nothing, and several commands only log without changing the
 * world. ResetWorld has to run between tests, since the state sits in function-local statics
 * shared by the whole process.
 */
#include "support/fake/InspectorFake.h"

#include <cstdio>

#include "editor/core/StageCommands.h"
#include "support/fake/RecordingCommands.h"

namespace fake {

InspectorWorld& World() {
    static InspectorWorld world;
    return world;
}

// References from AddObject and pointers handed out by the getters dangle after this. Recorded()
// is left as it was.
void ResetWorld() {
    Extras() = InspectorExtras();
    // FakeComponent holds a raw pointer and has no destructor, so the arrays must be freed before
    // the assignment below drops the objects.
    for (auto& [id, object] : World().objects)
        for (FakeComponent& c : object.components)
            if (c.values) PL::FreeFieldValues(c.values, c.descriptor);
    World() = InspectorWorld();
}

// The reference stays good while other objects are added, because map nodes don't move. Calling
// again with the same id renames that object and appends the classes to its existing components.
FakeObject& AddObject(uint64_t id, const char* name, const std::vector<const PL::ClassDescriptor*>& classes) {
    FakeObject& object = World().objects[id];
    object.name = name;
    // Points into the object's own string, so code that changes object.name directly must set this
    // again.
    object.info.name = object.name.c_str();
    object.info.layerPath = "";
    object.info.scaleX = object.info.scaleY = 1.0f;
    for (const PL::ClassDescriptor* d : classes) {
        FakeComponent c;
        c.descriptor = d;
        c.values = d ? PL::CreateFieldValues(d) : nullptr;
        object.components.push_back(c);
    }
    object.info.componentCount = int32_t(object.components.size());
    return object;
}

namespace {
void Log(const std::string& call) { Recorded().calls.push_back(call); }
// Signed, so the "no object" id uint64_t(-1) is logged as "-1".
std::string Num(uint64_t v) { return std::to_string(int64_t(v)); }
std::string Float(float v) {
    char b[32];
    std::snprintf(b, sizeof b, "%g", double(v));
    return b;
}
FakeObject* Find(uint64_t id) {
    auto it = World().objects.find(id);
    return it == World().objects.end() ? nullptr : &it->second;
}
FakeComponent* FindComponent(uint64_t id, int32_t index) {
    FakeObject* o = Find(id);
    if (!o || index < 0 || index >= int32_t(o->components.size())) return nullptr;
    return &o->components[size_t(index)];
}
} // namespace

} // namespace fake

using fake::World;

// Variables of scope 3 are listed just for their owner, those of other scopes for every object.
// The names point into World().variables, so the records are good only until that vector changes.
// With no match the count is 0 and the result null.
VariableRecord* Variable_get_all(uint64_t objectId, int32_t* count) {
    ++World().variableQueries;
    std::vector<VariableRecord> out;
    for (const fake::FakeVariable& v : World().variables)
        if (v.scope != 3 || v.owner == objectId) out.push_back({v.name.c_str(), v.id, v.owner, v.scope});
    *count = int32_t(out.size());
    if (out.empty()) return nullptr;
    VariableRecord* records = new VariableRecord[out.size()];
    for (size_t i = 0; i < out.size(); ++i) records[i] = out[i];
    return records;
}

void Variables_free(VariableRecord* records, int32_t) {
    // Counted even for null, so a test can compare it with variableQueries.
    ++World().variableFrees;
    delete[] records;
}

uint64_t Selection_get_object(int32_t n) {
    return n >= 0 && n < int32_t(World().selection.size()) ? World().selection[size_t(n)] : uint64_t(-1);
}

int32_t List_get_count(int32_t scope, uint64_t owner) {
    int32_t n = 0;
    for (const fake::FakeList& l : World().lists) n += l.scope == scope && (scope != 3 || l.owner == owner);
    return n;
}

// The index counts matching rows only, as index-- is reached after the scope and owner tests pass.
// With rows of scopes 0, 1, 0 and index 1 in scope 0, the first row lowers it to 0, the second is
// skipped and the third is returned. A folder row gives 0, as does an index past the end.
uint64_t List_get_id(int32_t index, int32_t scope, uint64_t owner) {
    for (const fake::FakeList& l : World().lists)
        if (l.scope == scope && (scope != 3 || l.owner == owner) && index-- == 0) return l.id;
    return 0;
}

const char* List_get_name(uint64_t id, int32_t scope, uint64_t owner) {
    for (const fake::FakeList& l : World().lists)
        if (l.id == id && l.scope == scope && (scope != 3 || l.owner == owner)) return l.name.c_str();
    return nullptr;
}

void Object_get_info(uint64_t objectId, PL::GameObjectInfo* info) {
    // An unknown id leaves *info untouched, so the caller should initialise it.
    if (fake::FakeObject* o = fake::Find(objectId)) *info = o->info;
}

void Object_set_info(uint64_t objectId, PL::GameObjectInfo info) {
    // Logged before the lookup, so a call for an unknown object is recorded too.
    fake::Log("Object_set_info(" + fake::Num(objectId) + ", " + (info.name ? info.name : "null") + ", x=" +
              fake::Float(info.x) + ", var0=" + fake::Num(info.variableIds[0]) + ")");
    fake::FakeObject* o = fake::Find(objectId);
    if (!o) return;
    o->name = info.name ? info.name : "";
    // The caller's name may not outlive the call, so the stored record points at the object's own
    // copy.
    info.name = o->name.c_str();
    o->info = info;
}

uint64_t Object_get_flags(uint64_t objectId) {
    fake::FakeObject* o = fake::Find(objectId);
    return o ? o->flags : 0;
}

void Object_set_flags(uint64_t objectId, uint64_t flags) {
    fake::Log("Object_set_flags(" + fake::Num(objectId) + ", " + fake::Num(flags) + ")");
    if (fake::FakeObject* o = fake::Find(objectId)) o->flags = flags;
}

const char* Object_get_name(uint64_t objectId) {
    fake::FakeObject* o = fake::Find(objectId);
    return o ? o->name.c_str() : nullptr;
}

const PL::ClassDescriptor* Component_get_descriptor(uint64_t objectId, int32_t index) {
    fake::FakeComponent* c = fake::FindComponent(objectId, index);
    return c ? c->descriptor : nullptr;
}

PL::FieldValue* Component_get_fields(uint64_t objectId, int32_t index) {
    fake::FakeComponent* c = fake::FindComponent(objectId, index);
    return c ? c->values : nullptr;
}

// Values aren't copied: Component_get_fields hands out the live array, which the caller edits in
// place. What is kept is which fields were flagged; flags on fields 0 and 2 give appliedChanged
// {0, 2}, replacing the previous call's list.
void Component_set_fields(uint64_t objectId, int32_t index, PL::FieldValue* values) {
    fake::Log("Component_set_fields(" + fake::Num(objectId) + ", " + std::to_string(index) + ")");
    fake::FakeComponent* c = fake::FindComponent(objectId, index);
    if (!c || !values || !c->descriptor) return;
    c->appliedChanged.clear();
    for (int32_t i = 0; i < c->descriptor->Count(); ++i)
        if (values[i].changed) c->appliedChanged.push_back(i);
    // Has to follow the loop, which reads these flags.
    PL::ClearChangedFlags(values, c->descriptor->Count());
}

// The component stays in the world, so later indexes don't shift.
void Component_delete(uint64_t objectId, int32_t index) {
    fake::Log("Component_delete(" + fake::Num(objectId) + ", " + std::to_string(index) + ")");
}

void Component_copy(uint64_t objectId, int32_t index) {
    fake::Log("Component_copy(" + fake::Num(objectId) + ", " + std::to_string(index) + ")");
    World().clipboard = true;
}

bool Component_has_clipboard() { return World().clipboard; }

void Component_paste(uint64_t objectId) { fake::Log("Component_paste(" + fake::Num(objectId) + ")"); }

namespace fake {
InspectorExtras& Extras() {
    static InspectorExtras extras;
    return extras;
}
} // namespace fake

int32_t Tool_get_current() { return fake::Extras().tool; }
void Tool_set_mask() {
    fake::Log("Tool_set_mask()");
    fake::Extras().tool = 4;
}

bool FrameAnimation_any_playing() { return false; }
double Flipbook_seconds_to_next_frame() { return -1.0; }
// The clip info is shared, so the value is stored whatever the object id.
void FrameAnimation_set_play_on_start(uint64_t objectId, int32_t clip) {
    fake::Log("FrameAnimation_set_play_on_start(" + fake::Num(objectId) + ", " + std::to_string(clip) + ")");
    fake::Extras().clips.playOnStart = clip;
}
void FrameAnimation_set_rewind_when_disabled(uint64_t objectId, uint8_t flag) {
    fake::Log("FrameAnimation_set_rewind_when_disabled(" + fake::Num(objectId) + ", " + std::to_string(flag) + ")");
}
void Path_add_point(uint64_t objectId, int32_t componentIndex) {
    fake::Log("Path_add_point(" + fake::Num(objectId) + ", " + std::to_string(componentIndex) + ")");
}
void Path_remove_point(uint64_t objectId, int32_t componentIndex, int32_t point) {
    fake::Log("Path_remove_point(" + fake::Num(objectId) + ", " + std::to_string(componentIndex) + ", " +
              std::to_string(point) + ")");
}
