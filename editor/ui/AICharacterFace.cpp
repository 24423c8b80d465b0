/*
 * Turns chosen character traits and an art style into a portrait prompt and sends it with that
 * style's model. Setup fills the option list, drawing the form refreshes the subject from the
 * enabled options, and Generate refreshes it again before adding the style's phrases and sending.
 * Options are looked up by name but drawn by index, so a change to the names or their order in
 * Setup must be carried into UpdateSubject and DrawForm.
 */
#include "editor/ui/AIGenerationForms.h"

#include <imgui.h>

namespace PL {

namespace {

// Indexes the table without a check, so the caller must keep style within 0 to 2, as BuildPrompts
// does.
const StyleTexts& FaceStyle(int32_t style) {
    static const StyleTexts styles[3] = {
        {"", "anime style, blank background, medium shot, headshot, portrait",
         "(worst quality, low quality:1.4), easynegative"},
        // Its own leading comma is kept: the prompt then reads ", , portrait".
        {"", std::string(", portrait, by ") + kFantasyPainters, "blood, bloody, splash, BadDream, (UnrealisticDream:1.2)"},
        {"", "in the style of pixar, portrait", ""}};
    return styles[style];
}

} // namespace

void AICharacterFace::Setup() {
    AIGenerationModule::Setup();
    AddOption("Age", {"Adult", "Child", "Teenager", "Old"});
    AddOption("Gender", {"Female", "Male", "Nonbinary"});
    AddOption("Species", {"Human", "Elf", "Robot"});
    AddOption("Occupation", {"Student", "Executive", "Artist", "Worker", "Athlete"});
    AddOption("Skin Tone", {"Fair", "Tan", "Olive", "Bronze", "Brown", "Dark"});
    AddOption("Hair Length", {"Short", "Medium", "Long", "Bald"});
    AddOption("Hair Color", {"Brown", "Black", "Blonde", "Red", "Gray", "White"});
    AddOption("Eye Size", {"Wide", "Narrow"});
    AddOption("Eye Color", {"Brown", "Hazel", "Blue", "Green"});
    AddOption("Eyewear", {"Glasses", "Sunglasses", "Monocle"});
}

void AICharacterFace::UpdateSubject() {
    using namespace generation_form;
    // With Adult, Female, Wide, Brown eyes and Glasses enabled, the subject reads "Adult Female,
    // Wide Brown eyes, wearing Glasses". Parts with nothing enabled are left out.
    std::vector<std::string> parts{PersonPart(*this, {"Age", "Gender", "Species", "Occupation"}),
                                   FeaturePart(*this, {"Eye Size", "Eye Color"}, "eyes"),
                                   FeaturePart(*this, {"Hair Length", "Hair Color"}, "hair")};
    const std::vector<std::string> skin = EnabledValues(*this, {"Skin Tone"});
    parts.push_back(skin.empty() ? std::string() : skin.front() + " skin");
    const std::vector<std::string> eyewear = EnabledValues(*this, {"Eyewear"});
    parts.push_back(eyewear.empty() ? std::string() : "wearing " + eyewear.front());
    // The first part needs no empty check, because PersonPart falls back to "person".
    subject = parts.front();
    for (size_t i = 1; i < parts.size(); ++i)
        if (!parts[i].empty()) subject += ", " + parts[i];
}

void AICharacterFace::BuildPrompts() {
    AIGenerationModule::BuildPrompts();
    if (artStyle < 0 || artStyle > 2) return;
    if (!prompt.empty()) prompt += ", ";
    if (!negativePrompt.empty()) negativePrompt += ", ";
    prompt += FaceStyle(artStyle).suffix;
    negativePrompt += FaceStyle(artStyle).negative;
}

int32_t AICharacterFace::Generate() {
    UpdateSubject();
    BuildPrompts();
    static const char* const kModels[3] = {nullptr, "dreamshaper", "epic_diffusion_1_1"};
    std::string model = kFallbackModel;
    // An art style outside 0 to 2 keeps the fallback model, just as BuildPrompts adds no phrases
    // for it. The null entry of style 0 means the name comes from AnimeModel.
    if (artStyle >= 0 && artStyle <= 2)
        model = kModels[artStyle] ? kModels[artStyle] : generation_form::AnimeModel(true);
    const std::string name = subject;
    return Send(model.c_str(), name.c_str());
}

void AICharacterFace::DrawForm() {
    ImGui::TextUnformatted("Create a Character Profile Image");
    ImGui::NewLine();
    ImGui::BeginGroup();
    ImGui::TextUnformatted("Characteristics");
    // The first five options in Setup, Age to Skin Tone, belong to this group, and the loop below
    // draws the rest. An option inserted among them shifts the split.
    for (size_t i = 0; i < options.size() && i < 5; ++i) options[i]->Draw();
    ImGui::EndGroup();
    ImGui::NewLine();
    ImGui::BeginGroup();
    ImGui::TextUnformatted("Facial Features");
    for (size_t i = 5; i < options.size(); ++i) options[i]->Draw();
    ImGui::EndGroup();
    ImGui::NewLine();
    DrawPromptInput("Additional Prompt Text");
    ImGui::NewLine();
    DrawArtStyle();
    // Comes after the widgets, so the buttons work with the choices made in this frame.
    UpdateSubject();
    DrawActionButtons();
}

} // namespace PL
