// Generate Images in the real window: the author logs in, opens the vehicle
// form from the Window menu, types two custom options, generates four
// pictures from a loopback image service and places one on the stage.
#include "EditorWindow.h"

#include "editor/core/GenerationCommands.h"
#include "editor/ui/AIGenerationPane.h"
#include "support/LoopbackHttpServer.h"

namespace PL {
namespace {

using namespace window_test;
using test::LoopbackHttpServer;

// stb_image_write calls this with the context pointer OrangePng gave it, the address of its output
// string. Appending, not assigning, keeps the PNG whole in however many pieces the bytes come.
void AppendBytes(void* context, void* data, int size) {
    static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<size_t>(size));
}

// The same colour as the bytes OrangePng writes; the pixel checks compare the window with it, so
// the two must change together.
constexpr Rgb kOrange{255, 128, 0};

// A flat orange picture, as the service's PNG.
std::string OrangePng(int side) {
    // Four bytes a pixel, red, green, blue, alpha: a side of 96 takes 96 * 96 * 4 = 36864 bytes.
    std::vector<uint8_t> pixels(size_t(side * side * 4));
    for (size_t i = 0; i < pixels.size(); i += 4) {
        pixels[i] = 255;
        pixels[i + 1] = 128;
        pixels[i + 2] = 0;
        pixels[i + 3] = 255;
    }
    std::string out;
    // The last argument is the length of a row in bytes, 96 * 4 = 384 here, as the rows lie with
    // no padding between them.
    stbi_write_png_to_func(&AppendBytes, &out, side, side, 4, pixels.data(), side * 4);
    return out;
}

LoopbackHttpServer::Reply Json(const std::string& body) {
    LoopbackHttpServer::Reply reply;
    reply.headers = {{"Content-Type", "application/json"}};
    reply.body = body;
    return reply;
}

class GenerateImagesWindow : public EditorWindow {
protected:
    const char* StepsFolder() const override { return "GenerateImagesWindow"; }
    // Points the account and picture settings at the loopback server. The paths have to agree: the
    // API base ends in /api, so the credit replies are registered under /api/view-credit and
    // /api/spent-credit. The 10 credits are what both tests wait for before they go on.
    void ConfigureDesktop() override {
        server.SetReply("POST", "/login",
                        Json("{\"localId\":\"u1\",\"email\":\"author@example.com\",\"idToken\":\"t\","
                             "\"refreshToken\":\"r\",\"expiresIn\":\"3600\"}"));
        server.SetReply("GET", "/api/view-credit", Json("{\"Credit\":10,\"Used\":0}"));
        server.SetReply("POST", "/api/spent-credit", Json("{\"Credit\":9,\"Used\":1}"));
        LoopbackHttpServer::Reply picture;
        picture.body = OrangePng(96);
        picture.held = true; // on its way until the spinner has been seen
        // One reply serves every request to this path, so all four results are the same orange
        // picture.
        server.SetReply("POST", "/text2image", picture);
        desktop.SetSetting("text_to_image.base", server.Url());
        desktop.SetSetting("text_to_image.key", "window-test-key");
        desktop.SetSetting("account.login_url", server.Url("/login"));
        desktop.SetSetting("account.refresh_url", server.Url("/refresh"));
        desktop.SetSetting("account.api_base", server.Url("/api"));
    }
    static int Patience() { return int(std::chrono::milliseconds(test::kPatience).count()); }
    AIGenerationPane* Pane() const {
        return static_cast<AIGenerationPane*>(EditorUI::Get().GetPane(EditorUI::kGenerateImagesPane));
    }
    // Window pixels of a world point on the stage.
    ImVec2 OnStage(const Handle<AppRoot>& editor, Vec2 world) const {
        // Window y grows downwards while the viewport offset and the screen point are measured up
        // from the stage's bottom edge, hence the subtraction. With Max.y 700, oy 10, screen.y 100
        // and sy 1, the result is y 590.
        const ImRect stage = Stage();
        const Vec2 screen = editor->cameraManager->WorldToScreen(world);
        float sx = 1, sy = 1, ox = 0, oy = 0;
        Engine_getViewport(&sx, &sy, &ox, &oy);
        return ImVec2(stage.Min.x + ox + screen.x * sx, stage.Max.y - (oy + screen.y * sy));
    }
    // Turns an option's switch on, picks Custom in its combo and types the text. The widget ids
    // are built from the name: "Color" gives "##_Color_combo", "##_Color_combo/Custom" and
    // "##_Color_custom". The frames between the clicks let the UI draw the next widget before it
    // is looked up.
    void CustomOption(const std::string& name, const char* text) {
        // On the switch itself, left of its label.
        const UiProbeItem* toggle = UiProbe::Find(name);
        ASSERT_NE(toggle, nullptr) << name;
        Click(ImVec2(toggle->rect.Min.x + 12.0f, toggle->rect.GetCenter().y));
        Frames(2);
        Click(Probed("##_" + name + "_combo"));
        Frames(2);
        Click(Probed("##_" + name + "_combo/Custom"));
        Frames(2);
        Click(Probed("##_" + name + "_custom"));
        Type(text);
        Frames(1);
    }

    // Each test gets a fixture of its own and so a server of its own, which lets a test count its
    // requests from zero.
    LoopbackHttpServer server;
};

TEST_F(GenerateImagesWindow, FourPicturesComeBackAndOneIsPlaced) {
    // This only starts the login. The account and its credits arrive over later frames, so the
    // next line runs frames until both are there.
    EXPECT_GE(Account_request_login("author@example.com", "a password"), 0);
    ASSERT_TRUE(FramesUntil([] { return Account_is_logged_in() && Account_get_credits() == 10; }));

    ChooseMenu("Window", "Generate Images");
    Frames(3);
    ASSERT_TRUE(Pane()->open);
    EXPECT_TRUE(Pane()->docked) << "a tab beside the Stage";
    for (const char* id : AIGenerationPane::kButtonIds) Probed(id);
    Shot("1-module-menu");

    Click(Probed("##_vehicle"));
    Frames(3);
    ASSERT_NE(Pane()->GetModule(), nullptr);
    CustomOption("Vehicle Type", "hover bike");
    CustomOption("Color", "teal");
    Frames(2);
    Shot("2-form");

    Click(Probed("Generate"));
    // Printed when the check below fails, never compared as a whole.
    const std::string expectedPrompt = "(anime), (animation), hover bike, teal, masterpiece";
    // The request has to arrive before the spinner is looked for, and Release() has to come after
    // that: once the held replies go out, the waiting state can end at any frame.
    ASSERT_TRUE(server.WaitForRequests(1, Patience()));
    Shot("3-spinner");
    EXPECT_NE(UiProbe::Find("##spinner"), nullptr);
    server.Release();

    ASSERT_TRUE(FramesUntil([&] {
        return Pane()->GetModule() && Pane()->GetModule()->GetState() == AIGenerationModule::kResults;
    }));
    Frames(2);
    size_t sent = 0;
    for (const auto& request : server.Requests())
        if (request.path == "/text2image") {
            ++sent;
            // The body is form-encoded: a space becomes "+" and a comma "%2c", so "hover bike,
            // teal" is sent as "hover+bike%2c+teal".
            EXPECT_NE(request.body.find("hover+bike%2c+teal"), std::string::npos)
                << request.body << " (" << expectedPrompt << ")";
        }
    EXPECT_EQ(sent, 4u);
    Shot("4-results");
    ASSERT_EQ(Pane()->GetModule()->GetResultPictures().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const std::string id = "##_" + std::to_string(i) + "_results";
        const UiProbeItem* item = UiProbe::Find(id);
        ASSERT_NE(item, nullptr) << id;
        // A control point 40 pixels above the Back button. It must not be orange, or a match on a
        // picture's middle would prove nothing.
        const ImVec2 below(Probed("Back").x, Probed("Back").y - 40.0f);
        EXPECT_TRUE(Near(At(item->rect.GetCenter()), kOrange, 40)) << id;
        EXPECT_FALSE(Near(At(below), kOrange, 40)) << "the pane's background differs from the picture";
    }

    // Ids count from 0, so this is the second picture.
    Click(Probed("##_1_results"));
    Frames(2);
    Handle<AppRoot> editor = GetEditorAppRoot(false);
    const std::vector<Handle<GameObject>> placed = Named(editor, "Generated image");
    ASSERT_EQ(placed.size(), 1u);
    EXPECT_EQ(editor->selectionManager->GetSelected(0).GetId(), placed[0].GetId());

    // The pane is a tab beside the Stage, so the Stage has to come forward before its pixels can
    // be read.
    ChooseMenu("Window", "Stage");
    Frames(3);
    Shot("5-stage-after-placing");
    // The picture sits at the origin; some of it shows whatever part of the
    // stage the origin is in.
    const ImVec2 origin = OnStage(editor, Vec2{0, 0});
    bool shown = false;
    // One point in each quadrant around the origin, and one match is enough. Points outside the
    // stage are skipped; if all four are, the check fails.
    for (const ImVec2 d : {ImVec2(8, 8), ImVec2(-8, 8), ImVec2(8, -8), ImVec2(-8, -8)}) {
        const ImVec2 p(origin.x + d.x, origin.y + d.y);
        if (Stage().Contains(p)) shown = shown || Near(At(p), kOrange, 40);
    }
    EXPECT_TRUE(shown) << "the placed picture shows on the stage";
}

// Run > Play while the pictures are on their way: the pane keeps its
// spinner under the game, shows the four pictures when they come, and
// after Stop they are still there, asked for once.
TEST_F(GenerateImagesWindow, PicturesOnTheirWayWhenPlayStartsShowUnderTheGame) {
    EXPECT_GE(Account_request_login("author@example.com", "a password"), 0);
    ASSERT_TRUE(FramesUntil([] { return Account_is_logged_in() && Account_get_credits() == 10; }));
    ChooseMenu("Window", "Generate Images");
    Frames(3);
    Click(Probed("##_vehicle"));
    Frames(3);
    ASSERT_NE(Pane()->GetModule(), nullptr);
    Click(Probed("Generate"));
    // Play must start with a request already at the server, its reply still held.
    ASSERT_TRUE(server.WaitForRequests(1, Patience()));

    ChooseMenu("Run", "Play");
    Frames(2);
    ASSERT_TRUE(Player_is_running());
    ChooseMenu("Window", "Generate Images"); // Play brings the Stage forward; the pane's tab back
    Frames(2);
    EXPECT_EQ(Pane()->GetModule()->GetState(), AIGenerationModule::kWaiting);
    Shot("6-playing-waiting");
    EXPECT_NE(UiProbe::Find("##spinner"), nullptr) << "still waiting under the game";

    server.Release();
    ASSERT_TRUE(FramesUntil([&] { return Pane()->GetModule()->GetState() == AIGenerationModule::kResults; }));
    // Checked after the results are in, so that they are known to have come during play and not
    // after it.
    EXPECT_TRUE(Player_is_running()) << "the pictures came while the game plays";
    Shot("7-playing-results");
    ASSERT_EQ(Pane()->GetModule()->GetResultPictures().size(), 4u);
    for (int i = 0; i < 4; ++i) {
        const UiProbeItem* item = UiProbe::Find("##_" + std::to_string(i) + "_results");
        ASSERT_NE(item, nullptr) << i;
        // Near a corner: the pointer's tooltip may cover a picture's middle.
        EXPECT_TRUE(Near(At(ImVec2(item->rect.Min.x + 12.0f, item->rect.Min.y + 12.0f)), kOrange, 40)) << i;
    }

    ChooseMenu("Run", "Stop");
    Frames(2);
    ASSERT_FALSE(Player_is_running());
    ChooseMenu("Window", "Generate Images");
    Shot("8-stopped");
    EXPECT_EQ(Pane()->GetModule()->GetState(), AIGenerationModule::kResults);
    EXPECT_EQ(Pane()->GetModule()->GetResultPictures().size(), 4u);
    size_t sent = 0;
    // The comparison adds 1 or 0. The log covers the whole test, so a request repeated by Play or
    // Stop would push the sum past 4.
    for (const auto& request : server.Requests()) sent += request.path == "/text2image";
    EXPECT_EQ(sent, 4u) << "nothing asked for twice";
}

} // namespace
} // namespace PL
