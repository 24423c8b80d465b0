#include "engine/media/UIRenderer.h"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <cmath>
#include <iterator>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "engine/core/FileSystem_Base.h"
#include "engine/core/Log.h"
#include "engine/core/RegularFile.h"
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
// What a character no face has, or no room left, draws as; ImGui also
// turns characters past its 16-bit range into it.
constexpr uint32_t kReplacement = 0xFFFD;
// The atlas grows taller past this width; and no taller than this, whatever
// the GPU allows (4096 x 16384 RGBA is 256 MiB).
constexpr int32_t kAtlasWidest = 4096;
constexpr int32_t kAtlasTallest = 16384;
constexpr int32_t kGlyphPadding = 1; // ImGui's own, between glyphs
// The room an atlas keeps for characters the texts gain later: half as many
// again as they hold, and at least this many.
constexpr size_t kSpareCharacters = 256;
// About what the kinds' defaults and the icons take at backing scale 1, in
// pixels: with the room, it picks the atlas's width as ImGui would.
constexpr double kDefaultsArea = 400000.0;
// Characters that are never drawn from a face: controls, surrogates, the
// private-use area (the icons' own, and the stand-ins an edited field keeps
// for characters past 16 bits) and the non-characters.
bool Drawable(uint32_t c) {
    return c >= 0x20 && !(c >= 0x7F && c < 0xA0) && !(c >= 0xD800 && c < 0xF900) && c < 0xFFFE &&
           c != kReplacement;
}

struct FontSource {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    float pixelSize = 0.0f;
};

// A face at a size, as a text kind draws characters beyond its defaults.
struct GlyphSource {
    const uint8_t* data = nullptr;
    int32_t size = 0;
    float pixels = 0.0f;
    int32_t oversample = 1;
    bool snap = false; // whole-pixel advances
    bool operator<(const GlyphSource& o) const {
        return std::tie(data, pixels, oversample) < std::tie(o.data, o.pixels, o.oversample);
    }
};

// A text kind's faces for the characters the renderer draws into the
// atlas's room: its own face (none for ImGui's built-in font), else the
// texts' fallback face, taken at the kind's em once a character needs it.
struct TextKind {
    ImFont* font = nullptr;
    GlyphSource own;
    GlyphSource fallback;
    bool fallbackSought = false;
    float pixels = 0.0f;    // the kind's pixel size
    double ownEms = 1.0;    // its face's pixel height in ems
};

// A glyph the renderer drew into the room, shared by the kinds that draw it
// from the same face at the same size; one with nothing to draw (a space)
// has no place.
struct RoomGlyph {
    GlyphBitmap bitmap;
    int32_t x = 0, y = 0; // in the atlas
};

// The part of the atlas kept for the texts' characters, filled shelf by
// shelf as they come.
struct Room {
    int32_t rect = -1; // the atlas's custom rectangle
    int32_t x = 0, y = 0, width = 0, height = 0;
    struct Shelf {
        int32_t y, height, x;
    };
    std::vector<Shelf> shelves;
    int32_t used = kGlyphPadding;
    // The text kinds, most used first, and the glyphs drawn for them.
    std::vector<TextKind> kinds;
    std::map<std::pair<GlyphSource, uint32_t>, RoomGlyph> glyphs;
    // The room could be made no larger: what does not fit shows the replacement.
    bool atBound = false;

    // A place for a box (padding included) within the room; false when full.
    bool Place(int32_t w, int32_t h, int32_t& px, int32_t& py) {
        if (w > width - kGlyphPadding) return false;
        Shelf* loose = nullptr;
        for (Shelf& s : shelves) {
            if (h > s.height || s.x + w > width) continue;
            // A shelf much taller than the box would waste its rows.
            if (h * 4 >= s.height * 3) {
                px = s.x, py = s.y;
                s.x += w;
                return true;
            }
            if (!loose) loose = &s;
        }
        if (used + h <= height) {
            shelves.push_back({used, h, kGlyphPadding + w});
            px = kGlyphPadding, py = used;
            used += h;
            return true;
        }
        if (!loose) return false;
        px = loose->x, py = loose->y;
        loose->x += w;
        return true;
    }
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
    std::vector<uint16_t> iconRanges;
    // The characters the text kinds are given beyond their defaults: the
    // last rebuild's text and every one added since, ascending.
    std::vector<uint32_t> wanted;
    // Characters done since the build: drawn, or left to the replacement.
    std::vector<bool> settled = std::vector<bool>(0x10000, false);
    Room room;
    // Characters given while a frame was under way, added at the next one.
    std::vector<uint32_t> pending;
    std::map<const uint8_t*, std::unique_ptr<GlyphDrawer>> drawers;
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
    std::vector<uint8_t> bytes;
    if (ReadWholeRegularFile(path.c_str(), &bytes, (1u << 30) - 1) != WholeFile::kRead || bytes.empty()) return nullptr;
    std::unique_ptr<uint8_t[]> data(new uint8_t[bytes.size()]);
    std::memcpy(data.get(), bytes.data(), bytes.size());
    size = int32_t(bytes.size());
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
                   "interface's faces lack draw as \"\xEF\xBF\xBD\"", path.c_str(), fault.c_str());
    }
    return s.textFallback >= 0 ? &s.fontFiles[size_t(s.textFallback)] : nullptr;
}

// The characters of a text the text kinds may be given, ascending, once each.
std::vector<uint32_t> TextCodePoints(const char* text, size_t length) {
    std::vector<uint32_t> points;
    const char* end = text + length;
    for (const char* at = text; at < end;) {
        const uint32_t c = DecodeNextCodePoint(at, end);
        if (Drawable(c)) points.push_back(c);
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
}

void BuildTextRanges() {
    State& s = S();
    // Latin-1, Latin Extended-A, General Punctuation (the curly quotes,
    // dashes and ellipsis of the editor's own messages), the "not equal" of
    // dialogue conditions and the replacement character; the texts' other
    // characters go into the atlas's room.
    static const ImWchar kDefault[] = {0x0020, 0x00FF, 0x0100, 0x017F, 0x2000, 0x206F,
                                       0x2260, 0x2260, ImWchar(kReplacement), ImWchar(kReplacement), 0};
    s.textRanges.assign(std::begin(kDefault), std::end(kDefault));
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

GlyphDrawer* DrawerOf(const uint8_t* data, int32_t size) {
    std::unique_ptr<GlyphDrawer>& drawer = S().drawers[data];
    if (!drawer) drawer = std::make_unique<GlyphDrawer>(data, uint64_t(size));
    return drawer->IsValid() ? drawer.get() : nullptr;
}

// The text kinds, the most used first, each font once; `builtIn` is ImGui's
// own font, which has no face to draw more from.
std::vector<TextKind> TextKinds(ImFont* const fonts[], const ImFont* builtIn, float scale) {
    State& s = S();
    std::vector<TextKind> kinds;
    for (const int32_t kind : {Font::Regular, Font::Small, Font::SmallBold, Font::Large, Font::Monospace}) {
        ImFont* font = fonts[kind];
        if (!font || std::any_of(kinds.begin(), kinds.end(), [&](const TextKind& k) { return k.font == font; }))
            continue;
        TextKind k;
        k.font = font;
        if (font == builtIn) {
            k.pixels = kFallbackPixelSize * scale;
        } else {
            const FontSource& src = s.sources[kind];
            k.pixels = src.pixelSize * scale;
            k.own = {src.data, src.size, k.pixels, 2, false};
            k.ownEms = FontHeightInEms(src.data, uint64_t(src.size));
        }
        kinds.push_back(k);
    }
    return kinds;
}

// The kind's fallback face at the kind's em: faces fill their pixel height
// with different shares of an em (Klee One's em is a fifth smaller than
// DejaVu's at one height).
const GlyphSource& FallbackOf(TextKind& k) {
    if (!k.fallbackSought) {
        k.fallbackSought = true;
        if (const State::FontFile* face = TextFallbackFace()) {
            const float pixels =
                float(k.pixels * FontHeightInEms(face->data.get(), uint64_t(face->size)) / k.ownEms);
            k.fallback = {face->data.get(), face->size, pixels, 1, true};
        }
    }
    return k.fallback;
}

// The face a kind draws a character from, and the glyph's measure; false
// when neither of its faces has it.
bool SourceFor(TextKind& k, uint32_t c, GlyphSource& source, GlyphBitmap& bitmap) {
    if (k.own.data && c >= 0x20) {
        GlyphDrawer* own = DrawerOf(k.own.data, k.own.size);
        if (own && own->Measure(c, k.own.pixels, k.own.oversample, bitmap)) {
            source = k.own;
            return true;
        }
    } else if (!k.own.data && c < kBuiltInFontEnd) {
        return false; // the built-in font has it, or nothing does
    }
    const GlyphSource& fallback = FallbackOf(k);
    if (!fallback.data) return false;
    GlyphDrawer* drawer = DrawerOf(fallback.data, fallback.size);
    if (!drawer || !drawer->Measure(c, fallback.pixels, fallback.oversample, bitmap)) return false;
    source = fallback;
    return true;
}

// Gives a kind's font a character from the room, drawing it there first
// unless another kind drew it from the same face and size: into `building`'s
// pixels while that atlas is built, else into the texture. False when no
// face has it or, with `full` set, it fits nowhere.
bool GiveCharacter(Room& room, TextKind& k, uint32_t c, ImFontAtlas* building, bool& full) {
    State& s = S();
    GlyphSource source;
    GlyphBitmap bitmap;
    if (!SourceFor(k, c, source, bitmap)) return false;
    auto found = room.glyphs.find({source, c});
    if (found == room.glyphs.end()) {
        RoomGlyph glyph;
        glyph.bitmap = bitmap;
        if (bitmap.width > 0 && bitmap.height > 0) {
            int32_t px = 0, py = 0;
            if (!room.Place(bitmap.width + kGlyphPadding, bitmap.height + kGlyphPadding, px, py)) {
                full = true;
                return false;
            }
            // One that would take too long to draw has no glyph (its place
            // stays unused).
            std::vector<uint8_t> alpha(size_t(bitmap.width) * size_t(bitmap.height), 0);
            GlyphDrawer* drawer = DrawerOf(source.data, source.size);
            if (!drawer->Draw(c, source.pixels, source.oversample, bitmap, alpha.data(), bitmap.width)) return false;
            glyph.x = room.x + px;
            glyph.y = room.y + py;
            std::vector<uint8_t> rgba(alpha.size() * 4, 255);
            for (size_t i = 0; i < alpha.size(); ++i) rgba[i * 4 + 3] = alpha[i];
            const size_t row = size_t(bitmap.width) * 4;
            if (building) {
                uint8_t* pixels = reinterpret_cast<uint8_t*>(building->TexPixelsRGBA32);
                for (int32_t y = 0; y < bitmap.height; ++y)
                    std::memcpy(pixels + (size_t(glyph.y + y) * size_t(building->TexWidth) + size_t(glyph.x)) * 4,
                                rgba.data() + size_t(y) * row, row);
            } else if (gpu::isValid(s.fontTexture)) {
                gpu::updateTexture2D(s.fontTexture, 0, 0, uint16_t(glyph.x), uint16_t(glyph.y),
                                     uint16_t(bitmap.width), uint16_t(bitmap.height),
                                     gpu::copy(rgba.data(), rgba.size()));
            }
        }
        found = room.glyphs.emplace(std::make_pair(source, c), glyph).first;
    }
    const RoomGlyph& glyph = found->second;
    ImFontConfig cfg;
    cfg.PixelSnapH = source.snap;
    // As ImGui places a merged face's glyphs: from the font's rounded ascent.
    const float top = std::floor(k.font->Ascent + 0.5f);
    const ImFontAtlas* atlas = k.font->ContainerAtlas;
    const float u = 1.0f / float(atlas->TexWidth), v = 1.0f / float(atlas->TexHeight);
    const GlyphBitmap& b = glyph.bitmap;
    k.font->AddGlyph(&cfg, ImWchar(c), b.x0, b.y0 + top, b.x1, b.y1 + top, float(glyph.x) * u, float(glyph.y) * v,
                     float(glyph.x + b.width) * u, float(glyph.y + b.height) * v, b.advance);
    return true;
}

void RemapIcons(ImFont* font) {
    size_t count = 0;
    const IconGlyph* icons = IconGlyphs(&count);
    for (size_t i = 0; i < count; ++i)
        if (icons[i].codepoint != icons[i].fontGlyph)
            font->AddRemapChar(ImWchar(icons[i].codepoint), ImWchar(icons[i].fontGlyph));
}

// Gives the text kinds the characters, the most used kind first; false when
// some did not fit in the room.
bool GiveCharacters(Room& room, const std::vector<uint32_t>& points, ImFontAtlas* building) {
    bool full = false;
    for (TextKind& k : room.kinds) {
        ImFont* font = k.font;
        std::vector<uint32_t> missing;
        for (const uint32_t c : points)
            if (!font->FindGlyphNoFallback(ImWchar(c))) missing.push_back(c);
        if (missing.empty()) continue;
        // ImGui appends its tab glyph at each lookup build; the next one
        // makes it again after the glyphs added here.
        if (!font->Glyphs.empty() && font->Glyphs.back().Codepoint == '\t') font->Glyphs.pop_back();
        for (const uint32_t c : missing) GiveCharacter(room, k, c, building, full);
        font->BuildLookupTable();
        RemapIcons(font);
    }
    return !full;
}

void SettleDefaults() {
    State& s = S();
    s.settled.assign(s.settled.size(), false);
    for (size_t i = 0; i + 1 < s.textRanges.size(); i += 2)
        for (uint32_t c = s.textRanges[i]; c <= s.textRanges[i + 1]; ++c) s.settled[c] = true;
    for (const uint32_t c : s.wanted) s.settled[c] = true;
}

// The atlas's width, and the rows of a room for the wanted characters and
// as many again as half of them (at least kSpareCharacters), the tallest glyph included.
void SizeRoom(Room& room, const std::vector<uint32_t>& wanted, float scale, int32_t side, int32_t& width,
              int32_t& rows) {
    double area = 0.0;
    int32_t tallest = 0;
    std::set<std::pair<GlyphSource, uint32_t>> counted;
    for (TextKind& k : room.kinds)
        for (const uint32_t c : wanted) {
            GlyphSource source;
            GlyphBitmap bitmap;
            if (!SourceFor(k, c, source, bitmap) || !counted.insert({source, c}).second) continue;
            area += double(bitmap.width + kGlyphPadding) * double(bitmap.height + kGlyphPadding);
            tallest = std::max(tallest, bitmap.height + kGlyphPadding);
        }
    // A character to come takes an em square in each kind, or what those
    // held take on average when more.
    double perCharacter = 0.0;
    for (const TextKind& k : room.kinds) {
        const double em = k.pixels / k.ownEms + kGlyphPadding;
        perCharacter += em * em;
        tallest = std::max(tallest, int32_t(std::ceil(em)) + kGlyphPadding);
    }
    if (!wanted.empty()) perCharacter = std::max(perCharacter, area / double(wanted.size()));
    const double total = area + perCharacter * double(std::max(kSpareCharacters, wanted.size() / 2));
    // ImGui's own choice of width, for the room and the defaults together.
    const double surface = std::sqrt(total + kDefaultsArea * scale * scale);
    width = surface >= 4096 * 0.7 ? 4096 : surface >= 2048 * 0.7 ? 2048 : 1024;
    width = std::max(std::min({width, kAtlasWidest, side}), 512);
    const int32_t inner = width - 2 * kGlyphPadding;
    // Shelves leave a little of their width unused.
    rows = int32_t(std::ceil(total * 1.1 / inner)) + tallest + 2 * kGlyphPadding;
}

// A new atlas of the kinds' faces at their defaults, the icons merged into
// them; `builtIn` is set to ImGui's own font when a kind has no face.
ImFontAtlas* NewAtlas(ImFont* fonts[], ImFont*& builtIn, float scale) {
    State& s = S();
    ImFontAtlas* atlas = IM_NEW(ImFontAtlas)();
    builtIn = nullptr;
    for (int32_t kind = 0; kind < Font::Icons; ++kind) {
        const FontSource& src = s.sources[kind];
        if (kind == Font::SmallBold && s.smallBoldShared) {
            fonts[kind] = fonts[Font::Small];
        } else if (src.data && src.size > 0) {
            fonts[kind] = AddFace(atlas, src.data, src.size, src.pixelSize * scale, s.textRanges.data(), nullptr, false);
        }
        if (!fonts[kind]) {
            // No face of its own: ImGui's built-in font.
            if (!builtIn) {
                ImFontConfig cfg;
                cfg.SizePixels = kFallbackPixelSize * scale;
                builtIn = atlas->AddFontDefault(&cfg);
            }
            fonts[kind] = builtIn;
        }
    }
    if (s.iconData) {
        const ImWchar* icons = reinterpret_cast<const ImWchar*>(s.iconRanges.data());
        fonts[Font::Icons] = AddFace(atlas, s.iconData.get(), s.iconSize, kIconPixelSize * scale, icons, nullptr, true);
        for (int32_t kind = 0; kind < Font::Icons; ++kind) {
            if (std::find(fonts, fonts + kind, fonts[kind]) != fonts + kind) continue; // merged already
            const float pixels = (fonts[kind] == builtIn ? kFallbackPixelSize : s.sources[kind].pixelSize) * scale;
            AddFace(atlas, s.iconData.get(), s.iconSize, pixels, icons, fonts[kind], true);
        }
    }
    if (!fonts[Font::Icons]) fonts[Font::Icons] = fonts[Font::Regular];
    atlas->Flags |= ImFontAtlasFlags_NoPowerOfTwoHeight;
    return atlas;
}

// The tallest atlas: what the GPU allows, and no more than kAtlasTallest.
int32_t AtlasSide() {
    const gpu::Caps* caps = gpu::getCaps();
    const uint32_t gpuSide = caps && caps->maxTextureSize ? caps->maxTextureSize : uint32_t(kAtlasTallest);
    return int32_t(std::min(gpuSide, uint32_t(kAtlasTallest)));
}

// Adds the characters not done since the build; when the room is full, the
// atlas is built again with a larger one, as far as the bound allows.
void AddCodePoints(std::vector<uint32_t> points) {
    State& s = S();
    if (!s.context) return;
    points.erase(std::remove_if(points.begin(), points.end(), [&](uint32_t c) { return s.settled[c]; }),
                 points.end());
    if (points.empty()) return;
    if (s.atlas->Locked) { // within a frame: at the next one
        s.pending.insert(s.pending.end(), points.begin(), points.end());
        return;
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    std::vector<uint32_t> wanted;
    std::set_union(s.wanted.begin(), s.wanted.end(), points.begin(), points.end(), std::back_inserter(wanted));
    s.wanted.swap(wanted);
    for (const uint32_t c : points) s.settled[c] = true;
    if (!GiveCharacters(s.room, points, nullptr) && !s.room.atBound) UIRenderer::CreateFontTexture();
}

// The characters typed for this frame, and those of the field being edited
// (pasted, or there when it was opened), so they draw as they are typed.
void TakeTypedCharacters() {
    State& s = S();
    const ImGuiContext& g = *s.context;
    std::vector<uint32_t> points;
    points.swap(s.pending);
    for (const ImWchar c : g.IO.InputQueueCharacters)
        if (Drawable(c) && !s.settled[c]) points.push_back(c);
    const ImGuiInputTextState& field = g.InputTextState;
    if (field.ID != 0 && field.ID == g.ActiveId)
        for (int i = 0; i < field.CurLenW && i < field.TextW.Size; ++i) {
            const uint32_t c = field.TextW[i];
            if (Drawable(c) && !s.settled[c]) points.push_back(c);
        }
    if (!points.empty()) AddCodePoints(std::move(points));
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

    BuildTextRanges();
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
    s.wanted = text ? TextCodePoints(text, std::strlen(text)) : std::vector<uint32_t>();
    s.pending.clear();
    if (s.smallBoldShared) {
        s.smallBoldShared = false;
        s.sources[Font::SmallBold] = s.sources[Font::Small];
    }
    BuildIconFonts(scale);
}

void UIRenderer::AddCharacters(const char* text) {
    if (text) AddCodePoints(TextCodePoints(text, std::strlen(text)));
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
    const int32_t side = AtlasSide();
    ImFontAtlas* atlas = nullptr;
    ImFont* fonts[Font::Count] = {};
    ImFont* builtIn = nullptr;
    Room room;
    int32_t width = 0, rows = 0;
    unsigned char* pixels = nullptr;
    int w = 0, h = 0;
    bool clamped = false, overflowed = false;
    // The room is packed first, above the defaults: an atlas too tall for the
    // GPU is made again with the room that much shorter, and one whose room
    // the characters overflow (its shelves packed worse than reckoned) with
    // a room half as tall again.
    for (int attempt = 0; attempt < 4; ++attempt) {
        if (atlas) IM_DELETE(atlas);
        pixels = nullptr;
        overflowed = false;
        std::fill(std::begin(fonts), std::end(fonts), nullptr);
        atlas = NewAtlas(fonts, builtIn, scale);
        room = Room();
        room.kinds = TextKinds(fonts, builtIn, scale);
        if (attempt == 0) SizeRoom(room, s.wanted, scale, side, width, rows);
        atlas->TexDesiredWidth = width;
        if (rows > 2 * kGlyphPadding) room.rect = atlas->AddCustomRectRegular(width - kGlyphPadding, rows);
        if (!atlas->Build()) break;
        if (atlas->TexHeight > side) {
            if (room.rect < 0) break;
            rows -= atlas->TexHeight - side;
            clamped = true;
            continue;
        }
        atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
        if (!pixels || room.rect < 0) break;
        const ImFontAtlasCustomRect* r = atlas->GetCustomRectByIndex(room.rect);
        room.x = r->X, room.y = r->Y, room.width = r->Width, room.height = r->Height;
        room.atBound = clamped;
        overflowed = !GiveCharacters(room, s.wanted, atlas);
        if (!overflowed || clamped) break;
        rows += rows / 2;
    }
    if (!pixels) atlas->GetTexDataAsRGBA32(&pixels, &w, &h);
    if (room.rect < 0) room.atBound = true; // no room at all: nothing to grow
    gpu::TextureHandle texture;
    if (!pixels || w <= 0 || h <= 0) {
        PL_LOG("UIRenderer: the font atlas could not be built");
    } else if (w > side || h > side) {
        PL_LOG("UIRenderer: the font atlas (%dx%d) is larger than the GPU allows (%d); the fonts stay as they were",
               w, h, side);
    } else {
        texture = gpu::createTexture2D(uint16_t(w), uint16_t(h), false, 1, gpu::TextureFormat::RGBA8, 0,
                                       gpu::copy(pixels, uint64_t(w) * uint64_t(h) * 4));
    }
    // A failed build keeps the previous fonts, whose room then grows no
    // more; the first build is kept anyway because ImGui cannot start a frame
    // without fonts.
    const bool hadFonts = s.fonts[Font::Regular] != nullptr;
    if (!gpu::isValid(texture) && hadFonts) {
        IM_DELETE(atlas);
        s.room.atBound = true;
        return false;
    }
    if (overflowed)
        PL_LOG("UIRenderer: the font atlas is as large as it may be (%dx%d); characters of the texts that do not fit "
               "draw as \"\xEF\xBF\xBD\"", w, h);
    for (ImFont* font : fonts) RemapIcons(font);
    // The glyphs are on the GPU: the atlas's copies go.
    atlas->ClearTexData();
    atlas->SetTexID(ToImTextureID(0));
    RetireFontTexture();
    s.fontTexture = texture;
    ImGuiIO& io = ImGui::GetIO();
    io.Fonts = atlas;
    io.FontDefault = fonts[Font::Regular];
    IM_DELETE(s.atlas);
    s.atlas = atlas;
    std::copy(fonts, fonts + Font::Count, s.fonts);
    s.room = std::move(room);
    SettleDefaults();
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
    TakeTypedCharacters();
    ImGui::NewFrame();
    s.inFrame = true;
}

void UIRenderer::EndFrame(bool draw) {
    State& s = S();
    if (!s.context || !s.inFrame) return;
    s.inFrame = false;
    if (draw) {
        ImGui::Render();
        Render(ImGui::GetDrawData());
    } else {
        ImGui::EndFrame(); // its draws go nowhere
    }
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
