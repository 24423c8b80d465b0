#pragma once
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/EventManager.h"
#include "engine/core/FourCC.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/StringObject.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class AssetDatabase;
class GameObject;
class TextAsset;

// The "Dialog Flow" component: a dialogue script from a text asset, parsed
// into blocks grouped into named passages, and the position of a running
// conversation. The dialog-flow processor plays it.
//
// Script lines, each classified in this order:
//   ":: Name"            starts a passage (anything after '[' or '{' ignored)
//   "[[text|target]]"    a choice ("[[target]]": text and target alike)
//   "[cond -> target]"   a jump, conditional on "a op b" (==, =, !=, ≠, <, <=,
//                        >, >=) or unconditional ("[-> target]")
//   "[name = value]"     an assignment
//   "[name]"             starts a block that runs the named action list
//   anything else        text of the block being built
class DialogFlowComponent : public GameComponent {
public:
    static constexpr uint32_t kTypeCode = FourCC("DGFL");
    // The capacity of the reflected choice arrays.
    static constexpr int32_t kMaxChoiceSlots = 256;

    enum Operator : int32_t {
        kEqual = 0,
        kNotEqual = 1,
        kGreater = 2,
        kLess = 3,
        kGreaterOrEqual = 4,
        kLessOrEqual = 5,
    };

    struct Jump {
        Handle<StringObject> target;
        Handle<StringObject> variable; // empty text for an unconditional jump
        Handle<StringObject> value;
        int32_t op = kEqual;
    };

    using Pair = std::pair<Handle<StringObject>, Handle<StringObject>>;

    struct DialogBlock {
        Handle<StringObject> actionName;  // may be empty (not set)
        Handle<StringObject> passageName; // set on a passage's first block only
        Handle<StringObject> text;
        std::vector<Pair> assignments;    // {variable name, value expression}
        std::vector<Pair> choices;        // {target passage, choice text}
        uint8_t stop = 0;
        std::vector<Jump> jumps;
        // Where the block was read from in the parsed script, by line (from
        // 0): its first line and the line after it, its header and action
        // lines and its text lines; -1 for a block added since. `changed`
        // says what was edited since (kTextEdited, kActionEdited), so
        // storing the edits rewrites those lines only.
        int32_t firstLine = -1, endLine = -1, headerLine = -1, actionLine = -1;
        std::vector<int32_t> textLines;
        uint8_t changed = 0;
    };
    enum : uint8_t { kTextEdited = 1, kActionEdited = 2 };

    struct ChoiceSlot {
        Handle<GameObjectReference> text;   // the box that shows the choice
        Handle<GameObjectReference> object; // whose Trigger receivers run
    };

    // Re-parses the script when its asset announces a (re)load. Holds the
    // component by id: the component holds the receiver.
    class TextChangedEventReceiver : public EventManager::EventReceiver {
    public:
        int64_t GetEventType() const override { return m_type; }
        void OnEvent(const Handle<Event>& event) override;

    private:
        friend class DialogFlowComponent;
        int64_t m_componentId = kEmptyId;
        int64_t m_type = 0;
    };

    static Object* Factory(int32_t pool);
    static const ClassDescriptor* GetClassDescriptor();

    DialogFlowComponent();
    ~DialogFlowComponent() override;
    void Init() override;
    void Shutdown() override;
    uint32_t GetTypeCode() const override { return kTypeCode; }
    const ClassDescriptor* GetDescriptor() const override { return GetClassDescriptor(); }
    bool SetFields(const FieldValue* values) override;
    int32_t Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const override;
    void Read(const Handle<Archive>& archive, int32_t chunk) override;

    // Script.
    // Parses the script asset's text; nothing when it is missing or not loaded.
    void ParseScript();
    void ParseScriptText(std::string_view text);
    // Makes the asset the script (watching its change events) and parses it
    // when it is loaded.
    void SetScript(const Handle<TextAsset>& asset);
    const Handle<TextAsset>& GetScript() const { return m_script; }
    // Puts the block edits into the script asset's text, in memory: the
    // script as it was parsed with only the edited blocks' edited lines
    // rewritten and added blocks appended, every other line byte for byte.
    // The blocks are then parsed from that text, so they are what the script
    // says (what a game played from it runs), and the asset counts as
    // unsaved until its file is written. True when there was no edit; false
    // when there is no loaded script to hold them.
    bool StoreEdits();
    // Stores the edits, then writes the script's file when it holds unsaved
    // edits; without any nothing is written (true). False when there is no
    // script or the write failed.
    bool Save();
    // The script text StoreEdits puts in the asset.
    std::string ComposeScript() const;
    // Writes one script whose asset holds unsaved edits; true when it held
    // none or was written.
    static bool SaveScript(const Handle<AssetDatabase>& database, const Handle<TextAsset>& script);
    // Every script of the database with unsaved edits written; the paths of
    // those that could not be are added to `failed`.
    static bool SaveEditedScripts(const Handle<AssetDatabase>& database, std::vector<std::string>* failed);
    // The paths of the files SaveEditedScripts would write.
    static std::vector<std::string> EditedScriptFiles(const Handle<AssetDatabase>& database);
    // Every script of the database with unsaved edits read from its file
    // again (one whose file is gone goes back to its text as last read or
    // written): the edits are dropped, and the dialogues over it parse it anew.
    static void RevertEditedScripts(const Handle<AssetDatabase>& database);

    // Running.
    bool Advance(const Handle<GameObject>& object);
    void ApplyAssignments(const Handle<GameObject>& object);
    void GoToBlock(const char* passage);
    // Goes to the choice's passage; a choice leading to no passage ends the
    // dialogue.
    void ChooseOption(int32_t index);
    // The current block's; empty when there is none.
    Handle<StringObject> GetCurrentText() const;
    Handle<StringObject> GetCurrentActionName() const;
    int32_t FindBlock(const char* name) const;
    bool CheckJump(const Jump& jump, const Handle<GameObject>& object) const;
    // The current block when it is inside the block list, else null.
    const DialogBlock* GetCurrentBlock() const;

    // Editor access; out-of-range indexes give empty copies or do nothing.
    int32_t GetBlockCount() const { return static_cast<int32_t>(m_blocks.size()); }
    const DialogBlock* GetBlock(int32_t block) const;
    Pair GetAssignment(int32_t block, int32_t n) const;
    Pair GetChoice(int32_t block, int32_t n) const;
    Jump GetJump(int32_t block, int32_t n) const;
    void SetActionName(int32_t block, const char* text);
    // Kept without the blanks and blank lines it begins or ends with, as a
    // parse of the script it writes reads it.
    void SetBlockText(int32_t block, const char* text);
    int32_t AddBlock(const char* actionName, const char* passageName, const char* text);
    const std::map<std::string, int32_t>& GetPassages() const { return m_passages; }
    const char* GetStatus() const { return m_status.IsValid() ? m_status->CStr() : ""; }

    // True when a block names an action list: the dialogue then needs an
    // action library to play.
    bool RunsActions() const;

    // What the processor warns about, each once for the component: true the
    // first time it is taken. A text-less cycle stops at the processor's
    // count of blocks entered in one pass; a dialogue lacking its text box,
    // or the action library its blocks need, does not start.
    enum Warning : uint8_t { kWarnCycle = 1, kWarnNoTextBox = 2, kWarnNoLibrary = 4 };
    bool TakeWarning(Warning warning);
    // An action list the library lacks, warned about once by name.
    bool TakeMissingActionWarning(const std::string& name);

    Handle<GameObjectReference> textBox;
    Handle<GameObjectReference> actionLibrary;
    std::vector<ChoiceSlot> choiceSlots;
    int32_t currentBlock = -1;
    int32_t pendingBlock = -1;
    // Play state, not stored: the text boxes the processor filled with the
    // choices of `choicesBlock` (by object id), emptied once the dialogue
    // leaves that block.
    std::vector<int64_t> shownChoiceBoxes;
    int32_t choicesBlock = -1;
    // Blocks edited since the last parse, not yet stored in the script.
    uint8_t edited = 0;
    uint8_t running = 0;

protected:
    void WriteFields(FieldValue* values) override;

private:
    void WatchScript();
    void UnwatchScript();
    void AddUsedCharacters(const std::string& text) const;
    // A block whole as script lines, each ending in '\n'.
    void ComposeBlock(size_t block, std::string& out) const;
    // Logs a block whose text has lines that read back as commands.
    void WarnUnsafeText(size_t block) const;

    Handle<TextAsset> m_script;
    std::vector<DialogBlock> m_blocks;
    std::map<std::string, int32_t> m_passages;
    Handle<TextChangedEventReceiver> m_receiver;
    Handle<StringObject> m_status;
    int64_t m_eventManagerId = kEmptyId;
    // Expressions already warned about since the last parse.
    mutable std::set<std::string> m_warnedExpressions;
    uint8_t m_warned = 0;
    std::set<std::string> m_missingActionsWarned;
    // Texts the field array points at.
    std::string m_scriptName;
    // The text the blocks were parsed from.
    std::string m_source;
};

} // namespace PL
