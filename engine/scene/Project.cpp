/*
 * Holds a project's settings in memory and ties them to the root that shares its pool. Init makes
 * the databases and strings and then calls Reset, which gives the starting values; Clone copies a
 * project into another pool. The time-scale methods edit a list of records and, when the root has
 * a time manager, some also change its clocks, so records and clocks can differ until
 * ApplyTimeScales runs. Two callbacks at the edges of the class let the device and the asset
 * database find the current project through a root.
 */
#include "engine/scene/Project.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/AssetImportSettings.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/variables/ListDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

// Checks the range before the cast, because casting a NaN or a float outside int32 is undefined in
// C++. 1023.9 gives 1023, -1.5 gives -1, NaN gives 0.
int32_t TruncateToInt(float v) {
    if (std::isnan(v)) return 0;
    // As a float, 2147483647 rounds up to 2147483648, so >= also catches the first value that no
    // longer fits; the next float below it is 2147483520.
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

// On false, out is left as it was, so the caller must check the result before using it.
bool ReadScreenSettings(AppRoot& root, ScreenSettings& out) {
    if (!root.project.IsValid()) return false;
    const Project& p = *root.project;
    out.designSize = Vec2(static_cast<float>(p.screenWidth), static_cast<float>(p.screenHeight));
    out.origin = p.originLocation;
    out.resize = p.resizeBehaviour;
    return true;
}

constexpr const char* kDefaultTimeScaleName = "Default";

} // namespace

Project::Project()
    : screenWidth(0), screenHeight(0), originLocation(0), resizeBehaviour(0), gridUnits(0), rulerUnits(0),
      showGrid(0), showRulers(0), systemVariableIds{}, loaded(0), antiAliasing(0), usageStatistics(0), steamAppId(0),
      dirty(0), settingsDirty(0) {}

void Project::Init() {
    const int32_t pool = GetPool();
    variables = NewObject<VariableDatabase>(pool);
    variables->SetScope(VariableDatabase::kScopeProject);
    systemVariables = NewObject<VariableDatabase>(pool);
    systemVariables->SetScope(VariableDatabase::kScopeSystem);
    lists = NewObject<ListDatabase>(pool);
    lists->SetScope(ListDatabase::kScopeProject);
    title = StringObject::Create(pool, "");
    company = StringObject::Create(pool, "");
    copyright = StringObject::Create(pool, "");
    firstScene = StringObject::Create(pool, "");
    // The ids are kept so that the variables can be reached without a lookup by name. Reset does
    // not touch this database, so they stay good after it.
    for (int i = 0; i < 5; ++i) systemVariableIds[i] = systemVariables->SetValue(kSystemVariableNames[i], 0.0);
    Reset();
}

void Project::Reset() {
    for (Handle<StringObject>* s : {&title, &company, &copyright, &firstScene}) {
        if (s->IsValid()) (*s)->Set("");
    }
    screenWidth = 1024;
    screenHeight = 768;
    originLocation = ScreenSettings::kCenter;
    resizeBehaviour = ScreenSettings::kPreserveAspect;
    gridUnits = 50;
    rulerUnits = 100;
    if (variables.IsValid()) variables->Clear();
    if (lists.IsValid()) lists->Clear();
    loaded = 0;
    m_file.clear(); // a new project has no file yet
    antiAliasing = 0;
    steamAppId = 0;
    m_importSettings.clear();
    usageStatistics = 1;
    ResetTimeScales();
}

// An empty source gives a plain new project. The file image is not copied, so EditsDifferFromFile
// is true for a clone until it has a file of its own.
Handle<Project> Project::Clone(const Handle<Project>& source, int32_t pool) {
    Handle<Project> copy = NewObject<Project>(pool);
    if (!source.IsValid()) return copy;
    copy->title = source->title;
    copy->company = source->company;
    copy->copyright = source->copyright;
    copy->firstScene = source->firstScene;
    copy->originLocation = source->originLocation;
    copy->resizeBehaviour = source->resizeBehaviour;
    copy->screenWidth = source->screenWidth;
    copy->screenHeight = source->screenHeight;
    copy->gridUnits = source->gridUnits;
    copy->rulerUnits = source->rulerUnits;
    copy->variables = VariableDatabase::Clone(source->variables, pool);
    copy->systemVariables = VariableDatabase::Clone(source->systemVariables, pool);
    copy->lists = ListDatabase::Clone(source->lists, pool);
    // Copied as they are, which relies on the cloned database keeping its source's ids.
    for (int i = 0; i < 5; ++i) copy->systemVariableIds[i] = source->systemVariableIds[i];
    copy->loaded = source->loaded;
    copy->steamAppId = source->steamAppId;
    copy->antiAliasing = source->antiAliasing;
    copy->m_importSettings = source->m_importSettings;
    // Copies records only and adds no clock: the time manager of the clone's root learns of them
    // through ApplyTimeScales.
    copy->m_timeScales = source->m_timeScales;
    return copy;
}

// In these four setters null counts as empty text, so the getters return null only for a handle
// that was never filled.
void Project::SetTitle(const char* text) { title = StringObject::Create(GetPool(), text ? text : ""); }
void Project::SetCompany(const char* text) { company = StringObject::Create(GetPool(), text ? text : ""); }
void Project::SetCopyright(const char* text) { copyright = StringObject::Create(GetPool(), text ? text : ""); }
void Project::SetFirstScene(const char* text) { firstScene = StringObject::Create(GetPool(), text ? text : ""); }

void Project::SetScreenSize(float width, float height) {
    screenWidth = TruncateToInt(width);
    screenHeight = TruncateToInt(height);
}

void Project::SetOriginLocation(int32_t mode) {
    // An unchanged mode must stop here, or the scene would be converted again to the mode it
    // already has.
    if (mode == originLocation) return;
    originLocation = mode;
    // The mode is stored by now; without a root, a scene manager or a current scene there is just
    // nothing to convert.
    if (!HasAppRoot(GetPool())) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root->sceneManager.IsValid()) return;
    Handle<Scene> scene = root->sceneManager->GetCurrentScene();
    if (scene.IsValid()) scene->SetOriginMode(mode);
}

Handle<AssetImportSettings> Project::FindImportSettings(const char* assetName) const {
    // Null is replaced first, since building a std::string key from a null pointer is undefined.
    auto it = m_importSettings.find(assetName ? assetName : "");
    return it == m_importSettings.end() ? Handle<AssetImportSettings>() : it->second;
}

void Project::AddImportSettings(const char* assetName, const Handle<AssetImportSettings>& settings) {
    if (!assetName) return;
    if (settings.IsValid()) {
        m_importSettings[assetName] = settings;
    } else {
        m_importSettings.erase(assetName);
    }
}

// Null without a root or a time manager, so callers must test it. The pointer is not owned; use it
// at once and do not keep it.
TimeManager* Project::GetTimeManager() const {
    if (!HasAppRoot(GetPool())) return nullptr;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    return root->timeManager.IsValid() ? root->timeManager.Get() : nullptr;
}

Project::TimeScale Project::GetTimeScale(int32_t index) const {
    // With no records at all there is no record 0 to fall back on, so a nameless one with clock 0
    // at normal speed stands in.
    if (m_timeScales.empty()) return TimeScale{Handle<StringObject>(), 0, 1.0f};
    if (index < 0 || index >= GetTimeScaleCount()) index = 0;
    return m_timeScales[static_cast<size_t>(index)];
}

const char* Project::GetTimeScaleName(int32_t index) const {
    // Unlike GetTimeScale this does not fall back to record 0: a bad index gives null, a record
    // without a name gives empty text.
    if (index < 0 || index >= GetTimeScaleCount()) return nullptr;
    const Handle<StringObject>& name = m_timeScales[static_cast<size_t>(index)].name;
    return name.IsValid() ? name->CStr() : "";
}

void Project::GetTimeScaleNames(std::vector<const char*>& out) const {
    out.clear();
    for (int32_t i = 0; i < GetTimeScaleCount(); ++i) out.push_back(GetTimeScaleName(i));
}

int32_t Project::FindTimeScale(uint64_t clockId) const {
    for (size_t i = 0; i < m_timeScales.size(); ++i)
        if (m_timeScales[i].clockId == clockId) return static_cast<int32_t>(i);
    return -1;
}

void Project::ResetTimeScales() {
    // Without a time manager only the records are reset.
    if (TimeManager* time = GetTimeManager()) time->ResetClocks();
    m_timeScales.clear();
    m_timeScales.push_back({StringObject::Create(GetPool(), kDefaultTimeScaleName), 0, 1.0f});
}

int32_t Project::AddTimeScale(const char* name, float scale) {
    const uint64_t id = NewUniqueId();
    m_timeScales.push_back({StringObject::Create(GetPool(), name ? name : ""), id, scale});
    if (TimeManager* time = GetTimeManager()) time->AddClock(id);
    return GetTimeScaleCount() - 1;
}

void Project::RemoveTimeScale(int32_t index) {
    // Index 0 is refused because "Default" must stay the first record.
    if (index < 1 || index >= GetTimeScaleCount()) return;
    // The clock goes first, as its id is read from the record that is erased next. Later records
    // move down: with three records, removing 1 turns record 2 into record 1, so a lasting
    // reference should hold the clock id.
    if (TimeManager* time = GetTimeManager()) time->RemoveClock(m_timeScales[static_cast<size_t>(index)].clockId);
    m_timeScales.erase(m_timeScales.begin() + index);
}

void Project::SetTimeScale(int32_t index, const TimeScale& record) {
    if (index < 0 || index >= GetTimeScaleCount()) return;
    // Changes the record alone; the running clock keeps its scale until ApplyTimeScales.
    m_timeScales[static_cast<size_t>(index)] = record;
}

void Project::ApplyTimeScales() {
    TimeManager* time = GetTimeManager();
    if (!time) return;
    time->ResetClocks();
    // Starts at 1 because record 0 is clock 0, which is not added as a clock of its own.
    for (size_t i = 1; i < m_timeScales.size(); ++i) {
        time->AddClock(m_timeScales[i].clockId);
        time->SetClockScale(m_timeScales[i].clockId, m_timeScales[i].scale);
    }
}

void Project::InstallScreenSettingsSource() { Device::SetScreenSettingsSource(&ReadScreenSettings); }

namespace {
// Finds the project anew at each lookup, so a root that changes its project needs no second
// install.
Handle<AssetImportSettings> LookUpImportSettings(int32_t pool, const char* name) {
    Handle<AppRoot> root = HasAppRoot(pool) ? GetAppRoot(pool) : Handle<AppRoot>();
    if (!root.IsValid() || !root->project.IsValid()) return Handle<AssetImportSettings>();
    return root->project->FindImportSettings(name);
}
} // namespace

void Project::InstallImportSettingsLookup() { AssetDatabase::SetImportSettingsLookup(&LookUpImportSettings); }

} // namespace PL
