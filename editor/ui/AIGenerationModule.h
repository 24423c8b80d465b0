#pragma once
// One module of the Generate Images pane: a form that composes a prompt, a
// waiting view, the four results as picture buttons and an error view. The
// base is the open-prompt module "Anything"; the subject forms derive from it.
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "editor/ui/EditorUI.h"

namespace PL {

// An RGBA8 copy of the pixels as a texture; no texture (kNone) when a side
// is 0, negative or past the GPU's limit, or there are no pixels.
TextureRecord CreateTextureRGBA(const uint8_t* pixels, int32_t width, int32_t height);
// Releases the texture and marks the record as holding none.
void ReleaseTexture(TextureRecord& record);

// The text shifted right by `fraction` of the room the line leaves.
void DrawAlignedText(const char* text, float fraction);

// One choice of a form: a switch, and while it is on a combo of the choices
// and "Custom", with a text field for the custom value.
class GenerationOption {
public:
    static constexpr size_t kCustomSize = 1024;

    void Draw();
    // The custom text when "Custom" is chosen, else the chosen choice ("" when
    // none is).
    std::string GetValue() const;
    bool IsEnabled() const { return enabled; }
    void SetEnabled(bool on) { enabled = on; }
    const std::string& GetName() const { return name; }
    void SetName(const std::string& text) { name = text; }
    int32_t GetOptionCount() const { return static_cast<int32_t>(choices.size()); }
    std::string GetOption(int32_t index) const;
    void SetOptions(const std::vector<std::string>& texts) { choices = texts; }
    void SetSelected(int32_t index);
    int32_t GetSelected() const { return selected; }
    // Picks "Custom" with this text (cut to what the field holds).
    void SetCustom(const char* text);

private:
    std::string name;
    std::vector<std::string> choices;
    int32_t selected = 0;
    bool enabled = false;
    bool useCustom = false;
    char custom[kCustomSize] = {};
};

class AIGenerationModule {
public:
    enum State : int32_t { kInitial, kForm, kWaiting, kResults, kError, kClosing, kClosed };
    enum ArtStyle : int32_t { kAnime, kFantasy, kToon3D };
    static constexpr size_t kInputSize = 1024;
    static constexpr int32_t kMaxResults = 4;

    AIGenerationModule() = default;
    AIGenerationModule(const AIGenerationModule&) = delete;
    AIGenerationModule& operator=(const AIGenerationModule&) = delete;
    virtual ~AIGenerationModule();

    virtual void BuildPrompts();
    virtual void DrawError();
    virtual void DrawForm();
    virtual void DrawWaiting();
    virtual void DrawResults();
    virtual int32_t Generate();
    virtual void Setup();
    virtual void DestroyOptions() {}
    // The subject from the options, before the prompts are built; the base has none.
    virtual void UpdateSubject() {}

    // Once per frame: the view of the current state.
    void Update();
    void Reset();
    void NewSeed();
    void Close();
    bool IsClosed() const { return state == kClosed; }
    void CollectResults();
    void ReleasePictures();
    void ReleaseOptions();

    GenerationOption* AddOption(const std::string& name, const std::vector<std::string>& choices);
    void LoadPicture(int32_t style, bool chosen, const char* fileName);
    void DrawPromptInput(const char* label);
    void DrawNegativePromptInput(const char* label);
    void DrawArtStyle();
    void DrawActionButtons();

    // What tests and the forms read and set.
    State GetState() const { return state; }
    void SetState(State s) { state = s; }
    int32_t GetRequestId() const { return requestId; }
    uint32_t GetSeed() const { return seed; }
    uint32_t GetLastSeed() const { return lastSeed; }
    void SetSeed(uint32_t s) { seed = s; }
    int32_t GetArtStyle() const { return artStyle; }
    void SetArtStyle(int32_t style) { artStyle = style; }
    int32_t GetSizeMode() const { return sizeMode; }
    const std::string& GetPrompt() const { return prompt; }
    const std::string& GetNegativePrompt() const { return negativePrompt; }
    const std::string& GetSubject() const { return subject; }
    char* PromptInput() { return promptInput; }
    char* NegativePromptInput() { return negativePromptInput; }
    const std::vector<GenerationOption*>& GetOptions() const { return options; }
    GenerationOption* FindOption(const std::string& name) const;
    const std::map<int32_t, TextureRecord>& GetResultPictures() const { return resultPictures; }
    const TextureRecord& GetStylePicture(int32_t style, bool chosen) const { return stylePictures[style][chosen]; }

protected:
    // Sends the prompts with the model, base name and size mode; the id of
    // the group, as Generate returns it.
    int32_t Send(const char* model, const char* name);

    std::string prompt;
    std::string negativePrompt;
    std::string subject;
    std::string negativeSubject;
    char promptInput[kInputSize] = {};
    char negativePromptInput[kInputSize] = {};
    int32_t artStyle = kAnime;
    int32_t sizeMode = 0;
    int32_t requestId = -1;
    uint32_t lastSeed = 0xFFFFFFFFu;
    uint32_t seed = 0xFFFFFFFFu;
    State state = kInitial;
    TextureRecord stylePictures[3][2];
    std::vector<GenerationOption*> options;
    std::map<int32_t, TextureRecord> resultPictures;
};

// The model the service uses for a style it has no entry for.
inline constexpr const char* kFallbackModel = "stablediffusion_2_1_512px";
// What the error view shows when no generation could be started.
inline constexpr const char* kNotSetUpMessage = "The image service is not set up or not reachable.";

} // namespace PL
