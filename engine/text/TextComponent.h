#pragma once
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "engine/variables/ValueField.h"
#include "engine/core/Color.h"
#include "engine/core/EventManager.h"
#include "engine/core/FourCC.h"
#include "engine/scene/GameComponent.h"
#include "engine/text/TextTags.h"

namespace PL {

class Archive;
class Asset;
class FontAsset;
class GameObject;
class GameObjectReference;
class SoundAsset;

// One line of a page: its advance width and its height (the tallest cap
// height on it).
struct TextLine {
    float width;
    float height;
};

// The "Text Box" component: a text laid out in a TrueType font in a box,
// shown page by page and, with Type Out Text, revealed like a typewriter.
// The text normally comes from a key of the current text database. The text
// processor builds the glyph mesh of the current page and draws it.
class TextComponent : public GameComponent {
public:
    static constexpr uint32_t kTypeCode = FourCC("TEXT");
    enum Justification : int32_t { kLeft = 0, kCenter = 1, kRight = 2 };
    enum Alignment : int32_t { kTop = 0, kMiddle = 1, kBottom = 2 };

    // Re-reads the text when the database says its key changed.
    class TextKeyChangedEventReceiver : public EventManager::EventReceiver {
    public:
        int64_t GetEventType() const override;
        void OnEvent(const Handle<Event>& event) override;
        int64_t componentId = 0; // by id, so the receiver never keeps its box alive
    };

    // Rebuilds the layout when the watched font was reloaded.
    class FontChangedEventReceiver : public EventManager::EventReceiver {
    public:
        int64_t GetEventType() const override;
        void OnEvent(const Handle<Event>& event) override;
        Handle<FontAsset> watchedFont;
        int64_t componentId = 0;
    };

    static Object* Factory(int32_t pool);
    // Gives SetObjectTint and SetObjectOpacity their text half.
    static void InstallTintHooks();
    static const ClassDescriptor* GetClassDescriptor();

    TextComponent();
    ~TextComponent() override;
    void Init() override;
    void Shutdown() override;
    uint32_t GetTypeCode() const override { return kTypeCode; }
    // Refreshes the "Text Name" choices from the current database first.
    const ClassDescriptor* GetDescriptor() const override;
    bool SetFields(const FieldValue* values) override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // Text and appearance. Each change lays the text out again at once.
    void SetTextKey(const std::string& key);
    void SetText(const std::string& text);
    void SetFont(const Handle<FontAsset>& newFont);
    void SetSize(int32_t newSize);
    // Floors to whole units; true when it laid out again.
    bool SetBoxSize(float width, float height);
    // Code 0 or more: the default style; -k: style entry k-1.
    TextStyle GetStyle(int32_t code) const;

    // Pages and the typewriter.
    void SetPage(int32_t page);
    int32_t GetPageStart(int32_t page) const;
    float GetPageHeight(int32_t page) const;
    TextStyle GetPageStartStyle() const;
    // End of the current page: the next page's start, else the code count.
    int32_t GetPageEnd() const;
    bool RevealNextCharacter();
    void RevealPage();
    bool IsPageRevealed() const;
    bool IsFullyRevealed() const;
    bool IsAtClearCode() const;
    bool AdvanceRevealTimer(float step);
    bool HasPage(int32_t page) const { return page >= 0 && page < static_cast<int32_t>(pageStarts.size()); }

    // Change stamps, in frames of the root's time manager.
    void StampTextChanged();
    void StampProcessed();
    bool IsTextChanged() const { return processedFrame < textChangedFrame; }
    bool IsBoxSizeChanged() const { return processedFrame < boxSizeChangedFrame; }

    // Lays the text out: tags, line wrapping and pages.
    void RebuildLayout();
    // Substitutes the var tags' values with the object as context, laying
    // out again when one moved.
    void RefreshVariables(const Handle<GameObject>& object);
    // Finishes the page being built.
    void EndPage(std::vector<TextLine>& lines, std::vector<float>& offsets, int32_t startStyle, int32_t startIndex,
                 float height);

    // Called by the font receiver.
    void OnFontChanged();

    Handle<FontAsset> font;
    int32_t size;
    Color textColor;
    float boxWidth;
    float boxHeight;
    int32_t justification;
    int32_t alignment;
    std::string textKey;
    std::string text;
    std::vector<int32_t> codes;
    std::vector<TextStyle> styles;
    std::vector<int32_t> pageStarts;
    std::vector<int32_t> pageStartStyles;
    std::vector<int32_t> pageHeights;
    std::vector<std::vector<TextLine>> pageLines;
    std::vector<std::vector<float>> pageLineOffsets;
    int32_t currentPage;
    int32_t textChangedFrame;
    int32_t processedFrame;
    int32_t boxSizeChangedFrame;
    uint8_t typeOut;
    int32_t revealPosition;
    int32_t revealedGlyphs;
    int32_t revealedBoldGlyphs;
    float revealTimer;
    float revealTimerStart;
    int32_t currentStyleCode;
    ValueField keystrokeDelay;
    uint8_t fadeIn;
    ValueField fadeSpeed;
    Handle<SoundAsset> keySound;
    ValueField keySoundLevel;
    uint8_t dropShadow;
    Color shadowColor;
    float shadowOffset;
    float shadowAngle;
    uint8_t outline;
    Color outlineColor;
    float outlineThickness;
    float padding;
    Handle<GameObjectReference> cursorObject;
    float cursorBlinkDelay;
    uint8_t allowTextInput;
    Handle<TextKeyChangedEventReceiver> textKeyReceiver;
    Handle<FontChangedEventReceiver> fontReceiver;
    Color tint; // draw-time colour set from outside; not saved
    Handle<GameObject> variableContext;
    std::vector<ValueField> variableFields;
    std::vector<double> cachedValues;
    uint64_t variableStructure = 0; // the variables' structure the tags were looked up in
    uint64_t fontRevision = 0; // the font's revision the text was last laid out in
    // The ids of the ancestors the tags were looked up through, nearest first:
    // under another parent a name may find another variable, or none.
    std::vector<int64_t> variableAncestors;
    std::map<int64_t, Handle<SoundAsset>> voiceOverSounds; // by object id

protected:
    void WriteFields(FieldValue* values) override;

private:
    void ResetPageAndReveal();
    // The layout proper; RebuildLayout keeps the reveal in step around it.
    void LayOut();
    // Moves the reveal onto the new codes: to the page's end when it was
    // shown in full, else past a change before it by the change's length.
    void FollowReveal(const std::vector<int32_t>& before, bool pageShown);
    void ReadFromText();
    // Skips whitespace and style codes from the reveal position, adding
    // their waits.
    void SkipUnrevealable(int32_t end, float& waits);
};

// The voice-over sounds a text's page tags name, in text order; a sound
// named twice is listed twice.
void CollectVoiceOverSounds(const std::string& text, std::vector<Handle<Asset>>& out, int32_t pool);

// The code whose kerning with code i counts: none (0) for the last code, a
// style code or a control code, which never reach the font.
uint32_t TextKerningPartner(const std::vector<int32_t>& codes, size_t i);

// Layout measures of a font at a pixel size.
float EndTextLine(std::vector<TextLine>& lines, std::vector<float>& offsets, const FontAsset& font, int32_t size,
                  float width, float height);
float GetLineAdvance(const FontAsset& font, int32_t size, float height);

} // namespace PL
