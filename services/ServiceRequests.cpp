/*
 * Builds the chat service's request body and endpoint, and puts into words why a finished request
 * failed. The endpoint comes from the installed settings, so these must be in place before a
 * service asks for it. Failures are reported as text, with an empty string standing for success.
 */
#include "services/ServiceRequests.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "services/ChatReplyText.h"
#include "services/OnlineServiceSettings.h"

namespace PL {

namespace {

void WriteMessage(rapidjson::Writer<rapidjson::StringBuffer>& writer, const char* role, const char* content,
                  size_t size) {
    writer.StartObject();
    writer.Key("role");
    writer.String(role);
    writer.Key("content");
    // Passing the size keeps text after an embedded zero byte; the writer does the JSON escaping.
    writer.String(content, static_cast<rapidjson::SizeType>(size));
    writer.EndObject();
}

} // namespace

std::string UndeliveredReason(const NetworkManager& network, int32_t id) {
    // A transfer error comes first because it explains more than the status can. Without one,
    // status 0 means no answer came, 204 gives an empty string, and 404 gives "HTTP 404" plus the
    // reply's own words if it has some.
    const int transferError = network.GetTransferError(id);
    if (transferError != 0) return network.DescribeTransferError(transferError);
    const long status = network.GetResponseCode(id);
    if (status == 0) return "no answer";
    if (status >= 200 && status < 300) return std::string();
    const uint8_t* data = network.GetResponseData(id);
    const std::string words =
        data ? ReplyErrorText(std::string_view(reinterpret_cast<const char*>(data), network.GetResponseSize(id)))
             : std::string();
    return "HTTP " + std::to_string(status) + (words.empty() ? "" : ": " + words);
}

std::string BuildChatBody(const char* system, const std::string& user, double topP) {
    const std::string systemText = system ? system : "";
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("model");
    writer.String("gpt-3.5-turbo");
    // A negative topP leaves the field out of the body, so the service applies its own default.
    if (topP >= 0.0) {
        writer.Key("top_p");
        writer.Double(topP);
    }
    writer.Key("messages");
    writer.StartArray();
    WriteMessage(writer, "system", systemText.data(), systemText.size());
    WriteMessage(writer, "user", user.data(), user.size());
    writer.EndArray();
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

ChatEndpoint MakeChatEndpoint(int32_t pool, const std::string& key) {
    const OnlineServiceSettings& settings = GetOnlineServiceSettings();
    ChatEndpoint endpoint;
    // The url handle stays invalid here, which callers can test before sending.
    if (settings.openaiBase.empty() || key.empty()) return endpoint;
    // The list alternates header name and value, so entries must be added in pairs.
    endpoint.headers = {StringObject::Create(pool, "Content-Type"), StringObject::Create(pool, "application/json"),
                        StringObject::Create(pool, "Authorization"), StringObject::CreateFromString(pool, "Bearer " + key)};
    endpoint.url = StringObject::CreateFromString(pool, settings.openaiBase + "/v1/chat/completions");
    return endpoint;
}

} // namespace PL
