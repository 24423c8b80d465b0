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
class StorageInterface;
class TimeManager;
class VariableDatabase;

// The settings of one game project. Every root owns one; the device reads
// the design screen from it, the project file stores it.
class Project : public Object {
public:
    Project();
    // Makes the databases, the four strings and the five system variables,
    // then resets.
    void Init() override;
    // Back to a new project's settings. The strings are emptied in place (a
    // clone sharing them sees it); the system variables and the grid and
    // ruler visibility stay.
    void Reset();

    // A copy of the settings in another pool (the play-mode root's): the
    // strings and time-scale names are shared, the databases cloned; the
    // clone keeps statistics on, the grid hidden and its dirty flag clear.
    static Handle<Project> Clone(const Handle<Project>& source, int32_t pool);

    // The project file. Save is true when the file was written. Load reads
    // into a freshly made project and is false, with nothing applied, when
    // the file cannot be read or is no archive; chunks it lacks keep their
    // values.
    bool Save(const char* path, const Handle<StorageInterface>& storage);
    bool Load(const char* path, const Handle<StorageInterface>& storage);
    // Save as the project's own file. Settings only: what else the file
    // holds (variables, lists, import settings: edits the undo list keeps)
    // is written as Load read it or the last SaveFile wrote it, so that
    // edits not saved yet stay out of the file; all of it when there is no
    // such file yet. An achievement's own variable is a setting: added,
    // removed or renamed with the achievement since, it goes in as it is.
    bool SaveFile(const char* path, const Handle<StorageInterface>& storage, bool settingsOnly);
    // Whether the variables, lists and import settings differ from those the
    // file held as Load read it or the last SaveFile wrote it (what a
    // settings-only write keeps); true when there is no such file.
    bool EditsDifferFromFile() const;
    // The first scene a project file's bytes name, read in the pool without
    // touching any project; false when they are no project file.
    static bool ReadFirstScene(const std::vector<uint8_t>& file, int32_t pool, std::string* firstScene);

    // Each setter makes a new string: a clone keeps the old text.
    void SetTitle(const char* text);
    void SetCompany(const char* text);
    void SetCopyright(const char* text);
    void SetFirstScene(const char* text);
    // Null only when the string is missing.
    const char* GetTitle() const { return Text(title); }
    const char* GetCompany() const { return Text(company); }
    const char* GetCopyright() const { return Text(copyright); }
    const char* GetFirstScene() const { return Text(firstScene); }

    // Truncated towards zero; values that do not fit an int32 are clamped.
    void SetScreenSize(float width, float height);
    // A changed mode also converts the root's current scene.
    void SetOriginLocation(int32_t mode);

    // Lets the device read the design screen of a root's project.
    static void InstallScreenSettingsSource();
    // Lets the asset database read the import settings of a root's project.
    static void InstallImportSettingsLookup();

    // Import settings registered for exactly that asset name (letter case
    // counts); empty when it has none.
    Handle<AssetImportSettings> FindImportSettings(const char* assetName) const;
    // Replaces what the name had; an empty handle removes it.
    void AddImportSettings(const char* assetName, const Handle<AssetImportSettings>& settings);
    // Ordered by the names' bytes.
    const std::map<std::string, Handle<AssetImportSettings>>& GetImportSettingsMap() const { return m_importSettings; }

    // Names of the system variables the scene writes every frame in play.
    static constexpr const char* kSystemVariableNames[5] = {"time", "deltaTime", "realTime", "mouseX", "mouseY"};

    // A named clock and its scale. Record 0 is always "Default", clock 0.
    struct TimeScale {
        Handle<StringObject> name;
        uint64_t clockId;
        float scale;
    };
    // A copy of the record; an index out of range gives record 0.
    TimeScale GetTimeScale(int32_t index) const;
    int32_t GetTimeScaleCount() const { return static_cast<int32_t>(m_timeScales.size()); }
    // Read from the record's string each time: names may be shared with a
    // clone and changed there. Null for an index out of range.
    const char* GetTimeScaleName(int32_t index) const;
    // The names in record order, read now; valid until a name changes.
    void GetTimeScaleNames(std::vector<const char*>& out) const;
    // The record's index, -1 when no record has that clock.
    int32_t FindTimeScale(uint64_t clockId) const;
    // Clocks reset; only "Default" left.
    void ResetTimeScales();
    // Appends a record with a new clock id and adds its clock (at scale 1
    // until applied); returns the record's index.
    int32_t AddTimeScale(const char* name, float scale);
    // Appends the record as it is; its clock is the caller's to add.
    void AppendTimeScale(const TimeScale& record) { m_timeScales.push_back(record); }
    // 1 <= index < count; other indexes do nothing.
    void RemoveTimeScale(int32_t index);
    // 0 <= index < count; other indexes do nothing.
    void SetTimeScale(int32_t index, const TimeScale& record);
    // Resets the root's clocks and adds one per record after the first, at
    // the record's scale.
    void ApplyTimeScales();

    Handle<VariableDatabase> variables;       // scope 1
    Handle<VariableDatabase> systemVariables; // scope 2
    Handle<ListDatabase> lists;               // scope 1
    int32_t screenWidth;
    int32_t screenHeight;
    int32_t originLocation;   // ScreenSettings::Origin
    int32_t resizeBehaviour;  // ScreenSettings::Resize
    Handle<StringObject> title;
    Handle<StringObject> company;
    Handle<StringObject> copyright;
    Handle<StringObject> firstScene; // asset key of the start scene
    int32_t gridUnits;
    int32_t rulerUnits;
    uint8_t showGrid;   // editor only, not stored
    uint8_t showRulers; // editor only, not stored
    // Ids of "time", "deltaTime", "realTime", "mouseX" and "mouseY".
    uint64_t systemVariableIds[5];
    uint8_t loaded;           // result of the last Load
    uint8_t antiAliasing;     // sprites draw with smooth texel edges
    uint8_t usageStatistics;  // the author allows usage statistics
    int32_t steamAppId;
    // Changes the undo list no longer shows (a scene switch with unsaved
    // edits). In memory only.
    uint8_t dirty;
    // Changes of settings, clocks, achievements and virtual inputs that the
    // project file does not hold yet. They take no undo step: the file's
    // next write alone clears it. In memory only.
    uint8_t settingsDirty;

private:
    static const char* Text(const Handle<StringObject>& s) { return s.IsValid() ? s->CStr() : nullptr; }
    TimeManager* GetTimeManager() const;
    // Writes the file; with `kept`, its edits are those of that image. The
    // bytes written, when asked for.
    bool Write(const char* path, const Handle<StorageInterface>& storage, const std::vector<uint8_t>* kept,
               std::vector<uint8_t>* written);

    std::map<std::string, Handle<AssetImportSettings>> m_importSettings;
    std::vector<uint8_t> m_file; // as Load read it or SaveFile wrote it
    std::vector<TimeScale> m_timeScales;
};

} // namespace PL
