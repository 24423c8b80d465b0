/*
 * Drives one image generation from form to results as a small state machine: each Update call runs
 * the handler of the current state, and a handler moves on by setting the state for a later call.
 * The form fills the prompt buffers and options, Generate turns them into prompts and a request,
 * and the waiting view polls that request until it has textures to collect or an error to show.
 * requestId ties these steps together, with -1 for a request that never started. The module owns
 * its textures and options and frees them on Reset, Close and destruction. Derived forms plug in
 * through the virtual methods.
 */
#include "editor/ui/AIGenerationModule.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "editor/core/GenerationCommands.h"
#include "editor/ui/EditorPalette.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/WideText.h"
#include "editor/ui/imgui_plotloom.h"
#include "engine/core/Random.h"
#include "engine/gpu/Gpu.h"
#include "engine/media/UIRenderer.h"

namespace PL {

namespace {

constexpr float kButtonWidth = 75.0f;
constexpr float kButtonHeight = 25.0f;

// Reads ImGui's last-item state, so it has to run right after the item it reports and before the
// next one is submitted.
void ProbeLastItem(const char* kind, const char* label) {
    UiProbe::Record(kind, label, ImGui::GetItemID(), ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax()));
}

// A picture button; without a picture a plain button of the same size.
bool PictureButton(const char* id, const TextureRecord& picture, float side) {
    bool pressed = false;
    if (picture.texture != TextureRecord::kNone) {
        // This ImageButton takes its ID from the texture, so the pushed id keeps two buttons with
        // the same picture apart.
        ImGui::PushID(id);
        pressed = ImGui::ImageButton(
            ToImTextureID(MakeUITextureId(gpu::TextureHandle{picture.texture}, true)), ImVec2(side, side),
            ImVec2(0, 0), ImVec2(1, 1), -1, ImVec4(0, 0, 0, 0), ImVec4(1, 1, 1, 1));
        ImGui::PopID();
    } else {
        // ImageButton with a padding of -1 adds the style's frame padding around the picture. The
        // plain button adds the same, so a side of 100 with a padding of 4 gives 108 either way
        // and the layout doesn't shift when a picture is missing.
        const ImVec2 padding = ImGui::GetStyle().FramePadding;
        pressed = ImGui::Button(id, ImVec2(side + 2.0f * padding.x, side + 2.0f * padding.y));
    }
    ProbeLastItem("button", id);
    return pressed;
}

bool ActionButton(const char* label) {
    const bool pressed = ImGui::Button(label, ImVec2(kButtonWidth, kButtonHeight));
    ProbeLastItem("button", label);
    return pressed;
}

} // namespace

TextureRecord CreateTextureRGBA(const uint8_t* pixels, int32_t width, int32_t height) {
    TextureRecord record;
    const gpu::Caps* caps = gpu::getCaps();
    // Checked as 32-bit sides: narrowed first, 70000 would wrap to a size the GPU takes.
    if (!pixels || !caps || width <= 0 || height <= 0) return record;
    // The 0xFFFF cap keeps the casts to uint16_t below lossless even if the GPU reports a larger
    // limit.
    const int64_t limit = std::min<int64_t>(caps->maxTextureSize, 0xFFFF);
    if (width > limit || height > limit) return record;
    // Widened before multiplying, since 40000 x 40000 x 4 is 6,400,000,000 and doesn't fit in 32
    // bits.
    const uint64_t bytes = uint64_t(width) * uint64_t(height) * 4u;
    const gpu::TextureHandle texture =
        gpu::createTexture2D(static_cast<uint16_t>(width), static_cast<uint16_t>(height), false, 1,
                             gpu::TextureFormat::RGBA8, gpu::TEXTURE_NONE, gpu::copy(pixels, bytes));
    if (!gpu::isValid(texture)) return record;
    record.texture = texture.idx;
    record.width = width;
    record.height = height;
    return record;
}

// A second call on the same record does nothing, so Close followed by the destructor releases each
// texture once. Width and height keep their old values; only the texture field tells whether a
// picture is held.
void ReleaseTexture(TextureRecord& record) {
    if (record.texture != TextureRecord::kNone) UIRenderer::ReleaseTexture(gpu::TextureHandle{record.texture});
    record.texture = TextureRecord::kNone;
}

void DrawAlignedText(const char* text, float fraction) {
    fraction = std::clamp(fraction, 0.0f, 1.0f);
    // The frame padding counts as part of the text's width. With 108 available, text 40 wide and a
    // padding of 4, the room is 60 and a fraction of 0.5 shifts the text by 30. Text wider than
    // the line leaves no room and stays at the left.
    const float room = ImGui::GetContentRegionAvail().x -
                       (ImGui::CalcTextSize(text).x + 2.0f * ImGui::GetStyle().FramePadding.x);
    if (room > 0.0f) ImGui::SetCursorPosX(ImGui::GetCursorPosX() + fraction * room);
    ImGui::TextUnformatted(text);
}

// ------------------------------------------------------------ GenerationOption

void GenerationOption::Draw() {
    // The name scopes the IDs of all widgets of this option, so names have to differ within a
    // form.
    ImGui::PushID(name.c_str());
    Toggle(name.c_str(), &enabled, EditorPalette::GetToggleConfig());
    ProbeLastItem("toggle", name.c_str());
    if (enabled) {
        ImGui::SameLine();
        ImGui::SetNextItemWidth(100.0f);
        const std::string comboId = "##_" + name + "_combo";
        const std::string value = GetValue();
        // The result is kept rather than tested at once, because the probe must record the combo
        // itself before the list adds items of its own. EndCombo may only be called when this
        // returned true.
        const bool open = ImGui::BeginCombo(comboId.c_str(), value.c_str());
        ProbeLastItem("combo", comboId.c_str());
        if (open) {
            CloseListOnEscape();
            for (size_t i = 0; i < choices.size(); ++i) {
                if (ImGui::Selectable(choices[i].c_str(), false)) {
                    // Picking a choice leaves the custom text in its buffer, so it is back when
                    // "Custom" is picked again.
                    selected = static_cast<int32_t>(i);
                    useCustom = false;
                }
                ProbeLastItem("selectable", (comboId + "/" + choices[i]).c_str());
            }
            if (ImGui::Selectable("Custom", false)) useCustom = true;
            ProbeLastItem("selectable", (comboId + "/Custom").c_str());
            ImGui::EndCombo();
        }
        if (useCustom) {
            ImGui::SameLine();
            ImGui::SetNextItemWidth(200.0f);
            const std::string customId = "##_" + name + "_custom";
            InputTextWithHintKeepingWide(customId.c_str(), "Enter description here", custom, sizeof custom);
            ProbeLastItem("input", customId.c_str());
        }
    }
    ImGui::PopID();
}

std::string GenerationOption::GetValue() const {
    if (useCustom) return custom;
    return GetOption(selected);
}

std::string GenerationOption::GetOption(int32_t index) const {
    // SetOptions doesn't touch the selection, so a shorter list can leave it past the end; that
    // reads as an empty string here, as does an empty list.
    if (index < 0 || static_cast<size_t>(index) >= choices.size()) return std::string();
    return choices[static_cast<size_t>(index)];
}

void GenerationOption::SetSelected(int32_t index) {
    // An empty list is handled apart because std::clamp needs a lower bound no greater than the
    // upper one, and the upper one would be -1. With three choices an index of 7 becomes 2.
    selected = choices.empty() ? 0 : std::clamp(index, 0, GetOptionCount() - 1);
    useCustom = false;
}

// Null counts as empty text. The option isn't switched on by this; forms skip its value until
// SetEnabled or the toggle does so.
void GenerationOption::SetCustom(const char* text) {
    CopyTextCut(custom, sizeof custom, text ? text : "");
    useCustom = true;
}

// ---------------------------------------------------------- AIGenerationModule

AIGenerationModule::~AIGenerationModule() {
    ReleasePictures();
    ReleaseOptions();
}

void AIGenerationModule::Update() {
    switch (state) {
    // Loading waits for the first Update because Setup is virtual and a call from the base
    // constructor wouldn't reach the derived form.
    case kInitial: Reset(); break;
    case kForm: DrawForm(); break;
    case kWaiting: DrawWaiting(); break;
    case kResults: DrawResults(); break;
    case kError: DrawError(); break;
    case kClosing: Close(); break;
    case kClosed: break;
    }
}

// Old options go before Setup runs, since a derived Setup adds its options anew and they would
// otherwise appear twice. The form is first drawn on the next Update.
void AIGenerationModule::Reset() {
    ReleasePictures();
    ReleaseOptions();
    NewSeed();
    state = kForm;
    Setup();
}

// Remembers the old seed, then spreads a draw below 1000 over the 32-bit range: 500 gives
// 2147483647. A draw of 0 is replaced by 4294967, the same value a draw of 1 gives, so the seed is
// never 0.
void AIGenerationModule::NewSeed() {
    lastSeed = seed;
    const int32_t r = RandomInt() % 1000;
    seed = r == 0 ? 4294967u : static_cast<uint32_t>(r / 1000.0 * 4294967295.0);
}

void AIGenerationModule::Close() {
    ReleasePictures();
    ReleaseOptions();
    state = kClosed;
    DestroyOptions();
}

// Covers both the style pictures and the results. The fixed style slots are only marked empty,
// while the result map is cleared so that no entry without a texture gets drawn.
void AIGenerationModule::ReleasePictures() {
    for (auto& style : stylePictures)
        for (TextureRecord& picture : style) ReleaseTexture(picture);
    for (auto& [index, picture] : resultPictures) ReleaseTexture(picture);
    resultPictures.clear();
}

// Pointers handed out by AddOption, FindOption and GetOptions dangle after this.
void AIGenerationModule::ReleaseOptions() {
    for (GenerationOption* option : options) delete option;
    options.clear();
}

// The module owns the returned option, which starts switched off with its first choice selected.
// Names aren't checked for duplicates, and FindOption would return only the first of two.
GenerationOption* AIGenerationModule::AddOption(const std::string& name, const std::vector<std::string>& choices) {
    auto* option = new GenerationOption();
    option->SetName(name);
    option->SetOptions(choices);
    options.push_back(option);
    return option;
}

GenerationOption* AIGenerationModule::FindOption(const std::string& name) const {
    for (GenerationOption* option : options)
        if (option->GetName() == name) return option;
    return nullptr;
}

void AIGenerationModule::LoadPicture(int32_t style, bool chosen, const char* fileName) {
    if (style < 0 || style > 2) return;
    auto item = std::make_shared<FileDesc>();
    item->name = fileName;
    item->kind = DirectoryItem::kFile;
    item->extension = "png";
    TextureRecord& picture = stylePictures[style][chosen ? 1 : 0];
    // The slot is overwritten next, which would lose the handle of a texture still in it.
    ReleaseTexture(picture);
    picture = EditorUI::Get().LoadPicture(item, -1, -1);
}

void AIGenerationModule::Setup() {
    LoadPicture(kAnime, false, "art_style_anime_off.png");
    LoadPicture(kAnime, true, "art_style_anime_on.png");
    LoadPicture(kFantasy, false, "art_style_fantasy_off.png");
    LoadPicture(kFantasy, true, "art_style_fantasy_on.png");
    LoadPicture(kToon3D, false, "art_style_toon3d_off.png");
    LoadPicture(kToon3D, true, "art_style_toon3d_on.png");
}

// Both prompts are assigned afresh, so generating twice doesn't pile up text. A subject "red car"
// with "at night" typed in gives "red car, at night"; if either part is empty, the comma is left
// out.
void AIGenerationModule::BuildPrompts() {
    prompt = subject;
    if (promptInput[0]) {
        if (!prompt.empty()) prompt += ", ";
        prompt += promptInput;
    }
    negativePrompt = negativeSubject;
    if (negativePromptInput[0]) {
        if (!negativePrompt.empty()) negativePrompt += ", ";
        negativePrompt += negativePromptInput;
    }
}

int32_t AIGenerationModule::Send(const char* model, const char* name) {
    // Marks the seed as used, which is what makes the "New Seed" button appear once the form is
    // shown again.
    lastSeed = seed;
    return Generate_dezgo(model, prompt.c_str(), negativePrompt.c_str(), name, sizeMode, seed);
}

int32_t AIGenerationModule::Generate() {
    // The order matters: BuildPrompts reads the subject that UpdateSubject sets. Here the finished
    // prompt also serves as the name of the result.
    UpdateSubject();
    BuildPrompts();
    const std::string name = prompt;
    return Send(kFallbackModel, name.c_str());
}

void AIGenerationModule::DrawForm() {
    ImGui::TextUnformatted("Create an image with an open prompt");
    DrawPromptInput("Prompt");
    ImGui::NewLine();
    DrawNegativePromptInput("Negative Prompt");
    ImGui::NewLine();
    DrawActionButtons();
}

void AIGenerationModule::DrawPromptInput(const char* label) {
    ImGui::NewLine();
    ImGui::TextUnformatted(label);
    // sizeof gives the full 1024 bytes because promptInput is an array member; through a pointer
    // it would give the pointer's size.
    InputTextMultilineKeepingWide("##_Prompt", promptInput, sizeof promptInput,
                                  ImVec2(ImGui::GetContentRegionAvail().x, 100.0f));
    ProbeLastItem("input", "##_Prompt");
}

void AIGenerationModule::DrawNegativePromptInput(const char* label) {
    ImGui::NewLine();
    ImGui::TextUnformatted(label);
    InputTextMultilineKeepingWide("##_NegativePrompt", negativePromptInput, sizeof negativePromptInput,
                                  ImVec2(ImGui::GetContentRegionAvail().x, 100.0f));
    ProbeLastItem("input", "##_NegativePrompt");
}

void AIGenerationModule::DrawArtStyle() {
    static const char* const kIds[3] = {"##_anime", "##_fantasyTex", "##_toon3dTex"};
    static const char* const kLabels[3] = {"Anime", "Fantasy", "Toon 3D"};
    ImGui::TextUnformatted("Art Style");
    if (!ImGui::BeginTable("##_menu", 3, ImGuiTableFlags_SizingFixedFit)) return;
    ImGui::TableNextRow();
    for (int32_t k = 0; k < 3; ++k) {
        ImGui::TableSetColumnIndex(k);
        // k is both the column and the ArtStyle value, so the id and label tables must keep the
        // enum's order. A clicked style shows its chosen picture from the next frame on.
        if (PictureButton(kIds[k], stylePictures[k][artStyle == k ? 1 : 0], 100.0f)) artStyle = k;
        DrawAlignedText(kLabels[k], 0.5f);
    }
    ImGui::EndTable();
}

void AIGenerationModule::DrawActionButtons() {
    if (!ImGui::BeginTable("##_action_buttons", 3, ImGuiTableFlags_SizingStretchSame)) return;
    ImGui::TableNextRow();
    ImGui::TableSetColumnIndex(0);
    if (ActionButton("Back")) state = kClosing;
    ImGui::TableSetColumnIndex(1);
    // Only once the seed was used: a new one gives other pictures.
    if (seed == lastSeed) {
        // Centres the button in its cell: in a cell 200 wide it moves right by 100 - 37.5 = 62.5.
        ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x * 0.5f - kButtonWidth * 0.5f);
        if (ActionButton("New Seed")) NewSeed();
    }
    ImGui::TableSetColumnIndex(2);
    ImGui::SetCursorPosX(ImGui::GetCursorPosX() + ImGui::GetContentRegionAvail().x - kButtonWidth);
    const bool generate = ActionButton("Generate");
    ImGui::EndTable();
    // Runs after EndTable, so the virtual Generate is never called inside an open table. A failed
    // start also goes to kWaiting, where DrawWaiting sees the -1 and turns to the error view.
    if (generate) {
        requestId = Generate();
        state = kWaiting;
    }
}

void AIGenerationModule::DrawWaiting() {
    // Checked first, so the calls below only ever get the id of a started request.
    if (requestId == -1) {
        state = kError;
        return;
    }
    if (Generate_is_pending(requestId)) {
        const ImVec2 corner = ImGui::GetWindowContentRegionMax();
        ImGui::SetCursorPos(ImVec2(corner.x * 0.5f - 10.0f, corner.y * 0.5f - 10.0f));
        Spinner("##spinner", 6, ImGui::GetColorU32(ImGuiCol_ButtonActive), 20.0f);
        ProbeLastItem("spinner", "##spinner");
        return;
    }
    if (Generate_has_error(requestId)) {
        state = kError;
        return;
    }
    // Runs once per request, because the state leaves kWaiting right after it.
    CollectResults();
    state = kResults;
}

void AIGenerationModule::CollectResults() {
    for (auto& [index, picture] : resultPictures) ReleaseTexture(picture);
    resultPictures.clear();
    for (int32_t i = 0; i < kMaxResults; ++i) {
        const uint8_t* pixels = nullptr;
        int32_t width = 0, height = 0;
        Generate_get_image(requestId, i, &pixels, &width, &height);
        // A missing picture is skipped but the others keep their index: if 0 and 2 arrive, the map
        // holds keys 0 and 2. DrawResults passes that key to the scene, so it must stay the
        // request's own numbering.
        if (!pixels || (width == 0 && height == 0)) continue;
        // Copied now: the pixels belong to the image asset and may change.
        const TextureRecord picture = CreateTextureRGBA(pixels, width, height);
        if (picture.texture != TextureRecord::kNone) resultPictures[i] = picture;
    }
}

void AIGenerationModule::DrawResults() {
    bool first = true;
    // The content region is relative to the window while item rectangles are in screen
    // coordinates, so the window position is added to make them comparable.
    const float right = ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x;
    for (const auto& [index, picture] : resultPictures) {
        // Side by side while they fit; a narrow pane wraps them rather than cutting one off.
        const float side = 150.0f + 2.0f * ImGui::GetStyle().FramePadding.x;
        // With a padding of 4, a side is 158. If spacing is 8, the edge is at 500 and the first
        // picture ends at 166, the second would end at 332 and the third at 498, so both join the
        // line; a fourth would end at 664 and wraps.
        if (!first && ImGui::GetItemRectMax().x + ImGui::GetStyle().ItemSpacing.x + side <= right) ImGui::SameLine();
        first = false;
        char id[32];
        std::snprintf(id, sizeof id, "##_%d_results", index);
        const ImTextureID texture = ToImTextureID(MakeUITextureId(gpu::TextureHandle{picture.texture}, true));
        ImGui::PushID(id);
        const bool clicked = ImGui::ImageButton(texture, ImVec2(150.0f, 150.0f), ImVec2(0, 0), ImVec2(1, 1), -1,
                                                ImVec4(0, 0, 0, 0), ImVec4(1, 1, 1, 1));
        ImGui::PopID();
        ProbeLastItem("button", id);
        if (clicked) Scene_add_generated_image(requestId, index);
        if (ImGui::IsItemHovered()) {
            ImGui::BeginTooltip();
            ImGui::Image(texture, ImVec2(float(std::min(picture.width, 512)), float(std::min(picture.height, 512))));
            char tip[32];
            std::snprintf(tip, sizeof tip, "##_%d_tooltip", index);
            ProbeLastItem("image", tip);
            ImGui::EndTooltip();
        }
    }
    ImGui::SetCursorPos(ImVec2(5.0f, ImGui::GetWindowContentRegionMax().y - kButtonHeight));
    if (ActionButton("Back")) {
        // The pictures stay in the manager; the form has no use for their textures.
        for (auto& [index, picture] : resultPictures) ReleaseTexture(picture);
        resultPictures.clear();
        state = kForm;
    }
}

void AIGenerationModule::DrawError() {
    // An id of -1 has no request to ask for a message, so a fixed text is shown.
    const char* message = requestId == -1 ? kNotSetUpMessage : Generate_get_error(requestId);
    // Shown as it is: a message may hold '%'.
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(message ? message : "");
    ImGui::PopTextWrapPos();
    ImGui::SetCursorPos(ImVec2(ImGui::GetWindowContentRegionMin().x,
                               ImGui::GetWindowContentRegionMax().y - kButtonHeight));
    if (ActionButton("Back")) state = kForm;
}

} // namespace PL
