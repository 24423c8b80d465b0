#include "platform/shell/EditorClient_Linux.h"

// No command line is read: the editor reopens the last project itself.
int main() {
    PL::StartConfig config;
    const float scale = 1.0f;
    PL::EditorClient_Linux& client = PL::EditorClient_Linux::Get();
    PL::g_client = &client;
    if (!client.Init(&config, &scale)) return 1;
    client.Run();
    return 0;
}
