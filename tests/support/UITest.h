#pragma once
// The UI renderer on the headless GPU layer with the build's UI fonts, its
// log captured.
#include <gtest/gtest.h>
#include <imgui.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "TestPaths.h"
#include "engine/core/Log.h"
#include "engine/media/UIRenderer.h"
#include "support/HeadlessGL.h"

// The icon font comes from the network at set-up; without it icons draw as
// missing glyphs and the icon checks are skipped (reported as such).
inline bool HasIconFont() {
    const std::string path = std::string(PL_BUILD_ASSETS_DIR) + "/fonts/fa-solid-900.ttf";
    return access(path.c_str(), R_OK) == 0;
}

// The face the interface draws the texts' other characters with (Japanese
// among them), from fonts-klee.
inline bool HasTextFallbackFont() {
    const std::string path = std::string(PL_BUILD_ASSETS_DIR) + "/fonts/KleeOne-Regular.ttf";
    return access(path.c_str(), R_OK) == 0;
}

class UITest : public GpuTest {
protected:
    UITest() {
        m_width = 240;
        m_height = 160;
    }
    void SetUp() override {
        GpuTest::SetUp();
        Log().clear();
        PL::SetLogCallbacks(&Capture, &Capture);
        PL::UIRenderer::SetFontFolder(std::string(PL_BUILD_ASSETS_DIR) + "/fonts/");
    }
    void TearDown() override {
        PL::UIRenderer::Shutdown();
        PL::UIRenderer::SetFontFolder("");
        PL::SetLogCallbacks(nullptr, nullptr);
        GpuTest::TearDown();
    }
    static std::vector<std::string>& Log() {
        static std::vector<std::string> lines;
        return lines;
    }
    static void Capture(const char* text) { Log().push_back(text); }
    static bool LogMentions(const char* text) {
        for (const auto& line : Log())
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
};
