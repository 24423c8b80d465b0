/*
 * Turns a few traits and two free texts, outfit and pose, into a full-body prompt and sends it
 * with the art style's model. Drawing the form edits the options and text buffers and then
 * refreshes the subject. Generate refreshes it once more, adds the style's phrases and sends. The
 * option names given in Setup are the keys UpdateSubject searches for, so the two must change
 * together.
 */
#include "editor/ui/AIGenerationForms.h"

#include <imgui.h>

#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"

namespace PL {

namespace {

// There is no range check here: style must be 0 to 2, which BuildPrompts ensures before it calls.
const StyleTexts& OutfitStyle(int32_t style) {
    static const StyleTexts styles[3] = {
        {"", "anime style, blank background, full body, long shot, feet, head",
         "(worst quality, low quality:1.4), large breasts, easynegative"},
        // "feed" is what this style has always sent; changing it would change its pictures.
        {"", std::string("full body, long shot, feed, head, by ") + kFantasyPainters,
         "blood, bloody, splash, BadDream, (UnrealisticDream:1.2), sexy, NSFW"},
        {"", "in the style of pixar, full body, long shot, feet, head", ""}};
    return styles[style];
}

void DescriptionInput(const char* label, const char* id, const char* hint, char* buffer, size_t size) {
    // The label is drawn separately because ImGui hides the text of an id that starts with ##.
    ImGui::TextUnformatted(label);
    InputTextWithHintKeepingWide(id, hint, buffer, size);
    // Must directly follow the input, since ImGui's GetItem calls describe the last item
    // submitted.
    UiProbe::Record("input", id, ImGui::GetItemID(), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

} // namespace

void AICharacterOutfit::Setup() {
    AIGenerationModule::Setup();
    AddOption("Age", {"Adult", "Child", "Teenager", "Old"});
    AddOption("Gender", {"Female", "Male", "Nonbinary"});
    AddOption("Skin Tone", {"Fair", "Tan", "Olive", "Bronze", "Brown", "Dark"});
    AddOption("Hair Length", {"Short", "Medium", "Long", "Bald"});
    AddOption("Hair Color", {"Brown", "Black", "Blonde", "Red", "Gray", "White"});
}

void AICharacterOutfit::UpdateSubject() {
    using namespace generation_form;
    const std::vector<std::string> skin = EnabledValues(*this, {"Skin Tone"});
    // Empty text buffers become empty parts and drop out. Adult, Long hair and the outfit "red
    // coat" give "Adult person, Long hair, red coat".
    const std::string parts[] = {FeaturePart(*this, {"Hair Length", "Hair Color"}, "hair"),
                                 skin.empty() ? std::string() : skin.front() + " skin", m_outfit, m_pose};
    subject = PersonPart(*this, {"Age", "Gender"});
    for (const std::string& part : parts)
        if (!part.empty()) subject += ", " + part;
}

void AICharacterOutfit::BuildPrompts() {
    AIGenerationModule::BuildPrompts();
    if (artStyle < 0 || artStyle > 2) return;
    if (!prompt.empty()) prompt += ", ";
    if (!negativePrompt.empty()) negativePrompt += ", ";
    prompt += OutfitStyle(artStyle).suffix;
    negativePrompt += OutfitStyle(artStyle).negative;
}

int32_t AICharacterOutfit::Generate() {
    UpdateSubject();
    BuildPrompts();
    // Set on each run before sending, so a size mode chosen earlier does not carry over.
    sizeMode = 1;
    static const char* const kModels[3] = {nullptr, "dreamshaper", "epic_diffusion_1_1"};
    std::string model = kFallbackModel;
    // Styles outside the table use the fallback model. A null entry asks AnimeModel for the name.
    if (artStyle >= 0 && artStyle <= 2)
        model = kModels[artStyle] ? kModels[artStyle] : generation_form::AnimeModel(true);
    // The name is the outfit text alone, not the whole subject, and is empty when nothing was
    // typed.
    const std::string name = m_outfit;
    return Send(model.c_str(), name.c_str());
}

void AICharacterOutfit::DrawForm() {
    ImGui::TextUnformatted("Create a Full-Body Character Image");
    ImGui::NewLine();
    ImGui::BeginGroup();
    ImGui::TextUnformatted("Characteristics");
    for (GenerationOption* option : options) option->Draw();
    ImGui::EndGroup();
    ImGui::NewLine();
    // The hint is only a placeholder: a field left empty adds nothing to the prompt.
    DescriptionInput("Describe their outfit", "##_Outfit", "formal evening attire", m_outfit, sizeof m_outfit);
    ImGui::NewLine();
    DescriptionInput("Describe their pose", "##_Pose", "confident pose", m_pose, sizeof m_pose);
    ImGui::NewLine();
    DrawArtStyle();
    // Refreshed after the inputs, so the subject holds this frame's text when the buttons are
    // handled.
    UpdateSubject();
    DrawActionButtons();
}

} // namespace PL
