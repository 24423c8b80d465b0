/*
 * The functions that take a pool walk from its root to the current text database, or to the
 * manager for the switch frame, and forward one request. Nothing is kept between calls, so a
 * change of the current database takes effect at the next one. A missing link on the way gives an
 * empty, false or -1 answer.
 */
#include "engine/text/TextDatabaseAccess.h"

#include "engine/core/AppRoot.h"
#include "engine/core/Event.h"
#include "engine/core/StringObject.h"
#include "engine/core/Utf8.h"
#include "engine/text/TextDatabase.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {

namespace {

Handle<TextDatabase> Current(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() ? root->GetTextDatabase() : Handle<TextDatabase>();
}

} // namespace

std::string LookUpText(int32_t pool, const std::string& key) {
    Handle<TextDatabase> database = Current(pool);
    return database.IsValid() ? std::string(database->GetText(key.c_str())) : std::string();
}

bool StoreText(int32_t pool, const std::string& key, const std::string& text) {
    Handle<TextDatabase> database = Current(pool);
    return database.IsValid() && database->SetText(key.c_str(), text.c_str());
}

int32_t IndexOfTextKeyChoice(int32_t pool, const std::string& key) {
    Handle<TextDatabase> database = Current(pool);
    return database.IsValid() ? database->IndexOfKeyChoice(key.c_str()) : -1;
}

// The views lie over the characters GetKeyChoices points to, with no copy, so a caller must not
// keep them longer than those strings live.
std::vector<std::string_view> GetTextKeyChoices(int32_t pool) {
    std::vector<std::string_view> out;
    Handle<TextDatabase> database = Current(pool);
    if (!database.IsValid()) return out;
    for (const char* key : database->GetKeyChoices())
        if (key) out.emplace_back(key);
    return out;
}

std::vector<uint32_t> GetUsedTextCharacters(int32_t pool) {
    Handle<TextDatabase> database = Current(pool);
    return database.IsValid() ? database->GetUsedCharacters() : std::vector<uint32_t>();
}

bool AddUsedTextCharacters(int32_t pool, const std::vector<int32_t>& codes) {
    Handle<TextDatabase> database = Current(pool);
    if (!database.IsValid()) return false;
    std::string text;
    text.reserve(codes.size());
    // The test runs on the signed code: a negative one would turn into a huge code point in the
    // cast. {65, -3, 10, 0xE9} leaves "A\xC3\xA9".
    for (int32_t c : codes)
        if (c >= 0x20) AppendUtf8(text, static_cast<uint32_t>(c));
    return database->AddUsedCharacters(text.c_str());
}

int32_t GetTextChangeFrame(int32_t pool) {
    Handle<TextDatabase> database = Current(pool);
    return database.IsValid() ? database->GetChangeFrame() : -1;
}

int32_t GetTextSwitchFrame(int32_t pool) {
    Handle<AppRoot> root = GetAppRoot(pool);
    return root.IsValid() && root->textDatabaseManager.IsValid() ? root->textDatabaseManager->GetSwitchFrame() : -1;
}

// The pointer belongs to the event's key string, so it is good only while that string lives.
const char* GetChangedTextKey(const Handle<Event>& event) {
    const TextKeyChangedEvent* changed = dynamic_cast<const TextKeyChangedEvent*>(event.Get());
    if (!changed || !changed->key.IsValid()) return nullptr;
    return changed->key->CStr();
}

} // namespace PL
