/*
 * Lets the editor list, add, rename, retype and remove the project's achievements by id. Nothing
 * is kept between calls: each one takes the manager from the current root again. Reading calls
 * answer 0 or null when there is no manager. Calls that change an existing achievement first check
 * its id with Known, log and leave if it fails, and mark the project settings dirty only after the
 * change is made.
 */
#include "editor/core/AchievementCommands.h"

#include <cinttypes>
#include <string>

#include "editor/core/CommandFrame.h"
#include "engine/core/HostHooks.h"
#include "engine/core/Log.h"
#include "engine/scene/Project.h"
#include "engine/variables/AchievementManager.h"
#include "engine/variables/VariableDatabase.h"

using namespace PL;

namespace {

// The handle can be invalid, so callers test it before use, either directly or through Known.
Handle<AchievementManager> Achievements() { return TakeService(CurrentRoot(), &AppRoot::achievementManager); }

// Puts the text between curly quotation marks, written as UTF-8 bytes; null gives an empty pair.
std::string Quoted(const char* text) { return std::string("\xE2\x80\x9C") + (text ? text : "") + "\xE2\x80\x9D"; }

// An id counts as known when the progress field found for it names that same id as its variable.
// Zero is refused first, since a field without a variable would otherwise match it.
bool Known(const Handle<AchievementManager>& achievements, uint64_t id) {
    return achievements.IsValid() && id != 0 && achievements->GetProgressField(id).variableId == id;
}

} // namespace

int32_t Achievement_get_count() {
    Handle<AchievementManager> achievements = Achievements();
    return achievements.IsValid() ? achievements->GetCount() : 0;
}

uint64_t Achievement_get_id(int32_t index) {
    Handle<AchievementManager> achievements = Achievements();
    return achievements.IsValid() ? achievements->GetIdAt(index) : 0;
}

const char* Achievement_get_name(uint64_t id) {
    Handle<AchievementManager> achievements = Achievements();
    return achievements.IsValid() ? achievements->GetName(id) : nullptr;
}

void Achievement_set_name(uint64_t id, const char* name) {
    if (!name) return;
    Handle<AchievementManager> achievements = Achievements();
    if (!Known(achievements, id)) {
        PL_LOG("Achievement_set_name: no achievement of id %" PRIu64, id);
        return;
    }
    const uint64_t holder = achievements->FindByName(name);
    // FindByName gives 0 when the name is free. A holder equal to id is let through, so giving an
    // achievement the name it already has is not refused.
    if (holder != 0 && holder != id) {
        PL_LOG("Achievement_set_name: another achievement is named \"%s\"", name);
        ShowAlert((Quoted(name) + " is the name of another achievement.").c_str(),
                  ("This achievement keeps its name " + Quoted(achievements->GetName(id)) + ".").c_str());
        return;
    }
    achievements->Rename(id, name);
    MarkProjectSettingsDirty();
    // Its variable follows the name unless another variable holds that one.
    const std::string wanted = std::string("Ach: ") + name;
    // Read after Rename, so it shows the name the variable ended up with. Renaming to "Win" wants
    // "Ach: Win"; if the variable still has another name, the achievement's new name stands and
    // the alert explains the difference.
    const char* variable = Achievement_get_variable_name(id);
    if (variable && wanted != variable) {
        PL_LOG("Achievement_set_name: the variable \"%s\" keeps its name: \"%s\" is taken", variable, wanted.c_str());
        ShowAlert(("The achievement is now named " + Quoted(name) + ", but its variable keeps the name " +
                   Quoted(variable) + ".")
                      .c_str(),
                  ("Another variable is named " + Quoted(wanted.c_str()) + ".").c_str());
    }
}

int32_t Achievement_get_type(uint64_t id) {
    Handle<AchievementManager> achievements = Achievements();
    return achievements.IsValid() ? achievements->GetType(id) : 0;
}

void Achievement_set_type(uint64_t id, int32_t type) {
    // Only types 0, 1 and 2 reach the manager.
    if (type < 0 || type > 2) {
        PL_LOG("Achievement_set_type: refused type %d", type);
        return;
    }
    Handle<AchievementManager> achievements = Achievements();
    if (!Known(achievements, id)) {
        PL_LOG("Achievement_set_type: no achievement of id %" PRIu64, id);
        return;
    }
    achievements->SetType(id, type);
    MarkProjectSettingsDirty();
}

uint64_t Achievement_add(const char* name) {
    Handle<AchievementManager> achievements = Achievements();
    if (!name || !achievements.IsValid()) return 0;
    const uint64_t existing = achievements->AddAchievement(name, 0);
    // A result of 0 is taken as a new achievement, so only then do the settings become dirty. The
    // caller also gets 0 for a null name or a missing manager.
    if (existing == 0) MarkProjectSettingsDirty();
    return existing;
}

void Achievement_remove(uint64_t id) {
    Handle<AchievementManager> achievements = Achievements();
    if (!Known(achievements, id)) {
        PL_LOG("Achievement_remove: no achievement of id %" PRIu64, id);
        return;
    }
    achievements->RemoveAchievement(id);
    MarkProjectSettingsDirty();
}

const char* Achievement_get_variable_name(uint64_t id) {
    Handle<AchievementManager> achievements = Achievements();
    Handle<Project> project = TakeService(CurrentRoot(), &AppRoot::project);
    // The variable's name lives in the project's database, so null is returned for an unknown id
    // and also when the project or its variables are absent.
    if (!Known(achievements, id) || !project.IsValid() || !project->variables.IsValid()) return nullptr;
    const uint64_t variable = achievements->GetProgressField(id).variableId;
    return variable != 0 ? project->variables->GetName(variable) : nullptr;
}
