#pragma once
// The glue between Dear ImGui and the GPU layer: one process-wide object that
// owns the ImGui context, the UI fonts and their atlas texture, starts every UI
// frame and turns ImGui's draw data into draws on the UI's view.
#include <cstdint>
#include <string>

#include "engine/gpu/Gpu.h"

struct ImFont;
struct ImDrawData;

namespace PL {

// Font kinds.
namespace Font {
enum Kind : int32_t {
    Regular = 0,   // text face, 20 (the editor makes it 15)
    Monospace = 1, // monospaced face, 20
    Small = 2,     // text face, 12 (the editor makes it 13)
    SmallBold = 3, // the Small font until the editor loads its bold face
    Large = 4,     // text face, 26 (the editor makes it 19.5)
    Icons = 5,     // the icon font alone, 20
    Count = 6
};
}

// The font of a kind; null before Init. A kind outside 0..5 is a programming
// error (assert).
ImFont* GetFont(int32_t kind);

// The texture id of an image the UI shows, carried in ImGui's ImTextureID:
// bits 0..15 the GPU texture handle, bit 16 alpha blending, bits 24..31 the mip
// level to show (0: the plain program). Id 0 is the font atlas.
using UITextureId = uint64_t;
constexpr UITextureId kUITextureBlend = UITextureId(1) << 16;
constexpr UITextureId MakeUITextureId(gpu::TextureHandle texture, bool blend = false, uint8_t mip = 0) {
    return UITextureId(texture.idx) | (blend ? kUITextureBlend : 0) | (UITextureId(mip) << 24);
}
inline void* ToImTextureID(UITextureId id) { return reinterpret_cast<void*>(static_cast<uintptr_t>(id)); }

class UIRenderer {
public:
    // Creates the ImGui context, the UI's programs and the built-in fonts
    // (text face, monospaced face and the icons merged into them) at `scale`,
    // the window's backing scale. False when already initialised.
    static bool Init(float scale);
    // Frees the context, the GPU objects and the font data.
    static void Shutdown();
    static bool IsInitialized();

    // Where Init and the font loaders find the built-in faces; by default
    // "fonts/" in the installed file system's search folder.
    static void SetFontFolder(const std::string& folder);
    static std::string GetFontFolder();

    // The face that draws the characters of the texts (RebuildFonts) that
    // the kinds' own faces lack; by default KleeOne-Regular.ttf in the font
    // folder. Read, and checked, the first time a text needs it; the next
    // build uses a face set here.
    static void SetTextFallbackFace(const std::string& path);

    // Makes the icon font (kind 5), merges the icons into kinds 0..4 and
    // creates the atlas texture. Init has done it already.
    static void BuildIconFonts(float scale);
    // Builds every kind again with its defaults (Latin, the editor's
    // punctuation and the replacement character "\uFFFD"), then the icons, and
    // gives the text kinds each character of the UTF-8 text from their own
    // face, else from the fallback face; kinds 2 and 3 become separate fonts.
    // Kept for later builds, so fonts loaded afterwards get the same glyphs.
    // A character no face has draws as the replacement, as do those past
    // the largest atlas (what the GPU allows, at most 4096 x 16384): the
    // most used kinds are served first.
    static void RebuildFonts(const char* text, float scale);
    // Gives the text kinds the characters of the UTF-8 text they lack
    // without building again: each is drawn into room the atlas keeps for
    // them. An atlas whose room is full is built again with more, as far as
    // the bound above. Within a UI frame they are added at the next one.
    static void AddCharacters(const char* text);
    // Sets the face of a kind: the data is not copied and must outlive the
    // renderer; the kind is made by the next build (CreateFontTexture,
    // BuildIconFonts or RebuildFonts).
    static void LoadFontFromMemory(int32_t kind, const uint8_t* data, int32_t size, float pixelSize, float scale);
    // Reads the whole file, which the renderer then keeps; false, logged, with
    // the kind left as it was, when it cannot be read.
    static bool LoadFontFromFile(int32_t kind, const char* path, float pixelSize, float scale);
    // Builds the atlas from the kinds' faces and replaces the atlas texture;
    // the previous texture is destroyed once the draws that use it have run.
    // An atlas larger than the GPU allows keeps the previous fonts (logged).
    static bool CreateFontTexture();

    // Starts the UI frame: the view's clear and rectangle, and a new ImGui
    // frame at the back buffer's size (always, with a delta of at least 1 us).
    // The characters typed for it, and those of the field being edited, are
    // added first (AddCharacters), so they draw as they are typed.
    static void BeginFrame(int32_t width, int32_t height, gpu::ViewId view);
    // Ends the ImGui frame and draws it; undrawn, the frame only takes its
    // input (the shell hurrying input behind a close).
    static void EndFrame(bool draw = true);
    // Draws ImGui draw data on the UI's view.
    static void Render(ImDrawData* drawData);

    // Destroys a texture the UI shows. During a UI frame its draws may be
    // recorded already: it then goes once they are submitted (EndFrame),
    // which drops them, instead of being named by them after it is gone.
    // At once outside a frame; an invalid handle is ignored.
    static void ReleaseTexture(gpu::TextureHandle texture);

    static gpu::TextureHandle GetFontTexture();
    static double GetDelta();
    static float GetScale();
};

} // namespace PL
