// An Open URL action played in a game reaches the shell's open hook as one
// whole text, and only a plain web address is handed to the desktop.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/actions/QuitAction.h"
#include "engine/entry/EngineEntry.h"
#include "platform/os/PlatformLayer.h"
#include "platform/os/PlatformLayer_Fake.h"
#include "support/ActionHarness.h"

namespace PL {
namespace {

PlatformLayer_Fake* g_desktop = nullptr;
std::vector<std::string> g_received;

// What the shell installs, with a record of what it was given.
void RecordAndOpen(const char* address) {
    g_received.emplace_back(address ? address : "(null)");
    if (g_desktop) g_desktop->OpenWebPage(address);
}

TEST(OpenUrlPlayTest, TheStoredTextArrivesWholeAndOnlyAWebAddressIsOpened) {
    const struct {
        const char* url;
        bool opened;
    } cases[] = {
        {"x; rm -rf ~", false},
        {"https://example.org/$(id)", true}, // one argument: nothing in it runs
        {"file:///etc/passwd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        PlatformLayer_Fake desktop;
        g_desktop = &desktop;
        g_received.clear();
        test::PlayHarness h;
        Engine_setOpenURLCallback(&RecordAndOpen);
        Handle<ActionSequence> s = h.NewSequence();
        test::Add<OpenURLAction>(s)->url->Set(c.url);
        h.Monitor().Run(s, h.AddObject());
        h.Frames(2);
        Engine_setOpenURLCallback(nullptr);
        g_desktop = nullptr;
        EXPECT_EQ(g_received, std::vector<std::string>{c.url});
        EXPECT_EQ(IsOpenableWebAddress(c.url), c.opened);
        const std::vector<std::vector<std::string>> spawned =
            c.opened ? std::vector<std::vector<std::string>>{{"xdg-open", c.url}} : std::vector<std::vector<std::string>>{};
        EXPECT_EQ(desktop.spawned, spawned);
    }
}

} // namespace
} // namespace PL
