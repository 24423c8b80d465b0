#include "platform/shell/EditorClient_Linux.h"
#include "services/OnlineServiceSettings.h"

// No command line is read: the editor reopens the last project itself.
int main() {
    PL::StartConfig config;
    const float scale = 1.0f;
    PL::EditorClient_Linux& client = PL::EditorClient_Linux::Get();
    PL::g_client = &client;
    // Only the editor itself starts from the public service addresses; the
    // settings store can turn each off or point it elsewhere.
    PL::SetOnlineServiceSettings(PL::BuiltInOnlineServiceSettings());
    if (!client.Init(&config, &scale)) return 1;
    client.Run();
    return 0;
}
