#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/core/Handle.h"
#include "engine/core/StringObject.h"

namespace PL {

class AssetImportSettings;
class ListDatabase;
class TimeManager;
class VariableDatabase;

// The settings of one game project. Every root owns one; the device reads
// the design screen from it.
class Project : public Object {
public:
    Project();
    void Init() override;
    void Reset();

    // A copy of the settings in another pool (the play-mode root's).
    static Handle<Project> Clone(const Handle<Project>& source, int32_t pool);

    // Truncated towards zero; values that do not fit an int32 are clamped.
    void SetScreenSize(float width, float height);

    // Lets the device read the design screen of a root's project.
    static void InstallScreenSettingsSource();

    // Import settings recorded for an asset name; empty when it has none.
    Handle<AssetImportSettings> FindImportSettings(const char* assetName) const;
    // An empty handle removes the name's settings.
    void SetImportSettings(const char* assetName, const Handle<AssetImportSettings>& settings);
    const std::map<std::string, Handle<AssetImportSettings>>& GetImportSettingsMap() const { return m_importSettings; }

    // Names of the system variables the scene writes every frame in play.
    static constexpr const char* kSystemVariableNames[5] = {"time", "deltaTime", "realTime", "mouseX", "mouseY"};

    // A named time scale: the clock its objects run on and that clock's scale.
    struct TimeScale {
        Handle<StringObject> name;
        uint64_t clockId;
        float scale;
    };
    // The record at the index, the first for an index out of range; null
    // when the project has none.
    const TimeScale* GetTimeScale(int32_t index) const;
    // Resets the clocks and adds one per named time scale, with its scale.
    void ApplyTimeScales(TimeManager& time) const;
    std::vector<TimeScale> timeScales;

    Handle<VariableDatabase> variables;       // scope 1
    Handle<VariableDatabase> systemVariables; // scope 2
    Handle<ListDatabase> lists;               // scope 1
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t originLocation;   // ScreenSettings::Origin
    int32_t resizeBehaviour;  // ScreenSettings::Resize
    uint8_t antiAliasing;     // sprites draw with smooth texel edges
    // Ids of "time", "deltaTime", "realTime", "mouseX" and "mouseY".
    uint64_t systemVariableIds[5];

private:
    std::map<std::string, Handle<AssetImportSettings>> m_importSettings;
};

} // namespace PL
