/*
 * Builds prompts from lists of switchable options: helper functions turn the enabled options into
 * phrases, and AIListForm is a form driven by a configuration of options, style texts and models.
 * Its Setup creates the options, the form draws them, and their values are joined into the
 * subject. On Generate, the base class combines that subject with the typed text before the
 * style's own wording is wrapped around it.
 */
#include "editor/core/GenerationCommands.h"
#include "editor/ui/AIGenerationForms.h"

#include <imgui.h>

namespace PL {

const char* const kFantasyPainters = "J. M. W. Turner and Caspar David Friedrich and Thomas Cole and John Constable "
                                     "and Eugene Delacroix and Gustave Moreau and Edward Burne-Jones";
const char* const kInteriorPainters =
    "Johannes Vermeer and Rembrandt van Rijn and Pieter de Hooch and Jan van Eyck and Gustave Moreau and Thomas Cole";

namespace generation_form {

// Values follow the order of the names given, not that of the form. Names without an option are
// skipped like switched-off ones.
std::vector<std::string> EnabledValues(const AIGenerationModule& module, const std::vector<const char*>& names) {
    std::vector<std::string> values;
    for (const char* name : names) {
        const GenerationOption* option = module.FindOption(name);
        if (option && option->IsEnabled()) values.push_back(option->GetValue());
    }
    return values;
}

std::string Join(const std::vector<std::string>& parts, const char* separator) {
    std::string out;
    for (size_t i = 0; i < parts.size(); ++i) {
        if (i) out += separator;
        out += parts[i];
    }
    return out;
}

// An age alone needs a noun: "old" becomes "old person". With more values they stand by
// themselves, as in "old man", and with none the result is "person".
std::string PersonPart(const AIGenerationModule& module, const std::vector<const char*>& names) {
    const std::vector<std::string> values = EnabledValues(module, names);
    if (values.empty()) return "person";
    const GenerationOption* age = module.FindOption("Age");
    if (values.size() == 1 && age && age->IsEnabled()) return values.front() + " person";
    return Join(values, " ");
}

std::string FeaturePart(const AIGenerationModule& module, const std::vector<const char*>& names, const char* noun) {
    const std::vector<std::string> values = EnabledValues(module, names);
    // Without values the noun is left out too; "long" and "red" with the noun "hair" give "long
    // red hair".
    if (values.empty()) return std::string();
    std::string out;
    for (const std::string& value : values) out += value + " ";
    return out + noun;
}

std::string AnimeModel(bool classic) {
    const char* model = Generate_get_anime_model(classic);
    // Both null and an empty name lead to the fallback model.
    return model && *model ? model : kFallbackModel;
}

} // namespace generation_form

void AIListForm::Setup() {
    // Options are added in the order of the configuration, which is also the order in which
    // DrawForm shows them.
    AIGenerationModule::Setup();
    for (const OptionSpec& spec : m_config.options) AddOption(spec.name, spec.choices);
}

void AIListForm::UpdateSubject() {
    std::vector<const char*> names;
    for (const OptionSpec& spec : m_config.options) names.push_back(spec.name);
    subject = generation_form::Join(generation_form::EnabledValues(*this, names), ", ");
}

void AIListForm::BuildPrompts() {
    // Must come first, since the base assigns both prompts and would wipe out the style texts.
    AIGenerationModule::BuildPrompts();
    if (artStyle < 0 || artStyle > 2) return;
    const StyleTexts& style = m_config.styles[artStyle];
    // No separators are added here, so the style texts have to bring their own commas and spaces.
    prompt = style.prefix + prompt + style.suffix;
    negativePrompt += style.negative;
}

int32_t AIListForm::Generate() {
    UpdateSubject();
    BuildPrompts();
    // Send reads this member, so it is set before the call.
    sizeMode = 2;
    std::string model = kFallbackModel;
    // A null model in the configuration means the anime model is looked up instead; a style
    // outside 0 to 2 keeps the fallback.
    if (artStyle >= 0 && artStyle <= 2)
        model = m_config.models[artStyle] ? m_config.models[artStyle] : generation_form::AnimeModel(false);
    // Only the subject names the result, without typed details or style wording.
    const std::string name = subject;
    return Send(model.c_str(), name.c_str());
}

void AIListForm::DrawForm() {
    ImGui::TextUnformatted(m_config.heading);
    ImGui::NewLine();
    ImGui::TextUnformatted("Characteristics");
    for (GenerationOption* option : options) option->Draw();
    ImGui::NewLine();
    DrawPromptInput("Describe any additional details");
    ImGui::NewLine();
    DrawArtStyle();
    // Runs after the options are drawn, so the subject already holds this frame's changes.
    UpdateSubject();
    DrawActionButtons();
}

} // namespace PL
