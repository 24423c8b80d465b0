// Action lists as JSON (answers of the action generator): whatever the text,
// reading never crashes, and what the read list writes is valid JSON.
#include <rapidjson/document.h>

#include <string>

#include "FuzzSupport.h"
#include "engine/core/AppRoot.h"
#include "services/ActionListJson.h"

using namespace PL;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    FuzzQuietLog();
    Handle<AppRoot> root = FuzzEditorRoot();
    const int32_t pool = root->GetPool();
    Handle<StringObject> text = StringObject::Create(pool, "");
    text->SetRange(reinterpret_cast<const char*>(data), 0, size);
    Handle<ActionSequence> sequence = ActionListFromJson(text, Handle<ActionSequence>(), pool);
    if (!sequence.IsValid()) return 0;
    Handle<StringObject> written = ActionListToJson(sequence, pool);
    if (!written.IsValid()) FuzzFail("a read list did not write");
    rapidjson::Document document;
    document.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(written->Str().data(),
                                                                                           written->Str().size());
    if (document.HasParseError()) FuzzFail("a read list wrote text that is not valid JSON");
    return 0;
}
