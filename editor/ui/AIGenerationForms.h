#pragma once
// The subject forms of the Generate Images pane: each turns a few choices
// into a prompt, wraps it in the art style's phrases and picks the model.
#include <string>
#include <vector>

#include "editor/ui/AIGenerationModule.h"

namespace PL {

// The phrases an art style wraps a prompt in.
struct StyleTexts {
    const char* prefix;
    std::string suffix;
    const char* negative;
};

// Painters who died before 1900, so their works are in the public domain.
extern const char* const kFantasyPainters;      // seven
extern const char* const kInteriorPainters;     // six

// A form whose subject is its enabled values joined with ", " (vehicles,
// interior and exterior scenes).
class AIListForm : public AIGenerationModule {
public:
    struct OptionSpec {
        const char* name;
        std::vector<std::string> choices;
    };
    struct Config {
        const char* heading;
        std::vector<OptionSpec> options;
        StyleTexts styles[3];
        // Per style; null takes the service's anime model.
        const char* models[3];
    };

    explicit AIListForm(const Config& config) : m_config(config) {}
    void BuildPrompts() override;
    void DrawForm() override;
    int32_t Generate() override;
    void Setup() override;
    void UpdateSubject() override;

private:
    const Config& m_config;
};

class AIVehicle : public AIListForm {
public:
    AIVehicle();
};

class AISceneInterior : public AIListForm {
public:
    AISceneInterior();
};

class AISceneExterior : public AIListForm {
public:
    AISceneExterior();
};

class AICharacterFace : public AIGenerationModule {
public:
    void BuildPrompts() override;
    void DrawForm() override;
    int32_t Generate() override;
    void Setup() override;
    void UpdateSubject() override;
};

class AICharacterOutfit : public AIGenerationModule {
public:
    void BuildPrompts() override;
    void DrawForm() override;
    int32_t Generate() override;
    void Setup() override;
    // The five options go with the module's option list; nothing else to release.
    void DestroyOptions() override {}
    void UpdateSubject() override;

    char* OutfitInput() { return m_outfit; }
    char* PoseInput() { return m_pose; }

private:
    char m_outfit[kInputSize] = {};
    char m_pose[kInputSize] = {};
};

// Shared by the forms.
namespace generation_form {
// The values of the enabled options among `names`, in that order.
std::vector<std::string> EnabledValues(const AIGenerationModule& module, const std::vector<const char*>& names);
std::string Join(const std::vector<std::string>& parts, const char* separator);
// "Age Gender ..." of the enabled ones; "person" for none; Age alone gains " person".
std::string PersonPart(const AIGenerationModule& module, const std::vector<const char*>& names);
// Each enabled value and a blank, then the noun; empty when none is enabled.
std::string FeaturePart(const AIGenerationModule& module, const std::vector<const char*>& names, const char* noun);
// The service's anime or classic-anime model.
std::string AnimeModel(bool classic);
} // namespace generation_form

} // namespace PL
