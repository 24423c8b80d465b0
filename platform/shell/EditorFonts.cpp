/*
 * Picks a readable file for each interface face and hands it to the UI renderer, then has the font
 * texture built once the faces and the fallback are set. Nothing loads unless the UI renderer is
 * initialised first.
 */
#include "platform/shell/EditorFonts.h"

#include <unistd.h>

#include <cmath>
#include <string>

#include "engine/media/UIRenderer.h"

namespace PL {

namespace {

// The face in the system folder when it can be read, else the UI renderer's copy.
std::string FindFace(const std::string& systemFolder, const char* name) {
    std::string path = systemFolder;
    if (!path.empty() && path.back() != '/') path += '/';
    path += name;
    if (access(path.c_str(), R_OK) == 0) return path;
    // This path is not checked, so a face in neither folder is left for the loader to find
    // missing.
    return UIRenderer::GetFontFolder() + name;
}

} // namespace

void LoadEditorFonts(float backingScale) { LoadEditorFontsFrom(kSystemFontFolder, backingScale); }

void LoadEditorFontsFrom(const char* systemFolder, float backingScale) {
    if (!UIRenderer::IsInitialized()) return;
    const std::string folder = systemFolder ? systemFolder : "";
    const std::string regular = FindFace(folder, "DejaVuSans.ttf");
    const std::string bold = FindFace(folder, "DejaVuSans-Bold.ttf");
    const float regularSize = std::floor(kSystemFontSize + 2.0f);
    const float smallSize = std::floor(kSmallSystemFontSize + 2.0f);
    UIRenderer::LoadFontFromFile(Font::Regular, regular.c_str(), regularSize, backingScale);
    UIRenderer::LoadFontFromFile(Font::Small, regular.c_str(), smallSize, backingScale);
    UIRenderer::LoadFontFromFile(Font::SmallBold, bold.c_str(), smallSize, backingScale);
    // With text sizes of 13 and 11 the others come to 15 and 13, and this one to 19.5, as it is
    // not floored.
    UIRenderer::LoadFontFromFile(Font::Large, regular.c_str(), 1.3f * regularSize, backingScale);
    UIRenderer::SetTextFallbackFace(FindFace(kSystemFallbackFontFolder, "KleeOne-Regular.ttf"));
    // The rebuild makes kind 0 ImGui's default font.
    UIRenderer::CreateFontTexture();
}

} // namespace PL
