#include "engine/scene/Project.h"

#include <cmath>

#include "engine/core/AppRoot.h"
#include "engine/core/Device.h"
#include "engine/core/TimeManager.h"
#include "engine/media/AssetImportSettings.h"
#include "engine/text/ListDatabase.h"
#include "engine/text/VariableDatabase.h"

namespace PL {

namespace {

int32_t TruncateToInt(float v) {
    if (std::isnan(v)) return 0;
    if (v >= 2147483647.0f) return INT32_MAX;
    if (v <= -2147483648.0f) return INT32_MIN;
    return static_cast<int32_t>(v);
}

bool ReadScreenSettings(AppRoot& root, ScreenSettings& out) {
    if (!root.project.IsValid()) return false;
    const Project& p = *root.project;
    out.designSize = Vec2(static_cast<float>(p.screenWidth), static_cast<float>(p.screenHeight));
    out.origin = p.originLocation;
    out.resize = p.resizeBehaviour;
    return true;
}

} // namespace

Project::Project() : screenWidth(0), screenHeight(0), originLocation(0), resizeBehaviour(0), antiAliasing(0), systemVariableIds{} {}

void Project::Init() {
    const int32_t pool = GetPool();
    variables = NewObject<VariableDatabase>(pool);
    variables->SetScope(VariableDatabase::kScopeProject);
    systemVariables = NewObject<VariableDatabase>(pool);
    systemVariables->SetScope(VariableDatabase::kScopeSystem);
    lists = NewObject<ListDatabase>(pool);
    lists->SetScope(ListDatabase::kScopeProject);
    for (int i = 0; i < 5; ++i) systemVariableIds[i] = systemVariables->SetValue(kSystemVariableNames[i], 0.0);
    Reset();
}

void Project::Reset() {
    screenWidth = 1024;
    screenHeight = 768;
    originLocation = ScreenSettings::kCenter;
    resizeBehaviour = ScreenSettings::kPreserveAspect;
    antiAliasing = 0;
    if (variables.IsValid()) variables->Clear();
    if (lists.IsValid()) lists->Clear();
}

Handle<Project> Project::Clone(const Handle<Project>& source, int32_t pool) {
    Handle<Project> copy = NewObject<Project>(pool);
    if (source.IsValid()) {
        copy->screenWidth = source->screenWidth;
        copy->screenHeight = source->screenHeight;
        copy->originLocation = source->originLocation;
        copy->resizeBehaviour = source->resizeBehaviour;
        copy->antiAliasing = source->antiAliasing;
        copy->m_importSettings = source->m_importSettings;
        copy->variables = VariableDatabase::Clone(source->variables, pool);
        copy->systemVariables = VariableDatabase::Clone(source->systemVariables, pool);
        copy->lists = ListDatabase::Clone(source->lists, pool);
        for (int i = 0; i < 5; ++i) copy->systemVariableIds[i] = source->systemVariableIds[i];
        for (const TimeScale& t : source->timeScales) {
            const char* text = t.name.IsValid() ? t.name->CStr() : "";
            copy->timeScales.push_back({StringObject::Create(pool, text), t.clockId, t.scale});
        }
    }
    return copy;
}

const Project::TimeScale* Project::GetTimeScale(int32_t index) const {
    if (timeScales.empty()) return nullptr;
    if (index < 0 || index >= static_cast<int32_t>(timeScales.size())) index = 0;
    return &timeScales[static_cast<size_t>(index)];
}

void Project::ApplyTimeScales(TimeManager& time) const {
    time.ResetClocks();
    for (const TimeScale& t : timeScales) time.SetClockScale(t.clockId, t.scale);
}

void Project::SetScreenSize(float width, float height) {
    screenWidth = TruncateToInt(width);
    screenHeight = TruncateToInt(height);
}

Handle<AssetImportSettings> Project::FindImportSettings(const char* assetName) const {
    auto it = m_importSettings.find(assetName ? assetName : "");
    return it == m_importSettings.end() ? Handle<AssetImportSettings>() : it->second;
}

void Project::SetImportSettings(const char* assetName, const Handle<AssetImportSettings>& settings) {
    if (!assetName) return;
    if (settings.IsValid()) {
        m_importSettings[assetName] = settings;
    } else {
        m_importSettings.erase(assetName);
    }
}

void Project::InstallScreenSettingsSource() { Device::SetScreenSettingsSource(&ReadScreenSettings); }

} // namespace PL
