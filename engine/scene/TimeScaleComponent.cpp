/*
 * Stores which project clock an object runs on and copies that id into the object on each
 * processor pass. The component holds the clock's id, while the editor field holds an index into
 * the project's list, so WriteFields and ReadField translate between the two through the project.
 * The option names come from one shared descriptor, rebuilt at each GetDescriptor call.
 */
#include "engine/scene/TimeScaleComponent.h"

#include <string>
#include <vector>

#include "engine/core/AppRoot.h"
#include "engine/scene/ComponentChunks.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/Project.h"
#include "engine/scene/TimeScaleProcessor.h"

namespace PL {

namespace {

constexpr uint32_t kClockCode = FourCC("TMSL");

// The descriptor keeps copies of the project's names: the project may be
// released while the descriptor is still in use.
struct TimeScaleDescriptor {
    std::vector<std::string> names{"None"};
    std::vector<const char*> options{nullptr};
    FieldDescriptor field = MakeField(kClockCode, "Time scale", FieldKind::STRINGLIST);
    ClassDescriptor descriptor{TimeScaleComponent::kTypeCode, "Time Scale", nullptr, 1, &field};

    void Rebuild(const Project* project) {
        names.clear();
        if (project) {
            for (int32_t i = 0; i < project->GetTimeScaleCount(); ++i) names.push_back(project->GetTimeScaleName(i));
        }
        if (names.empty()) names.push_back("None");
        options.clear();
        // Pointers are taken only once names is complete: a growing vector moves its strings,
        // which can invalidate earlier c_str() results. They last until the next Rebuild.
        for (const std::string& n : names) options.push_back(n.c_str());
        field.options = options.data();
        field.optionCount = static_cast<uint32_t>(options.size());
    }
};

TimeScaleDescriptor& Descriptor() {
    // One instance serves all pools, so a later call changes the options seen through a descriptor
    // returned earlier.
    static TimeScaleDescriptor d;
    return d;
}

const Project* ProjectOf(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() && root->project.IsValid() ? root->project.Get() : nullptr;
}

} // namespace

void TimeScaleComponent::Init() {
    GameComponent::Init();
    clockId = 0;
}

const ClassDescriptor* TimeScaleComponent::GetDescriptor() const {
    TimeScaleDescriptor& d = Descriptor();
    d.Rebuild(ProjectOf(GetPool()));
    return &d.descriptor;
}

void TimeScaleComponent::WriteFields(FieldValue* values) {
    const Project* project = ProjectOf(GetPool());
    const int32_t index = project ? project->FindTimeScale(clockId) : -1;
    // An id the project does not know, or a missing project, shows as the first option.
    values[0].value.i = index < 0 ? 0 : index;
}

void TimeScaleComponent::ReadField(int32_t index, const FieldValue& value) {
    if (index != 0) return;
    const Project* project = ProjectOf(GetPool());
    if (project) clockId = project->GetTimeScale(value.value.i).clockId;
}

int32_t TimeScaleComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t) const {
    const int32_t group = WriteGroupChunk(archive, kTypeCode, parentChunk);
    if (group >= 0) archive->AddChunk(kClockCode, group, &clockId, sizeof(clockId), true);
    return group;
}

void TimeScaleComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    // Reset first, so a missing chunk leaves clock 0 and not the previous id.
    clockId = 0;
    if (!archive.IsValid()) return;
    const int32_t child = archive->FindChild(kClockCode, chunk);
    // Shorter than 8 bytes counts as missing.
    if (child >= 0) archive->ReadChunkValue(child, &clockId);
}

void TimeScaleProcessor::Process() {
    for (const ComponentEntry& e : GetEntries()) {
        if (!e.component.IsValid() || !e.owner.IsValid()) continue;
        // Written on every pass, so a changed id reaches the object on the next one.
        e.owner->clockId = static_cast<TimeScaleComponent*>(e.component.Get())->clockId;
    }
}

} // namespace PL
