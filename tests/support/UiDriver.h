#pragma once
// The headless interface test driver: per test an ImGui context with the real
// fonts built by the UI renderer (on the headless GPU layer), a 1280 x 720
// display (unless a test makes it another size) and a frame time of 1/60 s.
// Input goes in through the legacy IO, keys by SDL scancode as the shell's
// glue maps them. The probe records where our widgets and the dock layer put
// their items.
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>
#include <functional>

#include <gtest/gtest.h>
#include <string>

#include "editor/ui/UiKeys.h"
#include "support/DrawnText.h"
#include "editor/ui/UiProbe.h"
#include "engine/core/Log.h"
#include "support/UITest.h"

class UiDriver : public UITest {
protected:
    static constexpr float kWidth = 1280.0f, kHeight = 720.0f, kDelta = 1.0f / 60.0f;

    UiDriver() {
        m_width = 1280;
        m_height = 720;
    }
    void SetUp() override {
        UITest::SetUp();
        PL::SetBreakFunction(+[] {});
        ASSERT_TRUE(PL::UIRenderer::Init(1.0f));
        ImGuiIO& io = ImGui::GetIO();
        io.IniFilename = nullptr;
        io.DisplaySize = ImVec2(kWidth, kHeight);
        io.DeltaTime = kDelta;
        PL::MapImGuiKeysToScancodes(io);
        io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
        PL::UiProbe::Enable(true);
        PL::UiProbe::Clear();
    }
    void TearDown() override {
        if (m_inFrame) EndFrame();
        PL::UiProbe::Enable(false);
        PL::UiProbe::Clear();
        UITest::TearDown();
        PL::SetBreakFunction(nullptr);
    }

    // --- Frames.
    // The time from one frame to the next; longer for a slow machine's frames.
    float frameSeconds = kDelta;
    // The display's size from the next frame on, as a window resized.
    ImVec2 displaySize{kWidth, kHeight};
    void NewFrame() {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = displaySize;
        io.DeltaTime = frameSeconds;
        PL::UiProbe::Clear();
        ImGui::NewFrame();
        m_inFrame = true;
    }
    // Ends the frame; with `render` the draw data also goes through the UI
    // renderer on the GPU layer.
    ImDrawData* EndFrame(bool render = false) {
        m_inFrame = false;
        ImGui::Render();
        ImDrawData* data = ImGui::GetDrawData();
        if (render) {
            PL::UIRenderer::Render(data);
            gpu::frame();
        }
        return data;
    }
    void Frame(const std::function<void()>& body, bool render = false) {
        NewFrame();
        if (body) body();
        EndFrame(render);
    }
    void Frames(int n, const std::function<void()>& body) {
        for (int i = 0; i < n; ++i) Frame(body);
    }

    // --- Input (takes effect at the next NewFrame).
    void MoveMouse(float x, float y) { ImGui::GetIO().MousePos = ImVec2(x, y); }
    void MoveMouse(const ImVec2& p) { MoveMouse(p.x, p.y); }
    void MouseDown(int button = 0) { ImGui::GetIO().MouseDown[button] = true; }
    void MouseUp(int button = 0) { ImGui::GetIO().MouseDown[button] = false; }
    void KeyDown(int scancode) { ImGui::GetIO().KeysDown[scancode] = true; }
    void KeyUp(int scancode) { ImGui::GetIO().KeysDown[scancode] = false; }
    void SetCtrl(bool down) { ImGui::GetIO().KeyCtrl = down; }
    void SetShift(bool down) { ImGui::GetIO().KeyShift = down; }
    void TypeText(const char* utf8) { ImGui::GetIO().AddInputCharactersUTF8(utf8); }

    // A click as a hand gives it: mouse there, the button down for
    // kHeldFrames frames (50 to 200 ms is three frames or more), then up.
    static constexpr int kHeldFrames = 3;
    void Click(const ImVec2& p, const std::function<void()>& body, int button = 0) {
        MoveMouse(p);
        Frame(body);
        MouseDown(button);
        Frames(kHeldFrames, body);
        MouseUp(button);
        Frame(body);
    }
    // Two clicks where the mouse is, a frame apart: a double click.
    void DoubleClick(const std::function<void()>& body, int button = 0) {
        for (int i = 0; i < 2; ++i) {
            MouseDown(button);
            Frame(body);
            MouseUp(button);
            Frame(body);
        }
    }
    // A key pressed for one frame and released the next.
    void PressKey(int scancode, const std::function<void()>& body) {
        KeyDown(scancode);
        Frame(body);
        KeyUp(scancode);
        Frame(body);
    }
    // Clicks the centre of the probed item after a few frames to settle the
    // layout, then lets the click take effect.
    void ClickLabel(const std::string& label, const std::function<void()>& body, int button = 0) {
        Frames(3, body);
        ASSERT_NE(Probe(label), nullptr) << label;
        Click(CentreOf(label), body, button);
        Frames(3, body);
    }
    // Drags with the left button from a to b in `steps` frames, then lets go.
    void Drag(const ImVec2& a, const ImVec2& b, const std::function<void()>& body, int steps = 4) {
        MoveMouse(a);
        Frame(body);
        MouseDown();
        Frame(body);
        for (int i = 1; i <= steps; ++i) {
            const float t = float(i) / float(steps);
            MoveMouse(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t);
            Frame(body);
        }
        MouseUp();
        Frame(body);
    }

    // --- What the probe saw.
    static const PL::UiProbeItem* Probe(const std::string& label) { return PL::UiProbe::Find(label); }
    static ImVec2 CentreOf(const std::string& label) {
        const PL::UiProbeItem* item = PL::UiProbe::Find(label);
        return item ? item->rect.GetCenter() : ImVec2(-1, -1);
    }

    // --- What the draw data holds.
    static int CountDrawsOfTexture(const ImDrawData* data, ImTextureID texture) {
        int n = 0;
        if (!data) return 0;
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawCmd& cmd : data->CmdLists[i]->CmdBuffer)
                if (cmd.TextureId == texture && cmd.ElemCount > 0) ++n;
        return n;
    }
    // Whether a glyph of the font was drawn: a vertex at its top-left UV.
    static bool DrawsGlyph(const ImDrawData* data, ImFont* font, ImWchar c) {
        if (!data || !font) return false;
        const ImFontGlyph* glyph = font->FindGlyphNoFallback(c);
        if (!glyph) return false;
        for (int i = 0; i < data->CmdListsCount; ++i)
            for (const ImDrawVert& v : data->CmdLists[i]->VtxBuffer)
                if (std::fabs(v.uv.x - glyph->U0) < 1e-6f && std::fabs(v.uv.y - glyph->V0) < 1e-6f) return true;
        return false;
    }
    // Vertices drawn by the window of that name this frame.
    static int VerticesOf(const char* window) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        return w && w->DrawList ? w->DrawList->VtxBuffer.Size : -1;
    }

    // The characters a window drew this frame (see DrawnText.h).
    static std::string DrawnText(const char* window) { return DrawnTextOf(window); }
    // The same with every character, as UTF-8.
    static std::string DrawnCharacters(const char* window) { return DrawnTextOf(window, true); }

    // After a frame drawn with `render` and read back: how far apart the
    // leftmost and rightmost pixels inside the rectangle lie that differ
    // from the paper colour (taken at its right end); -1 with none.
    int InkWidth(const ImRect& rect) const {
        const int y0 = int(rect.Min.y) + 1, y1 = int(rect.Max.y) - 1, x0 = int(rect.Min.x) + 1, x1 = int(rect.Max.x) - 1;
        const std::array<int, 4> paper = gl->Pixel(uint32_t(x1 - 1), uint32_t(y0));
        int left = x1, right = -1;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                const std::array<int, 4> p = gl->Pixel(uint32_t(x), uint32_t(y));
                if (std::abs(p[0] - paper[0]) + std::abs(p[1] - paper[1]) + std::abs(p[2] - paper[2]) < 120) continue;
                left = std::min(left, x);
                right = std::max(right, x);
            }
        return right < 0 ? -1 : right - left;
    }

    // Whether the window's draw list went into the frame's draw data.
    static bool WindowDrawn(const ImDrawData* data, const char* window) {
        ImGuiWindow* w = ImGui::FindWindowByName(window);
        if (!w || !data) return false;
        for (int i = 0; i < data->CmdListsCount; ++i)
            if (data->CmdLists[i] == w->DrawList) return true;
        return false;
    }

    bool m_inFrame = false;
};
