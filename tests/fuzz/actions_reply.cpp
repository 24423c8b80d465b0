// Action-generation answers: the chat reply read as JSON, and every content
// read as an action list; reading never crashes whatever the answer holds.
#include <string>
#include <vector>

#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "services/ActionListJson.h"
#include "services/ChatReplyText.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    Handle<AppRoot> root = FuzzEditorRoot();
    const int32_t pool = root->GetPool();
    std::vector<char> exact(data, data + size);
    std::vector<std::string> contents;
    std::string why;
    if (!ReadChatContents(std::string_view(exact.data(), exact.size()), contents, why) && why.empty())
        FuzzFail("a refused reply without a reason");
    for (const std::string& content : contents) {
        if (content.size() > size) FuzzFail("a content longer than the reply");
        ActionListFromJson(StringObject::CreateFromString(pool, content), Handle<ActionSequence>(), pool);
    }
    return 0;
}
