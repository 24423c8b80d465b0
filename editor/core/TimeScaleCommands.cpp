/*
 * Reads and edits the project's time scale records through the current root, which is looked up
 * again on each call. Getters fall back to a plain value when there is no project: 0 records, a
 * null name, factor 1 or time 0. Edits check their input first, then change the project and mark
 * its settings unsaved last, so a refused call leaves both alone. Existing records are edited by
 * taking a copy, changing it and storing it back.
 */
#include "editor/core/TimeScaleCommands.h"

#include <cmath>

#include "editor/core/CommandFrame.h"
#include "engine/core/Log.h"
#include "engine/core/TimeManager.h"
#include "engine/scene/Project.h"

using namespace PL;

namespace {

Handle<Project> CurrentProject() { return TakeService(CurrentRoot(), &AppRoot::project); }

// The caller passes the lowest index it accepts as first. The handle is tested before the count is
// read, so a missing project is logged and refused like a bad index.
bool InRange(const Handle<Project>& project, int32_t n, int32_t first, const char* command) {
    if (project.IsValid() && n >= first && n < project->GetTimeScaleCount()) return true;
    PL_LOG("%s: no time scale %d", command, n);
    return false;
}

// Stops NaN and both infinities; zero and negative scales pass.
bool Finite(float scale, const char* command) {
    if (std::isfinite(scale)) return true;
    PL_LOG("%s: refused scale %g", command, static_cast<double>(scale));
    return false;
}

} // namespace

int32_t Project_get_time_scale_count() {
    Handle<Project> project = CurrentProject();
    return project.IsValid() ? project->GetTimeScaleCount() : 0;
}

const char* Project_get_time_scale_name(int32_t n) {
    Handle<Project> project = CurrentProject();
    if (!project.IsValid()) return nullptr;
    const Project::TimeScale record = project->GetTimeScale(n);
    return record.name.IsValid() ? record.name->CStr() : nullptr;
}

float Project_get_time_scale_factor(int32_t n) {
    Handle<Project> project = CurrentProject();
    return project.IsValid() ? project->GetTimeScale(n).scale : 1.0f;
}

float Project_get_time_scale_clock_time(int32_t n) {
    // One root supplies both services, so the clock id from the project's record is looked up in
    // the time manager that belongs with it.
    Handle<AppRoot> root = CurrentRoot();
    Handle<Project> project = TakeService(root, &AppRoot::project);
    Handle<TimeManager> time = TakeService(root, &AppRoot::timeManager);
    if (!project.IsValid() || !time.IsValid()) return 0.0f;
    return static_cast<float>(time->GetClockTime(project->GetTimeScale(n).clockId).time);
}

void Project_add_time_scale(const char* name, float scale) {
    if (!name || !Finite(scale, "Project_add_time_scale")) return;
    Handle<Project> project = CurrentProject();
    if (!project.IsValid()) return;
    project->AddTimeScale(name, scale);
    MarkProjectSettingsDirty();
}

void Project_remove_time_scale(int32_t n) {
    Handle<Project> project = CurrentProject();
    // The lower bound is 1, which keeps record 0 in place: with three records, 1 and 2 can be
    // removed.
    if (!InRange(project, n, 1, "Project_remove_time_scale")) return;
    project->RemoveTimeScale(n);
    MarkProjectSettingsDirty();
}

void Project_set_time_scale_name(int32_t n, const char* name) {
    if (!name) return;
    Handle<Project> project = CurrentProject();
    if (!InRange(project, n, 0, "Project_set_time_scale_name")) return;
    Project::TimeScale record = project->GetTimeScale(n);
    // A record without a name object gets an empty one from the project's pool first, because the
    // next line writes through the handle. Storing the record back is what attaches that new
    // object to the project.
    if (!record.name.IsValid()) record.name = StringObject::Create(project->GetPool(), "");
    record.name->Set(name);
    project->SetTimeScale(n, record);
    MarkProjectSettingsDirty();
}

void Project_set_time_scale_factor(int32_t n, float scale) {
    Handle<Project> project = CurrentProject();
    if (!InRange(project, n, 0, "Project_set_time_scale_factor") || !Finite(scale, "Project_set_time_scale_factor"))
        return;
    Project::TimeScale record = project->GetTimeScale(n);
    record.scale = scale;
    project->SetTimeScale(n, record);
    MarkProjectSettingsDirty();
}
