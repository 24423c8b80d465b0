#include "engine/media/UIRenderer.h"

#include <imgui.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/FileSystem_Base.h"
#include "engine/core/Log.h"
#include "engine/core/TimeSource.h"
#include "engine/core/Utf8.h"
#include "engine/media/EmbeddedShaders.h"
#include "engine/media/FontAsset.h"
#include "engine/media/FontFile.h"
#include "engine/media/IconFont.h"

namespace PL {

namespace {

constexpr uint64_t kStateBlend = gpu::STATE_WRITE_RGB | gpu::STATE_WRITE_A | gpu::STATE_MSAA |
                                 gpu::stateBlendFunc(gpu::BLEND_SRC_ALPHA, gpu::BLEND_INV_SRC_ALPHA);
constexpr uint64_t kStateOpaque = gpu::STATE_WRITE_RGB | gpu::STATE_WRITE_A | gpu::STATE_MSAA;
constexpr float kIconPixelSize = 20.0f;
constexpr float kFallbackPixelSize = 13.0f; // ImGui's built-in font
// The face, in the font folder unless the shell names another, that draws
// the characters of the project's texts the interface's own faces lack
// (Japanese among them).
constexpr const char* kTextFallbackFace = "KleeOne-Regular.ttf";
// ImGui's built-in font holds Basic Latin and Latin-1.
constexpr uint32_t kBuiltInFontEnd = 0x100;
// ImGui refuses a frame with a zero step; two frames in one clock tick get this.
constexpr double kMinDelta = 1e-6;

struct FontSource {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    float pixelSize = 0.0f;
};

struct State {
    ImGuiContext* context = nullptr;
    // The atlas ImGui draws with; owned here, not by the context, so a build
    // that fails leaves it untouched.
    ImFontAtlas* atlas = nullptr;
    gpu::VertexLayout layout;
    gpu::ProgramHandle mainProgram;
    gpu::ProgramHandle imageProgram;
    gpu::TextureHandle fontTexture;
    // Atlas textures replaced, and textures released, since the last
    // EndFrame: this frame's draws may name them until they are submitted.
    std::vector<gpu::TextureHandle> retiredTextures;
    gpu::UniformHandle texSampler;
    gpu::UniformHandle imageLod;
    ImFont* fonts[Font::Count] = {};
    FontSource sources[Font::Count];
    // Kind 3 is kind 2's very font until a rebuild or its own face.
    bool smallBoldShared = false;
    // Font files read so far, kept for the renderer's life; a file asked for
    // again is not read again.
    struct FontFile {
        std::string path;
        std::unique_ptr<uint8_t[]> data;
        int32_t size = 0;
    };
    std::vector<FontFile> fontFiles;
    // The text fallback face, an index into fontFiles; looked for the first
    // time a text needs it, once.
    std::string textFallbackPath;
    int32_t textFallback = -1;
    bool textFallbackSought = false;
    std::unique_ptr<uint8_t[]> iconData;
    int32_t iconSize = 0;
    // Glyph ranges stay alive while an atlas refers to them.
    std::vector<ImWchar> textRanges;
    std::vector<ImWchar> fallbackRanges[Font::Count];
    std::vector<uint16_t> iconRanges;
    std::string glyphText;
    std::string fontFolder;
    float scale = 1.0f;
    uint64_t lastTime = 0;
    double delta = 0.0;
    gpu::ViewId view = 0;
    bool inFrame = false;
};

State& S() {
    static State state;
    return state;
}

void AssertKind(int32_t kind) { PL_ASSERT(kind >= 0 && kind < Font::Count, "kind < Font::Count"); }

std::unique_ptr<uint8_t[]> ReadWholeFile(const std::string& path, int32_t& size) {
    size = 0;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return nullptr;
    std::unique_ptr<uint8_t[]> data;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        const long length = std::ftell(f);
        if (length > 0 && length < (1l << 30) && std::fseek(f, 0, SEEK_SET) == 0) {
            data.reset(new uint8_t[size_t(length)]);
            if (std::fread(data.get(), 1, size_t(length), f) == size_t(length))
                size = int32_t(length);
            else
                data.reset();
        }
    }
    std::fclose(f);
    return data;
}

// A font file read and checked once, kept for the renderer's life; null,
// with why, when it cannot be read or is refused.
const State::FontFile* KeepFontFile(const std::string& path, std::string& fault) {
    State& s = S();
    for (const State::FontFile& f : s.fontFiles)
        if (f.path == path) return &f;
    int32_t size = 0;
    std::unique_ptr<uint8_t[]> data = ReadWholeFile(path, size);
    if (!data) {
        fault = "it cannot be read";
        return nullptr;
    }
    fault = FontFileFault(data.get(), uint64_t(size));
    if (!fault.empty()) return nullptr;
    s.fontFiles.push_back({path, std::move(data), size});
    return &s.fontFiles.back();
}

const State::FontFile* TextFallbackFace() {
    State& s = S();
    if (!s.textFallbackSought) {
        s.textFallbackSought = true;
        const std::string path =
            s.textFallbackPath.empty() ? UIRenderer::GetFontFolder() + kTextFallbackFace : s.textFallbackPath;
        std::string fault;
        if (const State::FontFile* face = KeepFontFile(path, fault))
            s.textFallback = int32_t(face - s.fontFiles.data());
        else
            PL_LOG("UIRenderer: the text fallback face %s is not used (%s); characters of the texts that the "
                   "interface's faces lack draw as \"?\"", path.c_str(), fault.c_str());
    }
    return s.textFallback >= 0 ? &s.fontFiles[size_t(s.textFallback)] : nullptr;
}

// The distinct characters of a text the atlas can hold, ascending.
std::vector<uint32_t> TextCodePoints(const std::string& text) {
    std::vector<uint32_t> points;
    const char* end = text.data() + text.size();
    for (const char* at = text.data(); at < end;) {
        const uint32_t c = DecodeNextCodePoint(at, end);
        if (c >= 0x20 && c <= IM_UNICODE_CODEPOINT_MAX) points.push_back(c);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

// Sorted code points as ImGui's zero-ended list of ranges.
std::vector<ImWchar> AsRanges(const std::vector<uint32_t>& points) {
    std::vector<ImWchar> ranges;
    for (size_t i = 0; i < points.size();) {
        size_t j = i;
        while (j + 1 < points.size() && points[j + 1] == points[j] + 1) ++j;
        ranges.push_back(ImWchar(points[i]));
        ranges.push_back(ImWchar(points[j]));
        i = j + 1;
    }
    ranges.push_back(0);
    return ranges;
}

void BuildTextRanges(const char* text) {
    State& s = S();
    // Latin-1, Latin Extended-A, General Punctuation (the curly quotes,
    // dashes and ellipsis of the editor's own messages) and the "not equal"
    // of dialogue conditions; texts met later add their own.
    static const ImWchar kDefault[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F, 0x2260, 0x2260, 0};
    ImFontGlyphRangesBuilder builder;
    builder.AddRanges(kDefault);
    if (text) builder.AddText(text);
    ImVector<ImWchar> ranges;
    builder.BuildRanges(&ranges);
    s.textRanges.assign(ranges.begin(), ranges.end());
}

ImFont* AddFace(ImFontAtlas* atlas, const uint8_t* data, int32_t size, float pixels, const ImWchar* ranges,
                ImFont* mergeInto, bool wholePixels) {
    ImFontConfig cfg;
    cfg.FontDataOwnedByAtlas = false;
    // Faces are rasterised at the backing scale already: two horizontal
    // samples keep sub-pixel placement at two thirds of ImGui's default atlas
    // size; icons, and the fallback's glyphs (mostly dense ideographs, many
    // of them), sit on whole pixels at half the room.
    cfg.OversampleH = wholePixels ? 1 : 2;
    cfg.PixelSnapH = wholePixels;
    cfg.MergeMode = mergeInto != nullptr;
    cfg.DstFont = mergeInto;
    // ImGui takes the data as mutable but only reads it.
    return atlas->AddFontFromMemoryTTF(const_cast<uint8_t*>(data), size, pixels, &cfg, ranges);
}

// Merges, into each text kind, the fallback face's glyphs of the texts'
// characters that the kind's own face lacks; nothing is read while the
// kinds' faces have them all.
void MergeTextFallback(ImFontAtlas* atlas, ImFont* const fonts[], const ImFont* builtIn, float scale) {
    State& s = S();
    for (std::vector<ImWchar>& ranges : s.fallbackRanges) ranges.clear();
    const std::vector<uint32_t> wanted = TextCodePoints(s.glyphText);
    if (wanted.empty()) return;
    for (int32_t kind = 0; kind < Font::Icons; ++kind) {
        if (std::find(fonts, fonts + kind, fonts[kind]) != fonts + kind) continue; // merged already
        const FontSource& src = s.sources[kind];
        std::vector<uint32_t> missing;
        if (fonts[kind] == builtIn) {
            for (const uint32_t c : wanted)
                if (c >= kBuiltInFontEnd) missing.push_back(c);
        } else {
            const std::vector<uint32_t> held = CodePointsWithGlyphs(src.data, uint64_t(src.size), wanted);
            std::set_difference(wanted.begin(), wanted.end(), held.begin(), held.end(), std::back_inserter(missing));
        }
        if (missing.empty()) continue;
        const State::FontFile* face = TextFallbackFace();
        if (!face) return;
        const std::vector<uint32_t> drawn = CodePointsWithGlyphs(face->data.get(), uint64_t(face->size), missing);
        if (drawn.empty()) continue;
        s.fallbackRanges[kind] = AsRanges(drawn);
        // The same em as the kind's face: faces fill their pixel height with
        // different shares of an em (Klee One's em is a fifth smaller than
        // DejaVu's at one height).
        const double ems = fonts[kind] == builtIn ? 1.0 : FontHeightInEms(src.data, uint64_t(src.size));
        const float pixels = float((fonts[kind] == builtIn ? kFallbackPixelSize : src.pixelSize) * scale *
                                   FontHeightInEms(face->data.get(), uint64_t(face->size)) / ems);
        AddFace(atlas, face->data.get(), face->size, pixels, s.fallbackRanges[kind].data(), fonts[kind], true);
    }
}

void RetireFontTexture() {
    State& s = S();
    if (gpu::isValid(s.fontTexture)) s.retiredTextures.push_back(s.fontTexture);
    s.fontTexture = {};
}

void DestroyRetiredTextures() {
    State& s = S();
    for (gpu::TextureHandle t : s.retiredTextures) gpu::destroy(t);
    s.retiredTextures.clear();
}

} // namespace

ImFont* GetFont(int32_t kind) {
    AssertKind(kind);
    if (kind < 0 || kind >= Font::Count) return nullptr;
    return S().fonts[kind];
}

bool UIRenderer::IsInitialized() { return S().context != nullptr; }

void UIRenderer::SetFontFolder(const std::string& folder) {
    S().fontFolder = folder.empty() || folder.back() == '/' ? folder : folder + "/";
}

std::string UIRenderer::GetFontFolder() {
    const State& s = S();
    if (!s.fontFolder.empty()) return s.fontFolder;
    return FileSystem_Base::Get().GetSearchFolder() + "fonts/";
}

bool UIRenderer::Init(float scale) {
    State& s = S();
    if (s.context) {
        PL_LOG("UIRenderer::Init: already initialised");
        return false;
    }
    if (!(scale > 0.0f)) scale = 1.0f;
    s.scale = scale;
    s.atlas = IM_NEW(ImFontAtlas)();
    s.context = ImGui::CreateContext(s.atlas);
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(1280.0f, 720.0f);
    io.DisplayFramebufferScale = ImVec2(scale, scale);
    io.DeltaTime = 1.0f / 60.0f;
    io.FontGlobalScale = 1.0f / scale;
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;
    io.BackendRendererName = "plotloom_gpu";
    io.ConfigDragClickToInputText = true;
    io.ConfigWindowsMoveFromTitleBarOnly = true;
    // The shell names the layout file; nothing is written until it does.
    io.IniFilename = nullptr;

    s.mainProgram = CreateEmbeddedProgram("vs_ocornut_imgui", "fs_ocornut_imgui");
    s.imageProgram = CreateEmbeddedProgram("vs_imgui_image", "fs_imgui_image");
    s.imageLod = gpu::createUniform("u_imageLodEnabled", gpu::UniformType::Vec4);
    s.texSampler = gpu::createUniform("s_tex", gpu::UniformType::Sampler);
    s.layout.begin()
        .add(gpu::Attrib::Position, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::TexCoord0, 2, gpu::AttribType::Float)
        .add(gpu::Attrib::Color0, 4, gpu::AttribType::Uint8, true)
        .end();

    BuildTextRanges(s.glyphText.c_str());
    const std::string folder = GetFontFolder();
    LoadFontFromFile(Font::Regular, (folder + "DejaVuSans.ttf").c_str(), 20.0f, scale);
    LoadFontFromFile(Font::Monospace, (folder + "DejaVuSansMono.ttf").c_str(), 20.0f, scale);
    LoadFontFromFile(Font::Small, (folder + "DejaVuSans.ttf").c_str(), 12.0f, scale);
    s.sources[Font::SmallBold] = s.sources[Font::Small];
    s.smallBoldShared = true;
    LoadFontFromFile(Font::Large, (folder + "DejaVuSans.ttf").c_str(), 26.0f, scale);
    s.iconData = ReadWholeFile(folder + kIconFontFile, s.iconSize);
    if (s.iconData) {
        const std::string fault = FontFileFault(s.iconData.get(), uint64_t(s.iconSize));
        if (!fault.empty()) {
            PL_LOG("UIRenderer: the icon font is refused: %s", fault.c_str());
            s.iconData.reset();
        }
    }
    if (!s.iconData) PL_LOG("UIRenderer: no icon font at %s%s; icons draw as missing glyphs", folder.c_str(), kIconFontFile);
    s.iconRanges = IconGlyphRanges();

    ImGui::StyleColorsDark();
    s.lastTime = GetTimeNs();
    BuildIconFonts(scale);
    return true;
}

void UIRenderer::Shutdown() {
    State& s = S();
    if (!s.context) return;
    ImGui::DestroyContext(s.context);
    IM_DELETE(s.atlas);
    DestroyRetiredTextures();
    if (gpu::isValid(s.fontTexture)) gpu::destroy(s.fontTexture);
    if (gpu::isValid(s.texSampler)) gpu::destroy(s.texSampler);
    if (gpu::isValid(s.imageLod)) gpu::destroy(s.imageLod);
    if (gpu::isValid(s.imageProgram)) gpu::destroy(s.imageProgram);
    if (gpu::isValid(s.mainProgram)) gpu::destroy(s.mainProgram);
    const std::string folder = s.fontFolder;
    s = State();
    s.fontFolder = folder;
}

namespace {
// Font data already checked becomes the kind's source.
void UseCheckedFont(int32_t kind, const uint8_t* data, int32_t size, float pixelSize, float scale) {
    State& s = S();
    s.sources[kind] = {data, size, pixelSize};
    if (kind == Font::SmallBold) s.smallBoldShared = false;
    if (scale > 0.0f) s.scale = scale;
}
} // namespace

void UIRenderer::LoadFontFromMemory(int32_t kind, const uint8_t* data, int32_t size, float pixelSize, float scale) {
    AssertKind(kind);
    if (kind < 0 || kind >= Font::Count) return;
    const std::string fault = !data || size <= 0 ? "there are no bytes" : FontFileFault(data, uint64_t(size));
    if (!fault.empty()) {
        PL_LOG("UIRenderer: font kind %d: the data is refused (%s); the kind stays as it was", int(kind), fault.c_str());
        return;
    }
    UseCheckedFont(kind, data, size, pixelSize, scale);
}

bool UIRenderer::LoadFontFromFile(int32_t kind, const char* path, float pixelSize, float scale) {
    AssertKind(kind);
    if (kind < 0 || kind >= Font::Count) return false;
    const std::string name = path ? path : "";
    std::string fault;
    const State::FontFile* file = KeepFontFile(name, fault);
    if (!file) {
        PL_LOG("UIRenderer: the font file %s is not used (%s); font kind %d stays as it was",
               path ? path : "(null)", fault.c_str(), int(kind));
        return false;
    }
    UseCheckedFont(kind, file->data.get(), file->size, pixelSize, scale);
    return true;
}

void UIRenderer::SetTextFallbackFace(const std::string& path) {
    State& s = S();
    if (path == s.textFallbackPath) return;
    s.textFallbackPath = path;
    s.textFallback = -1;
    s.textFallbackSought = false;
}

void UIRenderer::BuildIconFonts(float scale) {
    if (scale > 0.0f) S().scale = scale;
    CreateFontTexture();
}

void UIRenderer::RebuildFonts(const char* text, float scale) {
    State& s = S();
    if (!s.context) return;
    s.glyphText = text ? text : "";
    BuildTextRanges(s.glyphText.c_str());
    if (s.smallBoldShared) {
        s.smallBoldShared = false;
        s.sources[Font::SmallBold] = s.sources[Font::Small];
    }
    BuildIconFonts(scale);
}

bool UIRenderer::CreateFontTexture() {
    State& s = S();
    if (!s.context) return false;
    if (s.atlas && s.atlas->Locked) {
        PL_LOG("UIRenderer: the fonts cannot change inside a UI frame");
        return false;
    }
    ImGui::SetCurrentContext(s.context);
    const float scale = s.scale;
    ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();
    ImFont* fonts[Font::Count] = {};
    ImFont* fallback = nullptr;
    for (int32_t kind = 0; kind < Font::Icons; ++kind) {
        const FontSource& src = s.sources[kind];
        if (kind == Font::SmallBold && s.smallBoldShared) {
            fonts[kind] = fonts[Font::Small];
        } else if (src.data && src.size > 0) {
            fonts[kind] = AddFace(atlas, src.data, src.size, src.pixelSize * scale, s.textRanges.data(), nullptr, false);
        }
        if (!fonts[kind]) {
            // No face of its own: ImGui's built-in font.
            if (!fallback) {
                ImFontConfig cfg;
                cfg.SizePixels = kFallbackPixelSize * scale;
                fallback = atlas->AddFontDefault(&cfg);
            }
            fonts[kind] = fallback;
        }
    }
    if (s.iconData) {
        const ImWchar* icons = reinterpret_cast<const ImWchar*>(s.iconRanges.data());
        fonts[Font::Icons] = AddFace(atlas, s.iconData.get(), s.iconSize, kIconPixelSize * scale, icons, nullptr, true);
        for (int32_t kind = 0; kind < Font::Icons; ++kind) {
            if (std::find(fonts, fonts + kind, fonts[kind]) != fonts + kind) continue; // merged already
            const float pixels = (fonts[kind] == fallback ? kFallbackPixelSize : s.sources[kind].pixelSize) * scale;
            AddFace(atlas, s.iconData.get(), s.iconSize, pixels, icons, fonts[kind], true);
        }
    }
    MergeTextFallback(atlas, fonts, fallback, scale);
    if (!fonts[Font::Icons]) fonts[Font::Icons] = fonts[Font::Regular];

    unsigned char* pixels = nullptr;
    int width = 0, height = 0;
    atlas->GetTexDataAsRGBA32(&pixels, &width, &height);
    const gpu::Caps* caps = gpu::getCaps();
    const uint32_t maxSize = caps ? caps->maxTextureSize : 0;
    gpu::TextureHandle texture;
    if (!pixels || width <= 0 || height <= 0) {
        PL_LOG("UIRenderer: the font atlas could not be built");
    } else if (maxSize != 0 && (uint32_t(width) > maxSize || uint32_t(height) > maxSize)) {
        PL_LOG("UIRenderer: the font atlas (%dx%d) is larger than the GPU allows (%u); the fonts stay as they were",
                 width, height, maxSize);
    } else {
        texture = gpu::createTexture2D(uint16_t(width), uint16_t(height), false, 1, gpu::TextureFormat::RGBA8, 0,
                                       gpu::copy(pixels, uint32_t(width) * uint32_t(height) * 4));
    }
    // A failed build keeps the previous fonts; the first build is kept anyway
    // because ImGui cannot start a frame without fonts.
    const bool hadFonts = s.fonts[Font::Regular] != nullptr;
    if (!gpu::isValid(texture) && hadFonts) {
        IM_DELETE(atlas);
        return false;
    }
    size_t iconCount = 0;
    const IconGlyph* icons = IconGlyphs(&iconCount);
    for (ImFont* font : fonts)
        for (size_t i = 0; i < iconCount; ++i)
            if (icons[i].codepoint != icons[i].fontGlyph) font->AddRemapChar(ImWchar(icons[i].codepoint), ImWchar(icons[i].fontGlyph));

    atlas->SetTexID(ToImTextureID(0));
    RetireFontTexture();
    s.fontTexture = texture;
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts = atlas;
    io.FontDefault = fonts[Font::Regular];
    IM_DELETE(s.atlas);
    s.atlas = atlas;
    std::copy(fonts, fonts + Font::Count, s.fonts);
    return gpu::isValid(texture);
}

void UIRenderer::BeginFrame(int32_t width, int32_t height, gpu::ViewId view) {
    State& s = S();
    if (!s.context) return;
    ImGui::SetCurrentContext(s.context);
    const uint64_t now = GetTimeNs();
    s.delta = now > s.lastTime ? double(now - s.lastTime) / 1e9 : 0.0;
    s.lastTime = now;
    s.view = view;
    gpu::setViewClear(view, gpu::CLEAR_COLOR | gpu::CLEAR_DEPTH, 0x000000ff, 1.0f, 0);
    gpu::setViewRect(view, 0, 0, width, height);
    gpu::touch(view);
    ImGuiIO& io = ImGui::GetIO();
    io.DeltaTime = float(std::max(s.delta, kMinDelta));
    io.DisplaySize = ImVec2(float(std::max(width, 0)) / io.DisplayFramebufferScale.x,
                            float(std::max(height, 0)) / io.DisplayFramebufferScale.y);
    if (s.inFrame) ImGui::EndFrame(); // a frame begun and never ended is dropped
    ImGui::NewFrame();
    s.inFrame = true;
}

void UIRenderer::EndFrame() {
    State& s = S();
    if (!s.context || !s.inFrame) return;
    s.inFrame = false;
    ImGui::Render();
    Render(ImGui::GetDrawData());
    DestroyRetiredTextures();
}

void UIRenderer::Render(ImDrawData* drawData) {
    State& s = S();
    if (!s.context || !drawData) return;
    const ImVec2 pos = drawData->DisplayPos;
    const ImVec2 size = drawData->DisplaySize;
    const ImVec2 fbScale = drawData->FramebufferScale;
    const int32_t fbWidth = int32_t(size.x * fbScale.x);
    const int32_t fbHeight = int32_t(size.y * fbScale.y);
    if (fbWidth < 1 || fbHeight < 1) return;

    const gpu::ViewId view = s.view;
    gpu::setViewName(view, "ImGui");
    gpu::setViewMode(view, gpu::ViewMode::Sequential);
    const gpu::Caps* caps = gpu::getCaps();
    float ortho[16];
    gpu::mtxOrtho(ortho, pos.x, pos.x + size.x, pos.y + size.y, pos.y, 0.0f, 1000.0f, 0.0f,
                  caps ? caps->homogeneousDepth : true);
    gpu::setViewTransform(view, nullptr, ortho);
    gpu::setViewRect(view, 0, 0, fbWidth, fbHeight);

    for (int32_t n = 0; n < drawData->CmdListsCount; ++n) {
        const ImDrawList* list = drawData->CmdLists[n];
        const uint32_t numVertices = uint32_t(list->VtxBuffer.size());
        const uint32_t numIndices = uint32_t(list->IdxBuffer.size());
        if (numVertices == 0 || numIndices == 0) continue;
        if (gpu::getAvailTransientVertexBuffer(numVertices, s.layout) != numVertices ||
            gpu::getAvailTransientIndexBuffer(numIndices) != numIndices)
            break; // out of space this frame: the rest waits for the next
        gpu::TransientVertexBuffer tvb;
        gpu::TransientIndexBuffer tib;
        gpu::allocTransientVertexBuffer(&tvb, numVertices, s.layout);
        gpu::allocTransientIndexBuffer(&tib, numIndices);
        static_assert(sizeof(ImDrawVert) == 20 && sizeof(ImDrawIdx) == 2, "ImGui's vertex layout");
        std::memcpy(tvb.data, list->VtxBuffer.Data, numVertices * sizeof(ImDrawVert));
        std::memcpy(tib.data, list->IdxBuffer.Data, numIndices * sizeof(ImDrawIdx));

        for (const ImDrawCmd& cmd : list->CmdBuffer) {
            if (cmd.UserCallback) {
                if (cmd.UserCallback != ImDrawCallback_ResetRenderState) cmd.UserCallback(list, &cmd);
                continue;
            }
            if (cmd.ElemCount == 0) continue;
            const UITextureId id = UITextureId(reinterpret_cast<uintptr_t>(cmd.TextureId));
            gpu::TextureHandle texture = s.fontTexture;
            uint64_t state = kStateBlend;
            gpu::ProgramHandle program = s.mainProgram;
            if (id != 0) {
                texture = {uint16_t(id & 0xFFFF)};
                state = (id & kUITextureBlend) ? kStateBlend : kStateOpaque;
            }
            // Not loaded yet (or never): nothing to show, nothing to report.
            if (!gpu::isValid(texture)) continue;

            const ImVec4 clip((cmd.ClipRect.x - pos.x) * fbScale.x, (cmd.ClipRect.y - pos.y) * fbScale.y,
                              (cmd.ClipRect.z - pos.x) * fbScale.x, (cmd.ClipRect.w - pos.y) * fbScale.y);
            if (!(clip.x < float(fbWidth) && clip.y < float(fbHeight) && clip.z >= 0.0f && clip.w >= 0.0f))
                continue;
            const int32_t x0 = int32_t(std::max(clip.x, 0.0f));
            const int32_t y0 = int32_t(std::max(clip.y, 0.0f));
            const int32_t x1 = int32_t(std::min(clip.z, 65535.0f));
            const int32_t y1 = int32_t(std::min(clip.w, 65535.0f));
            gpu::setScissor(x0, y0, x1 - x0, y1 - y0);
            const uint8_t mip = uint8_t(id >> 24);
            if (id != 0 && mip != 0) {
                const float lod[4] = {float(mip), 1.0f, 0.0f, 0.0f};
                gpu::setUniform(s.imageLod, lod);
                program = s.imageProgram;
            }
            gpu::setState(state);
            gpu::setTexture(0, s.texSampler, texture);
            gpu::setVertexBuffer(0, &tvb, cmd.VtxOffset, numVertices - cmd.VtxOffset);
            gpu::setIndexBuffer(&tib, cmd.IdxOffset, cmd.ElemCount);
            gpu::submit(view, program);
        }
    }
}

void UIRenderer::ReleaseTexture(gpu::TextureHandle texture) {
    if (!gpu::isValid(texture)) return;
    State& s = S();
    if (s.context && s.inFrame)
        s.retiredTextures.push_back(texture);
    else
        gpu::destroy(texture);
}

gpu::TextureHandle UIRenderer::GetFontTexture() { return S().fontTexture; }
double UIRenderer::GetDelta() { return S().delta; }
float UIRenderer::GetScale() { return S().scale; }

} // namespace PL
