/*
 * Turns a script's text into dialogue blocks, steps through them at run time and writes edited
 * blocks back into the text. SetScript and the change receiver lead to ParseScriptText, which
 * classifies each line and swaps in a finished list of blocks. Advance picks the current block,
 * which the text, action, choice and assignment methods then read. The setters mark what changed
 * in a block, and ComposeScript patches just those lines of the source kept from the parse. Block
 * line numbers and that source belong together, so StoreEdits parses its own result again.
 */
#include "engine/text/DialogFlowComponent.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>

#include "engine/actions/ComponentSequences.h"
#include "engine/actions/ExpressionBinding.h"
#include "engine/core/AppRoot.h"
#include "engine/core/Archive.h"
#include "engine/core/ClassFactory.h"
#include "engine/core/Log.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/TextAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/VariableScopes.h"
#include "engine/text/TextDatabase.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

// Tags of the chunks Write saves and Read looks for; several also identify the fields below.
// Changing one leaves chunks saved under the old tag unread.
constexpr uint32_t kBoxTag = FourCC("DBOX");
constexpr uint32_t kLibraryTag = FourCC("DLIB");
constexpr uint32_t kScriptTag = FourCC("DTXT");
constexpr uint32_t kSlotsTag = FourCC("DTBO");
constexpr uint32_t kSlotTag = FourCC("DTBE");
constexpr uint32_t kSlotTextTag = FourCC("OPTX");
constexpr uint32_t kSlotObjectTag = FourCC("OPMR");

// Indices into kFields and into the field values, so both lists have to keep the same order.
enum { kScriptField = 0, kBoxField, kLibraryField, kInfoField, kChoiceTextField, kChoiceObjectField };

const FieldDescriptor kFields[] = {
    {kScriptTag, "Dialog text", FieldKind::ASSET_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kBoxTag, "Target text box", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kLibraryTag, "Action library", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {FourCC("INFO"), "Length", FieldKind::LABEL, nullptr, 0, 0, nullptr, 0, 0, 0.0f, 0.0f, 0.0f},
    {kSlotTextTag, "Choice Text", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0,
     DialogFlowComponent::kMaxChoiceSlots, 0.0f, 0.0f, 0.0f},
    {kSlotObjectTag, "Choice Object", FieldKind::OBJECT_REFERENCE, nullptr, 0, 0, nullptr, 0,
     DialogFlowComponent::kMaxChoiceSlots, 0.0f, 0.0f, 0.0f},
};

const ClassDescriptor kDescriptor = {DialogFlowComponent::kTypeCode, "Dialog Flow", nullptr,
                                     static_cast<int64_t>(sizeof(kFields) / sizeof(kFields[0])), kFields};

const char* TextOf(const Handle<StringObject>& s) { return s.IsValid() ? s->CStr() : ""; }

// A trimmed copy, trimmed the way every name and expression is.
Handle<StringObject> Trimmed(int32_t pool, std::string_view text) {
    Handle<StringObject> s = StringObject::CreateFromString(pool, std::string(text));
    s->Trim();
    return s;
}

bool IsBlankOrTab(std::string_view text) {
    return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t'; });
}

// Splits at each delimiter (matched as its whole byte sequence, so a
// multi-byte character is never split), delimiters kept as pieces, empty
// pieces dropped.
void Split(std::string_view text, std::initializer_list<std::string_view> delimiters,
           std::vector<std::string_view>& out) {
    // "a==b" split at "=" gives "a", "=", "=", "b". The pieces are views into the text, which has
    // to outlive them.
    out.clear();
    size_t start = 0;
    size_t i = 0;
    while (i < text.size()) {
        size_t matched = 0;
        for (std::string_view d : delimiters) {
            if (!d.empty() && text.compare(i, d.size(), d) == 0) {
                matched = d.size();
                break;
            }
        }
        if (matched == 0) {
            ++i;
            continue;
        }
        if (i > start) out.push_back(text.substr(start, i - start));
        out.push_back(text.substr(i, matched));
        i += matched;
        start = i;
    }
    if (text.size() > start) out.push_back(text.substr(start));
}

std::string_view TrimView(std::string_view text) {
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; };
    while (!text.empty() && blank(text.front())) text.remove_prefix(1);
    while (!text.empty() && blank(text.back())) text.remove_suffix(1);
    return text;
}

// What one script line is.
struct ScriptLine {
    // Text is the default: a line that looks like a command but does not fit its form stays text.
    enum Kind { kText, kHeader, kChoice, kJump, kAssignment, kAction } kind = kText;
    std::string_view a; // header or action name; choice text; jump target; assignment name
    std::string_view b; // choice target; jump variable; assignment value
    std::string_view c; // jump value
    int32_t op = DialogFlowComponent::kEqual;
};

// Tries header, choice, jump, assignment and action in that order. The two vectors are scratch
// space passed in so that their memory is reused from line to line; the views in the result point
// into the line.
ScriptLine ClassifyLine(std::string_view line, std::vector<std::string_view>& pieces,
                        std::vector<std::string_view>& parts) {
    ScriptLine result;
    const size_t header = line.find("::");
    // The mark counts anywhere in the line, so "Shop :: Door" is a header named "Door". It is
    // tested first and therefore wins over brackets in the same line.
    if (header != std::string_view::npos) {
        std::string_view name = line.substr(header + 2);
        // Cuts off anything from a bracket or brace on: ":: Shop [tag] {x}" names the passage
        // "Shop".
        name = name.substr(0, name.find('['));
        name = name.substr(0, name.find('{'));
        result.kind = ScriptLine::kHeader;
        result.a = TrimView(name);
        return result;
    }
    Split(line, {"[", "]"}, pieces);
    // "[Run]" gives three pieces, the smallest command; "[]" gives two and stays text.
    if (pieces.size() <= 2) return result;
    size_t first = 0;
    if (pieces[0] != "[") {
        // Blanks may stand before the bracket, but with other words there, as in "Say [Run]", the
        // line is text.
        if (!IsBlankOrTab(pieces[0])) return result;
        first = 1;
    }
    if (pieces[first] != "[" || pieces.size() - first - 1 < 2) return result;
    // "[[Buy|Deal]]" gives "[", "[", "Buy|Deal", "]", "]": four pieces follow the first. Its shown
    // text is "Buy" and its target "Deal".
    if (pieces[first + 1] == "[" && pieces.size() - first - 1 >= 4) {
        Split(pieces[first + 2], {"|"}, parts);
        if (parts.size() == 3 && parts[1] == "|") {
            result.kind = ScriptLine::kChoice;
            result.a = TrimView(parts[0]);
            result.b = TrimView(parts[2]);
        } else if (parts.size() == 1) {
            result.kind = ScriptLine::kChoice;
            // Without a bar, as in "[[Shop]]", the target serves as the shown text too. More than
            // one bar, as in "[[a|b|c]]", leaves the line as text.
            result.a = result.b = TrimView(parts[0]);
        }
        return result;
    }
    const std::string_view raw = pieces[first + 1];
    const std::string_view content = TrimView(raw);
    const size_t arrow = content.find("->");
    if (arrow != std::string_view::npos) {
        const std::string_view target = TrimView(content.substr(arrow + 2));
        // A jump has to lead somewhere: "[gold ->]" stays text.
        if (target.empty()) return result;
        result.kind = ScriptLine::kJump;
        result.a = target;
        // "[gold >= 5 -> Rich]" splits ahead of the arrow into "gold ", ">", "=" and " 5 ". The
        // outer pieces are the two sides and the inner ones pick the operator, here
        // kGreaterOrEqual. "[-> Rich]" has nothing to split, so both sides stay empty and the jump
        // is unconditional.
        Split(content.substr(0, arrow), {"=", "<", ">", "!", "\xE2\x89\xA0"}, parts);
        if (parts.size() >= 3) {
            result.b = TrimView(parts.front());
            result.c = TrimView(parts.back());
            const std::string_view second = parts[1];
            const std::string_view third = parts[2];
            // Two spellings mean not equal: "!=" as two pieces, or the single multi-byte sign as
            // one.
            if ((second == "!" && third == "=") || second == "\xE2\x89\xA0") {
                result.op = DialogFlowComponent::kNotEqual;
            } else if (second == "<") {
                result.op = third == "=" ? DialogFlowComponent::kLessOrEqual : DialogFlowComponent::kLess;
            } else if (second == ">") {
                result.op = third == "=" ? DialogFlowComponent::kGreaterOrEqual : DialogFlowComponent::kGreater;
            } else {
                result.op = DialogFlowComponent::kEqual;
            }
        }
        return result;
    }
    if (content.find('=') != std::string_view::npos) {
        // The untrimmed content: "x == " has four pieces and stays text.
        Split(raw, {"="}, parts);
        // Exactly one "=" makes an assignment; "a=b=c" gives five pieces and stays text.
        if (parts.size() == 3 && parts[1] == "=") {
            result.kind = ScriptLine::kAssignment;
            result.a = TrimView(parts[0]);
            result.b = TrimView(parts[2]);
        }
        return result;
    }
    // Whatever else stands in the brackets is an action. "[ ]" arrives here with an empty name,
    // which starts a block that runs nothing.
    result.kind = ScriptLine::kAction;
    result.a = content;
    return result;
}

// The block being built while parsing.
struct BlockBuilder {
    // An empty handle means there was no such line; a valid handle to an empty string means the
    // line was there with no name, as for "[ ]".
    Handle<StringObject> actionName;
    Handle<StringObject> passageName;
    std::string text;
    std::vector<DialogFlowComponent::Pair> assignments;
    std::vector<DialogFlowComponent::Pair> choices;
    std::vector<DialogFlowComponent::Jump> jumps;
    // Line numbers count from 0, so -1 stands for a line the block does not have.
    int32_t firstLine = -1, headerLine = -1, actionLine = -1;
    std::vector<int32_t> textLines;
};

// Gives the spellings ClassifyLine reads back to the same operator, so a condition survives being
// written and parsed.
const char* OperatorText(int32_t op) {
    switch (op) {
    case DialogFlowComponent::kNotEqual: return "!=";
    case DialogFlowComponent::kGreater: return ">";
    case DialogFlowComponent::kLess: return "<";
    case DialogFlowComponent::kGreaterOrEqual: return ">=";
    case DialogFlowComponent::kLessOrEqual: return "<=";
    default: return "==";
    }
}

// The count is not trusted beyond the array's capacity, and without an array nothing is in use.
int32_t UsedElements(const FieldValue& entry) {
    if (!entry.value.elements || entry.elementCount < 0) return 0;
    return entry.elementCount < entry.capacity ? entry.elementCount : entry.capacity;
}

} // namespace

// Receiver.

void DialogFlowComponent::TextChangedEventReceiver::OnEvent(const Handle<Event>& event) {
    // Looked up by id, so the receiver holds no reference to the component. After Shutdown the id
    // is kEmptyId and the event ends here.
    auto* dialog = dynamic_cast<DialogFlowComponent*>(ObjectTable::Instance().GetObject(m_componentId));
    auto* changed = dynamic_cast<AssetChangedEvent*>(event.Get());
    if (!dialog || !changed || !changed->asset.IsValid()) return;
    if (changed->asset.GetId() != dialog->m_script.GetId()) return;
    // Holds the component until the parse is done.
    Handle<DialogFlowComponent> keep(dialog);
    // The blocks are replaced by the asset's text, so edits not yet stored go with the old ones.
    dialog->ParseScript();
}

// Set-up.

Object* DialogFlowComponent::Factory(int32_t pool) { return CreateByIdiom<DialogFlowComponent>(pool); }

const ClassDescriptor* DialogFlowComponent::GetClassDescriptor() { return &kDescriptor; }

DialogFlowComponent::DialogFlowComponent() = default;
DialogFlowComponent::~DialogFlowComponent() = default;

void DialogFlowComponent::Init() {
    const int32_t pool = GetPool();
    // Both references exist from here on; SetFields and Read put their target into them instead of
    // making new ones.
    textBox = GameObjectReference::Create(GameObjectReference::kNone, pool);
    actionLibrary = GameObjectReference::Create(GameObjectReference::kNone, pool);
    // -1 means not started or over; the next Advance then begins at block 0.
    currentBlock = -1;
    pendingBlock = -1;
    shownChoiceBoxes.clear();
    choicesBlock = -1;
    running = 0;
    edited = 0;
    m_receiver = NewObject<TextChangedEventReceiver>(pool);
    m_receiver->m_componentId = GetId();
    m_status = StringObject::Create(pool, "");
    GameComponent::Init();
    if (m_fields) {
        m_fields[kBoxField].objectReferenceMode = 2;
        m_fields[kLibraryField].objectReferenceMode = 2;
        for (int32_t field : {kChoiceTextField, kChoiceObjectField}) {
            m_fields[field].objectReferenceMode = 2;
            for (int32_t i = 0; i < m_fields[field].capacity && m_fields[field].value.elements; ++i)
                m_fields[field].value.elements[i].objectReferenceMode = 2;
        }
    }
}

// By id, not through the root: the roots may be going at exit.
void DialogFlowComponent::Shutdown() {
    UnwatchScript();
    // An event still on its way to the receiver then finds no component.
    if (m_receiver.IsValid()) m_receiver->m_componentId = kEmptyId;
    GameComponent::Shutdown();
}

void DialogFlowComponent::UnwatchScript() {
    if (!m_receiver.IsValid()) return;
    // If the event manager is already gone there is nothing to be removed from.
    if (auto* events = dynamic_cast<EventManager*>(ObjectTable::Instance().GetObject(m_eventManagerId)))
        events->RemoveReceiver(Handle<EventManager::EventReceiver>(m_receiver));
    // Marks the receiver as unregistered, so WatchScript does not take it for one that still
    // listens to the script.
    m_receiver->m_type = 0;
}

// Listens to changes of the present script, using the asset's id as the event type. Calling it
// again for the same script does not register twice.
void DialogFlowComponent::WatchScript() {
    if (!m_receiver.IsValid()) return;
    const int64_t type = m_script.IsValid() ? m_script.GetId() : 0;
    // The second test lets a call made before there was an event manager be repeated once there is
    // one.
    if (m_receiver->m_type == type && m_eventManagerId != kEmptyId) return;
    UnwatchScript();
    // After UnwatchScript, which removes the receiver under its old type and then sets the type to
    // 0.
    m_receiver->m_type = type;
    if (!m_script.IsValid() || !HasAppRoot(GetPool())) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->eventManager.IsValid()) return;
    m_eventManagerId = root->eventManager.GetId();
    root->eventManager->AddReceiver(Handle<EventManager::EventReceiver>(m_receiver));
}

void DialogFlowComponent::SetScript(const Handle<TextAsset>& asset) {
    m_script = asset;
    WatchScript();
    // A script that is not loaded yet leaves the old blocks in place; OnEvent parses it when a
    // change is reported.
    if (m_script.IsValid() && m_script->IsLoaded()) ParseScript();
}

// Parsing.

void DialogFlowComponent::AddUsedCharacters(const std::string& text) const {
    // Without an app root or a text database this does nothing, so parsing depends on neither.
    if (text.empty() || !HasAppRoot(GetPool())) return;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid()) return;
    Handle<TextDatabase> database = root->GetTextDatabase();
    if (database.IsValid()) database->AddUsedCharacters(text.c_str());
}

void DialogFlowComponent::ParseScript() {
    if (!m_script.IsValid() || !m_script->IsLoaded() || !m_script->GetText().IsValid()) return;
    // A copy: a receiver may swap the asset's string while we read.
    Handle<StringObject> text = m_script->GetText();
    ParseScriptText(text->Str());
}

void DialogFlowComponent::ParseScriptText(std::string_view text) {
    const int32_t pool = GetPool();
    std::vector<DialogBlock> blocks;
    std::map<std::string, int32_t> passages;
    BlockBuilder building;
    std::vector<std::string_view> pieces;
    std::vector<std::string_view> parts;

    int32_t lineNumber = 0;
    // Closes the block being built and starts a fresh one. With `stop` set, Advance ends the
    // dialogue after the block unless a jump is taken; otherwise it runs on into the next one.
    auto finish = [&](bool stop) {
        // Blank lines alone (before the first passage, say) make no block: an
        // empty one would end the dialogue before it began.
        const bool keep = building.firstLine >= 0 &&
                          (building.actionName.IsValid() || building.passageName.IsValid() || !building.text.empty() ||
                           !building.assignments.empty() || !building.choices.empty());
        if (keep) {
            DialogBlock block;
            block.actionName = building.actionName;
            block.passageName = building.passageName;
            // Trimming removes the line ends collected from command lines around the text.
            block.text = Trimmed(pool, building.text);
            block.assignments = std::move(building.assignments);
            block.choices = std::move(building.choices);
            block.jumps = std::move(building.jumps);
            block.stop = stop ? 1 : 0;
            block.firstLine = building.firstLine;
            // The line that opens the next block, or one past the last line, so the end is
            // exclusive.
            block.endLine = lineNumber;
            block.headerLine = building.headerLine;
            block.actionLine = building.actionLine;
            block.textLines = std::move(building.textLines);
            AddUsedCharacters(block.text->Str());
            for (const Pair& choice : block.choices) AddUsedCharacters(choice.second->Str());
            const int32_t index = static_cast<int32_t>(blocks.size());
            // When two passages share a name the later one replaces the earlier, and jumps lead to
            // the later.
            if (block.passageName.IsValid()) passages[block.passageName->Str()] = index;
            blocks.push_back(std::move(block));
        }
        building = BlockBuilder();
    };

    size_t position = 0;
    // Includes the position just past the end, so "a\n" counts as two lines, the second one empty.
    // SplitLines counts the same way, which keeps the line numbers valid in ComposeScript.
    while (position <= text.size()) {
        const size_t end = text.find('\n', position);
        std::string_view line = text.substr(position, end == std::string_view::npos ? text.size() - position
                                                                                    : end - position);
        // A CRLF line end is a line end: the script plays as with LF. So is
        // a CR ending the last line, which a line added after it makes one.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty()) {
            const ScriptLine parsed = ClassifyLine(line, pieces, parts);
            switch (parsed.kind) {
            case ScriptLine::kHeader:
                // A passage does not run into the next one by itself, so the block before a header
                // stops.
                finish(true);
                building.passageName = StringObject::CreateFromString(pool, std::string(parsed.a));
                building.headerLine = lineNumber;
                break;
            case ScriptLine::kAction:
                // An action opens its own block even straight below a header: ":: Shop" then
                // "[Run]" gives a block with just the passage name, which runs on into the
                // action's block. A block with choices stops, since one of them has to be chosen.
                finish(!building.choices.empty());
                building.actionName = StringObject::CreateFromString(pool, std::string(parsed.a));
                building.actionLine = lineNumber;
                break;
            case ScriptLine::kChoice:
                // The pair holds the target first and the shown text second, the reverse of the
                // order in the script.
                building.choices.emplace_back(StringObject::CreateFromString(pool, std::string(parsed.b)),
                                              StringObject::CreateFromString(pool, std::string(parsed.a)));
                break;
            case ScriptLine::kAssignment:
                building.assignments.emplace_back(StringObject::CreateFromString(pool, std::string(parsed.a)),
                                                  StringObject::CreateFromString(pool, std::string(parsed.b)));
                break;
            case ScriptLine::kJump: {
                Jump jump;
                jump.target = StringObject::CreateFromString(pool, std::string(parsed.a));
                jump.variable = StringObject::CreateFromString(pool, std::string(parsed.b));
                jump.value = StringObject::CreateFromString(pool, std::string(parsed.c));
                jump.op = parsed.op;
                building.jumps.push_back(std::move(jump));
                break;
            }
            case ScriptLine::kText:
                building.text.append(line);
                // ComposeScript later replaces exactly these lines when the text is edited.
                building.textLines.push_back(lineNumber);
                break;
            }
            // After the switch, because a header or action has just reset the builder and is
            // itself the first line of the new block.
            if (building.firstLine < 0) building.firstLine = lineNumber;
        }
        if (end == std::string_view::npos) break;
        // Added for command lines as well, so blank lines inside a text are kept; those at its
        // ends are trimmed away in `finish`.
        building.text.push_back('\n');
        position = end + 1;
        ++lineNumber;
    }
    ++lineNumber; // past the last line
    if (building.actionName.IsValid() || building.passageName.IsValid()) finish(!building.choices.empty());

    m_blocks = std::move(blocks);
    m_passages = std::move(passages);
    // The line numbers in the blocks refer to this text, which ComposeScript patches; the asset's
    // own string may change meanwhile.
    m_source.assign(text);
    // A condition that still does not compile is reported again after a new parse.
    m_warnedExpressions.clear();
    if (!m_status.IsValid()) m_status = StringObject::Create(pool, "");
    m_status->Format("%d blocks", static_cast<int>(m_blocks.size()));
    edited = 0;
    if (m_fields) WriteFields(m_fields);
}

// Running.

const DialogFlowComponent::DialogBlock* DialogFlowComponent::GetBlock(int32_t block) const {
    // The pointer leads into the block list, so it is good until the next parse or AddBlock.
    if (block < 0 || block >= GetBlockCount()) return nullptr;
    return &m_blocks[static_cast<size_t>(block)];
}

const DialogFlowComponent::DialogBlock* DialogFlowComponent::GetCurrentBlock() const { return GetBlock(currentBlock); }

int32_t DialogFlowComponent::FindBlock(const char* name) const {
    if (!name) return -1;
    auto it = m_passages.find(name);
    return it == m_passages.end() ? -1 : it->second;
}

// Moves to the next block: a pending target first, then the start, then the first jump that
// passes, then the following block. Returns false when the dialogue is over, and the call after
// that starts again at block 0.
bool DialogFlowComponent::Advance(const Handle<GameObject>& object) {
    const int32_t count = GetBlockCount();
    if (pendingBlock >= 0) {
        currentBlock = pendingBlock;
        pendingBlock = -1;
    } else if (currentBlock < 0) {
        currentBlock = 0;
    } else if (const DialogBlock* block = GetCurrentBlock()) {
        // A copy: a jump's expressions run game code.
        const std::vector<Jump> jumps = block->jumps;
        const bool stop = block->stop != 0;
        bool taken = false;
        for (const Jump& jump : jumps) {
            if (!CheckJump(jump, object)) continue;
            // An unknown target gives -1 and ends the dialogue. `taken` is set all the same, so
            // the next block does not step in for it.
            currentBlock = FindBlock(TextOf(jump.target));
            taken = true;
            break;
        }
        if (!taken) currentBlock = stop ? -1 : currentBlock + 1;
    } else {
        // Past the end after a re-parse shortened the blocks.
        currentBlock = -1;
    }
    running = 1;
    // Covers running past the last block, a script without blocks, and a pending index that no
    // longer exists: with 5 blocks, going on from block 4 gives 5 and ends here.
    if (currentBlock >= count) currentBlock = -1;
    if (currentBlock < 0) {
        currentBlock = -1;
        running = 0;
        return false;
    }
    return true;
}

bool DialogFlowComponent::CheckJump(const Jump& jump, const Handle<GameObject>& object) const {
    // A jump without both sides of a condition is unconditional.
    if (!jump.variable.IsValid() || !jump.value.IsValid() || jump.variable->Length() == 0 ||
        jump.value->Length() == 0)
        return true;
    ExpressionBindings bindings;
    BindExpressionVariables(bindings, object, GetPool());
    std::unique_ptr<Expression> a;
    std::unique_ptr<Expression> b;
    // CompileExpression returns 0 for success. If the first side fails the second is not compiled.
    const bool compiled = CompileExpression(jump.variable, &a, bindings) == 0 && a &&
                          CompileExpression(jump.value, &b, bindings) == 0 && b;
    if (!compiled) {
        const std::string condition =
            jump.variable->Str() + " " + OperatorText(jump.op) + " " + jump.value->Str();
        // The set takes a condition once, so a jump met again and again logs one line per parse.
        if (m_warnedExpressions.insert(condition).second)
            PL_LOG("Warning: dialog condition \"%s\" does not compile; its jump is taken", condition.c_str());
        return true;
    }
    const double x = a->Evaluate();
    const double y = b->Evaluate();
    // Equality is judged in float with a tolerance of 1e-5, so 4.999999 equals 5 and also passes
    // ">= 5". The strict operators compare the doubles as they are.
    const float d = std::fabs(static_cast<float>(x) - static_cast<float>(y));
    const bool same = d < 1e-5f;
    switch (jump.op) {
    case kEqual: return same;
    case kNotEqual: return !same;
    case kGreater: return x > y;
    case kLess: return x < y;
    case kGreaterOrEqual: return x >= y || same;
    case kLessOrEqual: return x <= y || same;
    default: return true;
    }
}

// Carries out the current block's assignments in script order. Each is evaluated after the ones
// before it were stored, so "[a = 1]" followed by "[b = a + 1]" sets b to 2.
void DialogFlowComponent::ApplyAssignments(const Handle<GameObject>& object) {
    const DialogBlock* block = GetCurrentBlock();
    if (!block || block->assignments.empty()) return;
    // A copy, because the block pointer leads into m_blocks, which a new parse replaces.
    const std::vector<Pair> assignments = block->assignments;
    const int32_t pool = GetPool();
    ExpressionBindings bindings;
    ExpressionBindingStamp stamp;
    BindExpressionVariables(bindings, object, pool, &stamp);
    for (const Pair& assignment : assignments) {
        if (!assignment.first.IsValid()) continue;
        const std::string& name = assignment.first->Str();
        Handle<VariableDatabase> database = FindVariableDatabase(name, object, pool);
        // A name found in no scope is skipped; no variable is created for it.
        if (!database.IsValid()) continue;
        // The bindings point into variable records: bind again once they moved.
        if (!IsExpressionBindingCurrent(stamp, pool)) BindExpressionVariables(bindings, object, pool, &stamp);
        std::unique_ptr<Expression> value;
        // An expression that does not compile leaves its variable as it was, and the remaining
        // assignments still run.
        if (CompileExpression(assignment.second, &value, bindings) != 0 || !value) continue;
        database->SetValueById(database->GetId(name), value->Evaluate());
    }
}

// Just notes the target; it becomes the current block at the next Advance. An unknown passage
// clears `running` but leaves the current block in place.
void DialogFlowComponent::GoToBlock(const char* passage) {
    const int32_t index = FindBlock(passage);
    if (index < 0) {
        running = 0;
        return;
    }
    pendingBlock = index;
    running = 1;
}

void DialogFlowComponent::ChooseOption(int32_t index) {
    const DialogBlock* block = GetCurrentBlock();
    if (!block || index < 0 || index >= static_cast<int32_t>(block->choices.size())) return;
    // The first of the pair is the target. The handle keeps the name alive while it is used below.
    const Handle<StringObject> target = block->choices[static_cast<size_t>(index)].first;
    const char* passage = target.IsValid() ? target->CStr() : nullptr;
    if (FindBlock(passage) < 0) {
        // Past the choices is nowhere to go: the dialogue is over, as at a
        // jump to an unknown passage.
        currentBlock = -1;
        pendingBlock = -1;
        running = 0;
        return;
    }
    GoToBlock(passage);
}

Handle<StringObject> DialogFlowComponent::GetCurrentText() const {
    const DialogBlock* block = GetCurrentBlock();
    return block ? block->text : Handle<StringObject>();
}

Handle<StringObject> DialogFlowComponent::GetCurrentActionName() const {
    const DialogBlock* block = GetCurrentBlock();
    return block ? block->actionName : Handle<StringObject>();
}

bool DialogFlowComponent::RunsActions() const {
    // A block opened by "[ ]" has a name of length 0 and does not count.
    return std::any_of(m_blocks.begin(), m_blocks.end(), [](const DialogBlock& block) {
        return block.actionName.IsValid() && block.actionName->Length() > 0;
    });
}

// True the first time a given warning is asked for, false from then on: one bit per warning is
// kept in m_warned.
bool DialogFlowComponent::TakeWarning(Warning warning) {
    if (m_warned & warning) return false;
    m_warned |= warning;
    return true;
}

bool DialogFlowComponent::TakeMissingActionWarning(const std::string& name) {
    return m_missingActionsWarned.insert(name).second;
}

// Editor access.

DialogFlowComponent::Pair DialogFlowComponent::GetAssignment(int32_t block, int32_t n) const {
    const DialogBlock* b = GetBlock(block);
    // Either index out of range gives an empty pair, so callers have to test the handles.
    if (!b || n < 0 || n >= static_cast<int32_t>(b->assignments.size())) return {};
    return b->assignments[static_cast<size_t>(n)];
}

DialogFlowComponent::Pair DialogFlowComponent::GetChoice(int32_t block, int32_t n) const {
    const DialogBlock* b = GetBlock(block);
    if (!b || n < 0 || n >= static_cast<int32_t>(b->choices.size())) return {};
    return b->choices[static_cast<size_t>(n)];
}

DialogFlowComponent::Jump DialogFlowComponent::GetJump(int32_t block, int32_t n) const {
    const DialogBlock* b = GetBlock(block);
    if (!b || n < 0 || n >= static_cast<int32_t>(b->jumps.size())) return {};
    return b->jumps[static_cast<size_t>(n)];
}

void DialogFlowComponent::SetActionName(int32_t block, const char* text) {
    if (!GetBlock(block)) return;
    m_blocks[static_cast<size_t>(block)].actionName = StringObject::Create(GetPool(), text ? text : "");
    // ComposeScript rewrites just the parts marked here; an unmarked block keeps its lines as they
    // are in the file.
    m_blocks[static_cast<size_t>(block)].changed |= kActionEdited;
    edited = 1;
}

void DialogFlowComponent::SetBlockText(int32_t block, const char* text) {
    if (!GetBlock(block)) return;
    // As the script reads it back: the blank lines (and blanks) a text
    // begins or ends with would be lines written that no block shows.
    Handle<StringObject> kept = Trimmed(GetPool(), text ? text : "");
    // Edited text may hold characters the script did not, so it is reported as the parser does.
    AddUsedCharacters(kept->Str());
    m_blocks[static_cast<size_t>(block)].text = std::move(kept);
    m_blocks[static_cast<size_t>(block)].changed |= kTextEdited;
    edited = 1;
}

// The new block has no lines in the source, which is how ComposeScript knows to write it whole at
// the end. Its passage is not in the name map until StoreEdits has parsed the script again, so
// FindBlock does not find it before that.
int32_t DialogFlowComponent::AddBlock(const char* actionName, const char* passageName, const char* text) {
    const int32_t pool = GetPool();
    DialogBlock block;
    if (actionName) block.actionName = StringObject::Create(pool, actionName);
    if (passageName) block.passageName = StringObject::Create(pool, passageName);
    block.text = StringObject::Create(pool, text ? text : "");
    m_blocks.push_back(std::move(block));
    edited = 1;
    return GetBlockCount() - 1;
}

// Writing the blocks back as script text.

namespace {

// The lines of a text, split at each '\n' (a '\r' before it stays in the
// line): joined again with '\n' they give the text byte for byte.
std::vector<std::string> SplitLines(std::string_view text) {
    // "a\nb\n" gives "a", "b" and "". Even an empty text gives one line, so the result has a last
    // element to look at.
    std::vector<std::string> lines;
    for (size_t start = 0;;) {
        const size_t end = text.find('\n', start);
        lines.emplace_back(text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return lines;
}

// Appends the lines of a text written here, each without its line end (the
// writer gives every one the file's own).
void AddLines(std::vector<std::string>& out, std::string_view text) {
    for (std::string& line : SplitLines(text)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        out.push_back(std::move(line));
    }
}

// The line end most of the file's lines end with; LF for a file without any
// and when as many end in LF as in CRLF.
const char* FileLineEnd(std::string_view text) {
    size_t crlf = 0, lf = 0;
    for (size_t i = 0; i < text.size(); ++i)
        if (text[i] == '\n') ++(i > 0 && text[i - 1] == '\r' ? crlf : lf);
    return crlf > lf ? "\r\n" : "\n";
}

} // namespace

// Writes a whole block as script text, in the order header, action, text, assignments, jumps,
// choices. At least one line comes out, since a block with neither passage nor action gets "[ ]",
// and ComposeScript relies on that when it removes the final line end.
void DialogFlowComponent::ComposeBlock(size_t k, std::string& out) const {
    const DialogBlock& block = m_blocks[k];
    const bool hasPassage = block.passageName.IsValid();
    const bool hasAction = block.actionName.IsValid() && block.actionName->Length() > 0;
    if (hasPassage) out += ":: " + block.passageName->Str() + "\n";
    // "[]" would read as text; "[ ]" reads as a block that runs nothing.
    if (hasAction)
        out += "[" + block.actionName->Str() + "]\n";
    else if (!hasPassage)
        out += "[ ]\n";
    const std::string text = block.text.IsValid() ? block.text->Str() : std::string();
    if (!text.empty()) {
        WarnUnsafeText(k);
        out += text + "\n";
    }
    for (const Pair& a : block.assignments) {
        out += '[';
        out += TextOf(a.first);
        out += " = ";
        out += TextOf(a.second);
        out += "]\n";
    }
    for (const Jump& j : block.jumps) {
        // The same test as in CheckJump: a jump it would take without a condition is written
        // without one.
        const bool conditional = j.variable.IsValid() && j.value.IsValid() && j.variable->Length() > 0 &&
                                 j.value->Length() > 0;
        if (conditional)
            out += "[" + j.variable->Str() + " " + OperatorText(j.op) + " " + j.value->Str() + " -> " +
                   TextOf(j.target) + "]\n";
        else
            out += std::string("[-> ") + TextOf(j.target) + "]\n";
    }
    // Shown text before target, the order ClassifyLine expects, while the pair holds them the
    // other way round.
    for (const Pair& c : block.choices)
        out += "[[" + std::string(TextOf(c.second)) + "|" + TextOf(c.first) + "]]\n";
}

// Puts the text through the parser's own classification. A text line such as "[Run]" would come
// back as an action; the text is still written, and the log names the block.
void DialogFlowComponent::WarnUnsafeText(size_t k) const {
    std::vector<std::string_view> pieces;
    std::vector<std::string_view> parts;
    const DialogBlock& block = m_blocks[k];
    const std::string text = block.text.IsValid() ? block.text->Str() : std::string();
    bool unsafe = false;
    for (size_t start = 0; start <= text.size();) {
        const size_t end = text.find('\n', start);
        std::string_view line(text.data() + start, (end == std::string::npos ? text.size() : end) - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (!line.empty() && ClassifyLine(line, pieces, parts).kind != ScriptLine::kText) unsafe = true;
        if (end == std::string::npos) break;
        start = end + 1;
    }
    if (!unsafe) return;
    const bool hasPassage = block.passageName.IsValid();
    const bool hasAction = block.actionName.IsValid() && block.actionName->Length() > 0;
    PL_LOG("Warning: dialog block %d (%s) has text lines that read back as script commands", int(k),
           hasPassage ? block.passageName->CStr() : (hasAction ? block.actionName->CStr() : "unnamed"));
}

// Builds the new script by patching the source of the last parse. The first loop notes for each
// source line what goes before it, after it or in its place, and whether it is dropped; the second
// joins the result. Lines of unedited blocks keep their content and line ends.
std::string DialogFlowComponent::ComposeScript() const {
    const std::vector<std::string> lines = SplitLines(m_source);
    const size_t count = lines.size();
    // An empty file counts as ending in a line end: added blocks end in one.
    const bool endsWithLineEnd = lines.back().empty();
    const std::string lineEnd = FileLineEnd(m_source);
    // Lines written here, without line ends: before and after each line of
    // the file, and the added blocks after the last.
    std::vector<std::vector<std::string>> before(count), after(count);
    std::vector<uint8_t> dropped(count, 0);
    std::vector<std::optional<std::string>> replaced(count);
    std::vector<std::string> appended;
    auto valid = [&](int32_t line) { return line >= 0 && static_cast<size_t>(line) < count; };
    auto at = [](int32_t line) { return static_cast<size_t>(line); };

    for (size_t k = 0; k < m_blocks.size(); ++k) {
        const DialogBlock& block = m_blocks[k];
        if (!valid(block.firstLine)) {
            // Added since the parse: written whole after the last line.
            std::string text;
            ComposeBlock(k, text);
            text.pop_back(); // the last line's end: the joining gives it
            AddLines(appended, text);
            continue;
        }
        if (!block.changed) continue;
        const bool hasAction = block.actionName.IsValid() && block.actionName->Length() > 0;
        // An action line added where the block had none: the block's text,
        // when it had none either, follows it there.
        std::vector<std::string>* addedAction = nullptr;
        if (block.changed & kActionEdited) {
            const std::string line = hasAction ? "[" + block.actionName->Str() + "]" : std::string("[ ]");
            if (valid(block.actionLine)) {
                // Below a header the action line can go. Without a header it becomes "[ ]",
                // because that line is what opens the block.
                if (!hasAction && valid(block.headerLine)) dropped[at(block.actionLine)] = 1;
                else replaced[at(block.actionLine)] = line;
            } else if (hasAction) {
                // A new action goes right below the header, or above the first line of a block
                // that has none.
                addedAction = valid(block.headerLine) ? &after[at(block.headerLine)] : &before[at(block.firstLine)];
                addedAction->push_back(line);
            }
        }
        if (!(block.changed & kTextEdited)) continue;
        const std::string text = block.text.IsValid() ? block.text->Str() : std::string();
        std::vector<std::string> textLines;
        if (!text.empty()) {
            WarnUnsafeText(k);
            AddLines(textLines, text);
        }
        std::vector<std::string>* place = addedAction;
        if (!block.textLines.empty()) {
            // The old text's lines, and the blank lines among them, give way
            // to the new text; command lines among them stay. Appended: an
            // action line added to a text-only block went there first.
            const int32_t first = block.textLines.front(), last = block.textLines.back();
            for (int32_t line = first; line <= last; ++line) {
                const std::string& old = lines[at(line)];
                const bool blank = old.empty() || old == "\r";
                if (blank || std::find(block.textLines.begin(), block.textLines.end(), line) != block.textLines.end())
                    dropped[at(line)] = 1;
            }
            place = &before[at(first)];
        } else if (!place) {
            // A block without text so far gets it below its action, else below its header, else
            // above its first line.
            place = valid(block.actionLine)   ? &after[at(block.actionLine)]
                    : valid(block.headerLine) ? &after[at(block.headerLine)]
                                              : &before[at(block.firstLine)];
        }
        place->insert(place->end(), textLines.begin(), textLines.end());
    }

    // Each line with the end it goes out with: a line of the file keeps its
    // own, a line written here (or the file's last, once followed) takes the
    // file's; the script's last line ends as the file's did.
    struct OutLine {
        std::string body;
        std::string end;
    };
    std::vector<OutLine> out;
    out.reserve(count + appended.size());
    // An empty end marks a line that takes the file's usual line end when joined.
    auto fresh = [&](std::vector<std::string>& added) {
        for (std::string& line : added) out.push_back({std::move(line), std::string()});
    };
    for (size_t i = 0; i < count; ++i) {
        fresh(before[i]);
        // The empty piece after a final line end is not a line of its own. Leaving it out keeps a
        // blank line from appearing ahead of added blocks.
        const bool terminator = i + 1 == count && endsWithLineEnd;
        if (!dropped[i] && !terminator) {
            std::string body = lines[i];
            std::string end;
            if (i + 1 < count) {
                end = "\n";
                // The CR moves from the body to the end, so a replaced line keeps the CRLF of the
                // line it replaces.
                if (!body.empty() && body.back() == '\r') {
                    body.pop_back();
                    end = "\r\n";
                }
            }
            out.push_back({replaced[i] ? std::move(*replaced[i]) : std::move(body), std::move(end)});
        }
        fresh(after[i]);
    }
    fresh(appended);
    std::string text;
    for (size_t i = 0; i < out.size(); ++i) {
        text += out[i].body;
        // Adding "[Run]" to "a\nb" gives "a\nb\n[Run]": the old last line had no end and takes the
        // file's, while the new last line stays without one as before.
        if (i + 1 < out.size() || endsWithLineEnd) text += out[i].end.empty() ? lineEnd : out[i].end;
    }
    return text;
}

// Puts the edited blocks into the asset's text but writes no file; Save does that. Returns false
// when there are edits but no loaded script to take them.
bool DialogFlowComponent::StoreEdits() {
    if (!edited) return true;
    if (!m_script.IsValid() || !m_script->IsLoaded()) return false;
    const std::string text = ComposeScript();
    // Before SetText, while the asset still holds the old text; RevertEditedScripts can go back to
    // it.
    m_script->KeepSavedText();
    m_script->SetText(StringObject::CreateFromString(m_script->GetPool(), text));
    m_script->SetUnsaved(true);
    // A script edited down to nothing is still a script.
    m_script->SetEmptyFileAllowed(true);
    // The blocks' line numbers still refer to the old source; parsing the new text renews both and
    // clears `edited`.
    ParseScriptText(text);
    // Other dialogues over the same script read it again.
    if (HasAppRoot(GetPool())) {
        Handle<AppRoot> root = GetAppRoot(GetPool());
        if (root.IsValid() && root->assetDatabase.IsValid())
            root->assetDatabase->PostAssetChanged(Handle<Asset>(m_script));
    }
    return true;
}

bool DialogFlowComponent::Save() {
    if (!m_script.IsValid() || !HasAppRoot(GetPool())) return false;
    Handle<AppRoot> root = GetAppRoot(GetPool());
    if (!root.IsValid() || !root->assetDatabase.IsValid()) return false;
    // First the blocks go into the asset, then the asset into its file. If the file cannot be
    // written the asset stays marked as unsaved and a later call tries again.
    if (!StoreEdits()) return false;
    return SaveScript(root->assetDatabase, m_script);
}

bool DialogFlowComponent::SaveScript(const Handle<AssetDatabase>& database, const Handle<TextAsset>& script) {
    // Nothing edited: the file stays as it is, its time too.
    if (!script.IsValid() || !script->IsUnsaved()) return true;
    if (!database.IsValid() || !database->Save(Handle<Asset>(script))) {
        PL_LOG("Error: the dialog script \"%s\" could not be saved", script->GetName());
        return false;
    }
    // Cleared after a successful write, so a script that failed is still found by UnsavedScripts.
    script->SetUnsaved(false);
    script->NoteFileGone(false);
    return true;
}

namespace {

// Gathers handles into a list of its own, so callers can save, reload or post changes without
// walking the database's assets at the same time. An empty database handle gives an empty list.
std::vector<Handle<TextAsset>> UnsavedScripts(const Handle<AssetDatabase>& database) {
    std::vector<Handle<Asset>> assets;
    if (database.IsValid()) database->GetAllAssets(assets);
    std::vector<Handle<TextAsset>> scripts;
    for (const Handle<Asset>& asset : assets)
        if (auto* text = dynamic_cast<TextAsset*>(asset.Get()); text && text->IsUnsaved())
            scripts.emplace_back(text);
    return scripts;
}

} // namespace

bool DialogFlowComponent::SaveEditedScripts(const Handle<AssetDatabase>& database, std::vector<std::string>* failed) {
    bool saved = true;
    // Goes on after a failure, so one file that cannot be written does not keep the others from
    // being saved.
    for (const Handle<TextAsset>& script : UnsavedScripts(database)) {
        if (SaveScript(database, script)) continue;
        saved = false;
        if (failed) failed->push_back(database->ResolvePath(script->GetName()));
    }
    return saved;
}

std::vector<std::string> DialogFlowComponent::EditedScriptFiles(const Handle<AssetDatabase>& database) {
    std::vector<std::string> files;
    for (const Handle<TextAsset>& script : UnsavedScripts(database))
        files.push_back(database->ResolvePath(script->GetName()));
    return files;
}

void DialogFlowComponent::RevertEditedScripts(const Handle<AssetDatabase>& database) {
    for (const Handle<TextAsset>& script : UnsavedScripts(database)) {
        // A file another program removed (or put a folder in place of)
        // offers no passages: the script goes back to its text as last read
        // or written, which the file put back as it was still holds.
        const Handle<StringObject> saved = script->GetSavedText();
        // Taken when there is a kept text and the file cannot be read; otherwise the script is
        // reloaded below.
        if (saved.IsValid() && !database->FileReads(database->ResolvePath(script->GetName()))) {
            script->SetText(saved);
            script->SetUnsaved(false);
            // There is no reload on this path, so the dialogues using the script are told here to
            // parse the restored text.
            database->PostAssetChanged(Handle<Asset>(script));
            continue;
        }
        database->Reload(script->GetName());
    }
}

// Fields and chunks.

void DialogFlowComponent::WriteFields(FieldValue* values) {
    if (!values) return;
    const int32_t pool = GetPool();
    m_scriptName = m_script.IsValid() && m_script->GetName() ? m_script->GetName() : "";
    SetFieldText(values[kScriptField], m_scriptName.c_str());
    values[kBoxField].value.id = GameObjectReference::GetTargetId(textBox, pool);
    values[kLibraryField].value.id = GameObjectReference::GetTargetId(actionLibrary, pool);
    SetFieldText(values[kInfoField], GetStatus());
    for (int32_t field : {kChoiceTextField, kChoiceObjectField}) {
        FieldValue& array = values[field];
        if (!array.value.elements) continue;
        // More slots than the array can hold are cut off in the fields; the component keeps them.
        const int32_t count = std::min(static_cast<int32_t>(choiceSlots.size()), array.capacity);
        for (int32_t i = 0; i < array.capacity; ++i) {
            int64_t id = -1;
            if (i < count) {
                const ChoiceSlot& slot = choiceSlots[static_cast<size_t>(i)];
                id = GameObjectReference::GetTargetId(field == kChoiceTextField ? slot.text : slot.object, pool);
            }
            // Elements past the used ones are set to 0, so no ids of a longer list stay behind.
            array.value.elements[i].value.id = i < count ? id : 0;
        }
        array.elementCount = count;
    }
}

bool DialogFlowComponent::SetFields(const FieldValue* values) {
    // Values laid out for another class are refused before anything is changed.
    if (!FieldValuesMatch(&kDescriptor, values)) return false;
    const int32_t pool = GetPool();
    GameObjectReference::SetTargetId(textBox, values[kBoxField].value.id);
    GameObjectReference::SetTargetId(actionLibrary, values[kLibraryField].value.id);
    const std::string name = FieldText(values[kScriptField]);
    if (!name.empty() && HasAppRoot(pool)) {
        Handle<AppRoot> root = GetAppRoot(pool);
        if (root.IsValid() && root->assetDatabase.IsValid()) {
            Handle<TextAsset> asset = root->assetDatabase->GetTextAsset(name.c_str(), true);
            // An empty name or the same asset leaves the script alone: setting it again would
            // parse it and lose edits not yet stored.
            if (asset.IsValid() && asset != m_script) SetScript(asset);
        }
    }
    const FieldValue& texts = values[kChoiceTextField];
    const FieldValue& objects = values[kChoiceObjectField];
    if (texts.changed || objects.changed) {
        const int32_t count = UsedElements(texts);
        const int32_t objectCount = UsedElements(objects);
        // Grown to the longer of the two lists so that both loops can write, then cut below to the
        // number of texts: 3 texts and 5 objects give 5 slots here and 3 in the end.
        if (static_cast<int32_t>(choiceSlots.size()) < std::max(count, objectCount))
            choiceSlots.resize(static_cast<size_t>(std::max(count, objectCount)));
        for (int32_t i = 0; i < count; ++i) {
            ChoiceSlot& slot = choiceSlots[static_cast<size_t>(i)];
            // Slots read from an archive may lack a reference, so one is made when it is first
            // needed.
            if (!slot.text.IsValid()) slot.text = GameObjectReference::Create(GameObjectReference::kNone, pool);
            GameObjectReference::SetTargetId(slot.text, texts.value.elements[i].value.id);
        }
        for (int32_t i = 0; i < objectCount; ++i) {
            ChoiceSlot& slot = choiceSlots[static_cast<size_t>(i)];
            if (!slot.object.IsValid()) slot.object = GameObjectReference::Create(GameObjectReference::kNone, pool);
            GameObjectReference::SetTargetId(slot.object, objects.value.elements[i].value.id);
        }
        choiceSlots.resize(static_cast<size_t>(count));
    }
    // Shows the fields as they were taken over, with the cut list and the script's status.
    if (m_fields) WriteFields(m_fields);
    return true;
}

// Saves the references, the script's name and the choice slots as child chunks of one marker
// chunk. Returns that chunk, or -1 when it cannot be added.
int32_t DialogFlowComponent::Write(const Handle<Archive>& archive, int32_t parentChunk, uint8_t exportFlag) const {
    (void)exportFlag;
    const int32_t chunk = WriteMarkerChunk(archive, kTypeCode, parentChunk);
    if (chunk < 0) return -1;
    const uint64_t box = textBox.IsValid() ? textBox->GetValue() : 0;
    const uint64_t library = actionLibrary.IsValid() ? actionLibrary->GetValue() : 0;
    archive->AddChunk(kBoxTag, chunk, &box, sizeof box, true);
    archive->AddChunk(kLibraryTag, chunk, &library, sizeof library, true);
    // "none" stands for no script; Read treats it the same as an empty name.
    const char* name = m_script.IsValid() && m_script->GetName() && m_script->GetName()[0] ? m_script->GetName()
                                                                                           : "none";
    archive->AddChunk(kScriptTag, chunk, name, std::strlen(name) + 1, true);
    if (!choiceSlots.empty()) {
        const uint32_t count = static_cast<uint32_t>(choiceSlots.size());
        const int32_t slots = archive->AddChunk(kSlotsTag, chunk, &count, sizeof count, true);
        for (const ChoiceSlot& slot : choiceSlots) {
            // A slot gets its entry even when both references are missing, so the slots after it
            // keep their positions.
            const int32_t entry = WriteMarkerChunk(archive, kSlotTag, slots);
            if (entry < 0) continue;
            if (slot.text.IsValid()) WriteReferenceChunk(archive, kSlotTextTag, entry, slot.text);
            if (slot.object.IsValid()) WriteReferenceChunk(archive, kSlotObjectTag, entry, slot.object);
        }
    }
    return chunk;
}

void DialogFlowComponent::Read(const Handle<Archive>& archive, int32_t chunk) {
    if (!archive.IsValid() || chunk < 0) return;
    const int32_t pool = GetPool();
    uint64_t value = 0;
    // A missing chunk sets the reference to 0, so no earlier target stays behind.
    if (textBox.IsValid()) textBox->SetValue(ReadReferenceChunk(archive, kBoxTag, chunk, &value) ? value : 0);
    value = 0;
    if (actionLibrary.IsValid())
        actionLibrary->SetValue(ReadReferenceChunk(archive, kLibraryTag, chunk, &value) ? value : 0);

    const int32_t script = archive->FindChild(kScriptTag, chunk);
    if (script >= 0) {
        // Bounded by the chunk: the text need not end in a NUL.
        const std::string name(archive->GetChunkText(script));
        if (!name.empty() && name != "none" && HasAppRoot(pool)) {
            Handle<AppRoot> root = GetAppRoot(pool);
            if (root.IsValid() && root->assetDatabase.IsValid()) {
                Handle<TextAsset> asset = root->assetDatabase->GetTextAsset(name.c_str(), false);
                // This also parses the script if it is loaded. A name that finds no asset leaves
                // the present script in place.
                if (asset.IsValid()) SetScript(asset);
            }
        }
    }

    // The slots read replace the present ones, so reading twice does not double them.
    choiceSlots.clear();
    int32_t skipped = 0;
    const int32_t slots = archive->FindChild(kSlotsTag, chunk);
    if (slots >= 0) {
        for (int32_t entry = archive->GetChild(slots, 0); entry >= 0; entry = archive->GetNextSibling(entry)) {
            if (archive->GetChunkTag(entry) != kSlotTag) continue;
            // Entries past the limit are counted and reported in one line at the end.
            if (static_cast<int32_t>(choiceSlots.size()) >= kMaxChoiceSlots) {
                ++skipped;
                continue;
            }
            ChoiceSlot slot;
            uint64_t text = 0;
            uint64_t object = 0;
            // 0 means no target; the reference then stays empty but the slot is still added, which
            // keeps its place in the list.
            if (ReadReferenceChunk(archive, kSlotTextTag, entry, &text) && text != 0)
                slot.text = GameObjectReference::Create(text, pool);
            if (ReadReferenceChunk(archive, kSlotObjectTag, entry, &object) && object != 0)
                slot.object = GameObjectReference::Create(object, pool);
            choiceSlots.push_back(slot);
        }
    }
    if (skipped > 0)
        PL_LOG("Dialog flow holds at most %d choice slots; %d skipped", kMaxChoiceSlots, skipped);
    if (m_fields) WriteFields(m_fields);
}

} // namespace PL
