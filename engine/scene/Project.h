#pragma once
#include <cstdint>
#include <map>
#include <string>

#include "engine/core/Handle.h"

namespace PL {

class AssetImportSettings;
class ListDatabase;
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

    Handle<VariableDatabase> variables;       // scope 1
    Handle<VariableDatabase> systemVariables; // scope 2
    Handle<ListDatabase> lists;               // scope 1
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t originLocation;   // ScreenSettings::Origin
    int32_t resizeBehaviour;  // ScreenSettings::Resize
    // Ids of "time", "deltaTime", "realTime", "mouseX" and "mouseY".
    uint64_t systemVariableIds[5];

private:
    std::map<std::string, Handle<AssetImportSettings>> m_importSettings;
};

} // namespace PL
