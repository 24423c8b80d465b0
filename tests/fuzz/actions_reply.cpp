// Action-generation answers: every content value found, unescaped and read
// as an action list; reading never crashes whatever the answer holds.
#include <string>

#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "services/ActionListJson.h"
#include "services/ChatReplyText.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    Handle<AppRoot> root = FuzzEditorRoot();
    const int32_t pool = root->GetPool();
    const std::string_view reply(reinterpret_cast<const char*>(data), size);
    for (std::string_view value : FindContentValues(reply)) {
        if (value.data() < reply.data() || value.data() + value.size() > reply.data() + reply.size())
            FuzzFail("a content value lies outside the reply");
        const std::string content = UnescapeJsonText(value);
        ActionListFromJson(StringObject::CreateFromString(pool, content), Handle<ActionSequence>(), pool);
    }
    return 0;
}
