#include "engine/text/TextDatabaseAccess.h"

#include "engine/core/AppRoot.h"
#include "engine/core/Event.h"
#include "engine/text/TextDatabaseManager.h"

namespace PL {

std::string LookUpText(int32_t pool, const std::string& key) {
    (void)pool;
    (void)key;
    return std::string();
}

bool StoreText(int32_t pool, const std::string& key, const std::string& text) {
    (void)pool;
    (void)key;
    (void)text;
    return false;
}

int32_t IndexOfTextKeyChoice(int32_t pool, const std::string& key) {
    (void)pool;
    (void)key;
    return -1;
}

std::vector<std::string_view> GetTextKeyChoices(int32_t pool) {
    (void)pool;
    return {};
}

std::vector<uint32_t> GetUsedTextCharacters(int32_t pool) {
    (void)pool;
    return {};
}

int32_t GetTextChangeFrame(int32_t pool) {
    (void)pool;
    return -1;
}

int32_t GetTextSwitchFrame(int32_t pool) {
    (void)pool;
    return -1;
}

const char* GetChangedTextKey(const Handle<Event>& event) {
    (void)event;
    return nullptr;
}

} // namespace PL
