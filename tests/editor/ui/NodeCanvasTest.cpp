// The node canvas through real frames: dragging, selection, panning, widgets
// inside nodes at any zoom, and fitting the view to the nodes.
#include <gtest/gtest.h>

#include <imgui.h>

#include <optional>

#include "editor/ui/nodes/NodeCanvas.h"
#include "support/UiDriver.h"

using namespace PL;
using PL::nodes::NodeCanvas;

// Draws two nodes on a canvas inside a fixed window and checks, through simulated mouse input,
// what the canvas reports about position, size, selection and view. A test sets up the canvas,
// draws a frame to lay the nodes out, then sends clicks or drags that draw further frames. Drawing
// also notes where the canvas begins and where node 0's button lies, so those values mean nothing
// before the first frame.
class NodeCanvasTest : public UiDriver {
protected:
    // Optional so that a test can replace the canvas with a fresh one through emplace; the drawing
    // callback looks it up at every call and so draws the new one.
    std::optional<NodeCanvas> canvas{std::in_place};
    int pressed = 0;
    ImVec2 buttonMin{0, 0};
    ImVec2 childOrigin{0, 0};

    // Two nodes, 0 and 7, each with a button; the child fills the window.
    void Draw() {
        ImGui::SetNextWindowPos(ImVec2(100, 100));
        ImGui::SetNextWindowSize(ImVec2(600, 400));
        ImGui::Begin("Canvas", nullptr, ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoMove);
        childOrigin = ImGui::GetCursorScreenPos();
        canvas->Begin("Node Canvas##1");
        for (uint64_t id : {uint64_t(0), uint64_t(7)}) {
            canvas->BeginNode(id);
            ImGui::TextUnformatted("Title");
            if (ImGui::Button(id == 0 ? "Press" : "Other")) ++pressed;
            // ImGui reports the rectangle of the last item submitted, so this has to stay directly
            // after the button.
            if (id == 0) buttonMin = ImGui::GetItemRectMin();
            canvas->EndNode();
        }
        canvas->End();
        ImGui::End();
    }
    std::function<void()> Body() {
        return [this] { Draw(); };
    }
};

TEST_F(NodeCanvasTest, NodeZeroIsANodeAndItsSizeIsKnownAfterDrawing) {
    Frame(Body());
    EXPECT_GT(canvas->GetNodeSize(0).x, 0.0f);
    EXPECT_GT(canvas->GetNodeSize(0).y, 0.0f);
    EXPECT_EQ(canvas->GetNodePosition(7).x, 0.0f);  // never positioned: at the origin
}

TEST_F(NodeCanvasTest, DragMovesTheNodeByTheMouseOverZoom) {
    struct Case {
        float zoom;
        float canvasMove;
    };
    // The mouse moves 40 pixels in both cases: at zoom 1 the node goes from 200 to 240, at zoom 2
    // to 220.
    for (const Case c : {Case{1.0f, 40.0f}, Case{2.0f, 20.0f}}) {
        // On the same canvas node 7 would still be selected from the first case, and the selection
        // checks would prove nothing for the second.
        canvas.emplace();
        canvas->SetNodePosition(7, ImVec2(200, 100));
        canvas->SetView(c.zoom, ImVec2(0, 0));
        Frame(Body());
        // Grab the node by its title, away from the button.
        const ImVec2 grab = canvas->ToScreen(ImVec2(204, 103));
        Drag(grab, ImVec2(grab.x + 40, grab.y), Body());
        EXPECT_NEAR(canvas->GetNodePosition(7).x, 200 + c.canvasMove, 0.5f) << c.zoom;
        EXPECT_NEAR(canvas->GetNodePosition(7).y, 100, 0.5f) << c.zoom;
        EXPECT_TRUE(canvas->IsNodeSelected(7));
        EXPECT_FALSE(canvas->IsNodeSelected(0));
    }
}

TEST_F(NodeCanvasTest, ButtonInANodeIsPressedAtItsScreenPlaceWhenZoomedOut) {
    canvas->SetNodePosition(0, ImVec2(300, 200));
    canvas->SetView(0.5f, ImVec2(0, 0));
    Frame(Body());
    // The button's layout place, drawn at half size.
    const ImVec2 canvasPoint(buttonMin.x - childOrigin.x + 4, buttonMin.y - childOrigin.y + 4);
    // Taking off the canvas's origin gave canvas coordinates, and the 4 moved the point inside the
    // button's edge. With no pan, a point 300 in from the origin is drawn 150 in.
    Click(canvas->ToScreen(canvasPoint), Body());
    EXPECT_EQ(pressed, 1);
    // Clicking the unzoomed place, where nothing is drawn now, does nothing.
    Click(ImVec2(buttonMin.x + 4, buttonMin.y + 4), Body());
    EXPECT_EQ(pressed, 1);
}

TEST_F(NodeCanvasTest, ClickSelectsAloneAndEmptyCanvasClears) {
    canvas->SetNodePosition(7, ImVec2(250, 0));
    Frame(Body());
    Click(canvas->ToScreen(ImVec2(4, 3)), Body());
    EXPECT_TRUE(canvas->IsNodeSelected(0));
    Click(canvas->ToScreen(ImVec2(254, 3)), Body());
    EXPECT_TRUE(canvas->IsNodeSelected(7));
    EXPECT_FALSE(canvas->IsNodeSelected(0));
    Click(canvas->ToScreen(ImVec2(200, 300)), Body());
    EXPECT_FALSE(canvas->IsNodeSelected(7));
}

TEST_F(NodeCanvasTest, MiddleDragPans) {
    Frame(Body());
    const ImVec2 before = canvas->Pan();
    MoveMouse(400, 400);
    Frame(Body());
    MouseDown(2);
    Frame(Body());
    // Four steps of 10 and 5 pixels give the 40 and 20 checked below.
    for (int i = 1; i <= 4; ++i) {
        MoveMouse(400 + 10.0f * i, 400 + 5.0f * i);
        Frame(Body());
    }
    MouseUp(2);
    Frame(Body());
    EXPECT_NEAR(canvas->Pan().x - before.x, 40, 0.5f);
    EXPECT_NEAR(canvas->Pan().y - before.y, 20, 0.5f);
}

TEST_F(NodeCanvasTest, NavigateToContentFitsEveryNode) {
    canvas->SetNodePosition(0, ImVec2(-900, -50));
    canvas->SetNodePosition(7, ImVec2(1500, 2200));
    Frame(Body());
    canvas->NavigateToContent();
    Frame(Body());
    // The window's corners as set in Draw: 100 + 600 and 100 + 400. The nodes' positions lie 2400
    // by 2250 apart, so moving the view without zooming out could not pass.
    const ImVec2 view0(100, 100), view1(700, 500);
    for (uint64_t id : {uint64_t(0), uint64_t(7)}) {
        const ImVec2 p = canvas->GetNodePosition(id), s = canvas->GetNodeSize(id);
        const ImVec2 a = canvas->ToScreen(p), b = canvas->ToScreen(ImVec2(p.x + s.x, p.y + s.y));
        EXPECT_GE(a.x, view0.x) << id;
        EXPECT_GE(a.y, view0.y) << id;
        EXPECT_LE(b.x, view1.x) << id;
        EXPECT_LE(b.y, view1.y) << id;
    }
}
