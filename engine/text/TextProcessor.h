#pragma once
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "engine/core/FourCC.h"
#include "engine/core/Geometry.h"
#include "engine/media/RenderContext.h"
#include "engine/scene/GameComponent.h"

namespace PL {

class TextComponent;
struct GlyphQuad;

// Turns text boxes into glyph meshes and draw items once per frame: keeps the
// box and the object's bounds in step, applies typed text, rebuilds the mesh
// of the current page when it changed and, in play mode, runs the typewriter,
// the cursor, the voice-over and the fade-in.
class TextProcessor : public ProcessorOf<TextProcessor> {
public:
    static constexpr ProcessorInfo kInfo = {"TextProcessor", 4, FourCC("TEXT")};
    void Init() override;
    void Process() override;

    // The frame at which the pass last saw the text database change; -1
    // until the first pass.
    int32_t lastRefreshFrame = -1;
    // The (font id, pixel size) atlases the last pass built, each at most once.
    std::set<std::pair<int64_t, int32_t>> builtAtlases;
};

// The four corners of one glyph quad, y up, with their texture coordinates.
struct TextQuad {
    RenderVertex bl, tl, tr, br;
};

// The glyph quads of one page in the box's local space, origin at its centre;
// with fade the colours start transparent. A page that is not in the list,
// or has no line, gives nothing.
void BuildTextMesh(const TextComponent& box, std::vector<RenderVertex>& out, int32_t page, bool fade, float halfWidth,
                   float halfHeight);
// Where the page's first line starts: its pen position on the baseline.
Vec2 GetPageOrigin(const TextComponent& box, int32_t page, float halfWidth, float halfHeight);

void AppendGlyphQuad(std::vector<RenderVertex>& out, const TextQuad& quad);
void AppendShadowQuad(std::vector<RenderVertex>& out, const TextQuad& quad, float angleDegrees, float offset,
                      const float color[4]);
// Four copies moved left, down, right and up by d.
void AppendOutlineQuads(std::vector<RenderVertex>& out, const TextQuad& quad, float d, const float color[4]);
void AppendBoldQuads(std::vector<RenderVertex>& out, const TextQuad& quad, float d, const float color[4]);

} // namespace PL
