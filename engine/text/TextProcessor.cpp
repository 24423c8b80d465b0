/*
 * Turns laid-out text boxes into vertices and draw items, and runs their typewriter, cursor and
 * fade while the game plays. Each pass goes over the boxes twice: first sizes, variables and typed
 * input are settled and the characters in use collected, then atlases and meshes are built and the
 * boxes drawn. The typewriter does not rebuild a mesh; it draws a growing front part of it, so the
 * number and order of vertices per glyph in the mesh functions must agree with the count in
 * Process. Cursors of disabled boxes are hidden last, once it is known which cursors other boxes
 * show.
 */
#include "engine/text/TextProcessor.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <utility>

#include "engine/core/AppRoot.h"
#include "engine/core/GameObjectReference.h"
#include "engine/core/Utf8.h"
#include "engine/media/AssetDatabase.h"
#include "engine/media/FontAsset.h"
#include "engine/sound/SoundManager.h"
#include "engine/media/SoundAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/scene/InputManager.h"
#include "engine/scene/ObjectClock.h"
#include "engine/scene/Scene.h"
#include "engine/scene/SceneManager.h"
#include "engine/text/TextComponent.h"
#include "engine/text/TextDatabaseAccess.h"

namespace PL {

namespace {

constexpr float kDegreesToRadians = 0.017453292f;
constexpr int32_t kVerticesPerQuad = 6;
// Bold adds four shifted copies in front of the glyph's own quad. Process adds this number for
// each revealed bold glyph, so it must match AppendBoldQuads.
constexpr int32_t kBoldVertices = 4 * kVerticesPerQuad;
// Share of the glyph size by which an italic's top edge moves right: 4 units at size 40.
constexpr float kItalicLean = 0.1f;
// Share of the glyph size by which the bold copies are shifted: 0.7 units at size 50.
constexpr float kBoldOffset = 0.014f;
constexpr float kVoiceFadeSeconds = 0.1f;
constexpr int32_t kVoiceChannel = 1;

void Push(std::vector<RenderVertex>& out, const RenderVertex& a, const RenderVertex& b, const RenderVertex& c,
          const RenderVertex& d) {
    // Two triangles sharing the diagonal a-c. Callers pass bottom left, top left, top right,
    // bottom right, so counted from the end of a quad, -3 is the bottom left and -2 the top right.
    // The cursor placement in Process reads the corners by these positions.
    out.insert(out.end(), {a, b, c, a, c, d});
}

// Works on its own copy of the vertex; texture coordinates are kept, so a shadow or outline shows
// the same glyph in another colour.
RenderVertex Moved(RenderVertex v, float dx, float dy, const float color[4]) {
    v.x += dx;
    v.y += dy;
    v.r = color[0];
    v.g = color[1];
    v.b = color[2];
    v.a = color[3];
    return v;
}

void AppendMoved(std::vector<RenderVertex>& out, const TextQuad& q, float dx, float dy, const float color[4]) {
    Push(out, Moved(q.bl, dx, dy, color), Moved(q.tl, dx, dy, color), Moved(q.tr, dx, dy, color),
         Moved(q.br, dx, dy, color));
}

// For a fade-in the alpha starts at 0, and Process raises it in the vertices from frame to frame.
void ColorOf(const Color& c, bool transparent, float out[4]) {
    out[0] = c.r;
    out[1] = c.g;
    out[2] = c.b;
    out[3] = transparent ? 0.0f : c.a;
}

bool HasLines(const TextComponent& box, int32_t page) {
    return box.HasPage(page) && !box.pageLines[static_cast<size_t>(page)].empty();
}

// The text with the frame's typed bytes applied: printable ASCII appended,
// Return as a line feed, DEL removing the last whole character.
std::string ApplyTypedText(std::string text, const char* typed) {
    for (const char* p = typed; *p; ++p) {
        // Read as unsigned, so bytes from 0x80 up do not turn negative. They match no branch and
        // are dropped, as are control bytes other than 13 and 127.
        const unsigned char byte = static_cast<unsigned char>(*p);
        if (byte >= 0x20 && byte < 0x7F) {
            text.push_back(static_cast<char>(byte));
        } else if (byte == 13) {
            text.push_back('\n');
        } else if (byte == 127 && !text.empty()) {
            // A UTF-8 character can take several bytes, so the text is decoded from its start to
            // find where the last one begins. For "aé" (3 bytes) `last` ends at 1, and both bytes
            // of the "é" go.
            const char* it = text.data();
            const char* end = it + text.size();
            const char* last = it;
            while (it < end) {
                last = it;
                DecodeNextCodePoint(it, end);
            }
            text.resize(static_cast<size_t>(last - text.data()));
        }
    }
    return text;
}

// What one pass shares between its entries.
struct PassState {
    // One box with a new character sets this for the whole pass: atlases are shared, so the meshes
    // of the other boxes are built again too.
    bool refresh = false;
    bool play = false;
    std::vector<Handle<GameObjectReference>> hiddenCursors;
    std::vector<uint64_t> shownCursors; // unique ids
    // The characters in use are fetched at most once in a pass, and only when an atlas has to be
    // built.
    bool usedFetched = false;
    std::vector<uint32_t> used;
    std::vector<int64_t> fontReread; // boxes laid out again for their font
};

} // namespace

void AppendGlyphQuad(std::vector<RenderVertex>& out, const TextQuad& quad) {
    Push(out, quad.bl, quad.tl, quad.tr, quad.br);
}

// The angle runs clockwise from straight up: 0 shifts the copy up by the offset, 90 shifts it to
// the right.
void AppendShadowQuad(std::vector<RenderVertex>& out, const TextQuad& quad, float angleDegrees, float offset,
                      const float color[4]) {
    const float radians = angleDegrees * kDegreesToRadians;
    AppendMoved(out, quad, offset * std::sin(radians), offset * std::cos(radians), color);
}

// Four copies, one to each side. Process counts on exactly four quads when it works out how much
// of the mesh to draw.
void AppendOutlineQuads(std::vector<RenderVertex>& out, const TextQuad& quad, float d, const float color[4]) {
    AppendMoved(out, quad, -d, 0.0f, color);
    AppendMoved(out, quad, 0.0f, -d, color);
    AppendMoved(out, quad, d, 0.0f, color);
    AppendMoved(out, quad, 0.0f, d, color);
}

// Bold is the outline's pattern in the glyph's own colour, so the strokes grow by d on each side.
void AppendBoldQuads(std::vector<RenderVertex>& out, const TextQuad& quad, float d, const float color[4]) {
    AppendOutlineQuads(out, quad, d, color);
}

// The left end and baseline of the page's first line, in box coordinates with the centre at 0 and
// y upward. The other lines are placed from it by their offsets, and Process uses it for the
// cursor as well.
Vec2 GetPageOrigin(const TextComponent& box, int32_t page, float halfWidth, float halfHeight) {
    if (!HasLines(box, page)) return {-halfWidth, halfHeight};
    const TextLine& first = box.pageLines[static_cast<size_t>(page)].front();
    const float p = box.GetPageHeight(page);
    Vec2 origin;
    switch (box.justification) {
    case TextComponent::kCenter: origin.x = -0.5f * first.width; break;
    case TextComponent::kRight: origin.x = halfWidth - first.width; break;
    default: origin.x = -halfWidth; break;
    }
    switch (box.alignment) {
    case TextComponent::kMiddle: origin.y = p > 0.0f ? p * 0.5f - first.height : -0.5f * first.height; break;
    case TextComponent::kBottom: origin.y = p - halfHeight - first.height; break;
    default: origin.y = halfHeight - first.height; break;
    }
    return origin;
}

// Appends one page to `out`, using the same kerned advances as the layout, so that glyphs end
// where the line widths say. All vertices of a glyph lie together and in text order, which lets
// the typewriter show a page partly by its vertex count alone.
void BuildTextMesh(const TextComponent& box, std::vector<RenderVertex>& out, int32_t page, bool fade, float halfWidth,
                   float halfHeight) {
    if (box.codes.empty() || !box.font.IsValid() || !HasLines(box, page)) return;
    const FontAsset& font = *box.font;
    const int32_t size = box.size;
    const std::vector<TextLine>& lines = box.pageLines[static_cast<size_t>(page)];
    const std::vector<float>& offsets = box.pageLineOffsets[static_cast<size_t>(page)];
    // The style carries over from the page before; the code that set it may not be among this
    // page's codes.
    TextStyle style = box.GetStyle(box.pageStartStyles[static_cast<size_t>(page)]);
    const int32_t start = box.GetPageStart(page);
    const int32_t end = std::min(box.GetPageStart(page + 1), static_cast<int32_t>(box.codes.size()));
    const Vec2 origin = GetPageOrigin(box, page, halfWidth, halfHeight);
    float x = origin.x;
    float y = origin.y;
    size_t line = 0;
    fade = fade && box.fadeIn;
    float shadow[4], outline[4];
    ColorOf(box.shadowColor, fade, shadow);
    ColorOf(box.outlineColor, fade, outline);
    for (int32_t i = start; i < end; ++i) {
        const int32_t c = box.codes[static_cast<size_t>(i)];
        // Each line is justified by its own width, while its height comes from the first baseline
        // minus the stored offset, so rounding does not add up from line to line.
        if (c == kTextLineBreak) {
            ++line;
            if (line < lines.size()) {
                const float w = lines[line].width;
                switch (box.justification) {
                case TextComponent::kCenter: x = -0.5f * w; break;
                case TextComponent::kRight: x = 2.0f * halfWidth - w - halfWidth; break;
                default: x = origin.x; break;
                }
                y = origin.y - (line < offsets.size() ? offsets[line] : 0.0f);
            } else {
                x = origin.x;
            }
            continue;
        }
        if (c < 0) {
            style = box.GetStyle(c);
            continue;
        }
        if (!IsTextWhitespace(c)) {
            // Zeroed first: without an atlas at this size nothing is written.
            GlyphQuad g{};
            // Copies of the pen go in, so whatever the font does to them leaves x and y alone; the
            // advance at the end of the loop is the only one that counts.
            float penX = x, penY = y;
            font.GetGlyphQuad(size, static_cast<uint32_t>(c), g, penX, penY);
            // The quad grows up and to the right from its lower left corner. A quad from 5 to 15
            // at style size 2 then reaches 25.
            const float top = g.ay + style.size * (g.by - g.ay);
            const float right = g.ax + style.size * (g.bx - g.ax);
            // Added to the two top corners only, which leans the glyph while its foot stays in
            // place.
            const float skew = style.italic ? static_cast<float>(size) * style.size * kItalicLean : 0.0f;
            float color[4];
            ColorOf(style.color, fade, color);
            TextQuad q;
            q.bl = {g.ax, g.ay, g.s0, g.t1, color[0], color[1], color[2], color[3]};
            q.tl = {g.ax + skew, top, g.s0, g.t0, color[0], color[1], color[2], color[3]};
            q.tr = {right + skew, top, g.s1, g.t0, color[0], color[1], color[2], color[3]};
            q.br = {right, g.ay, g.s1, g.t1, color[0], color[1], color[2], color[3]};
            const float bold = static_cast<float>(size) * style.size * kBoldOffset;
            // The order is also the drawing order: shadow, outline, bold copies, then the glyph
            // itself on top. The glyph's own quad coming last is also what the cursor placement in
            // Process relies on.
            if (box.dropShadow) AppendShadowQuad(out, q, box.shadowAngle, box.shadowOffset, shadow);
            // The bold copies reach further out, so the outline is widened by the same amount to
            // stay visible around them: thickness 2 at size 50 becomes 2.7.
            if (box.outline) AppendOutlineQuads(out, q, box.outlineThickness + (style.bold ? bold : 0.0f), outline);
            if (style.bold) AppendBoldQuads(out, q, bold, color);
            AppendGlyphQuad(out, q);
        }
        // Whitespace has no quad but moves the pen too. After the last code nothing more is
        // placed, so no advance is needed.
        if (static_cast<size_t>(i) + 1 < box.codes.size())
            x += font.GetKernedAdvance(size, static_cast<uint32_t>(c), TextKerningPartner(box.codes, static_cast<size_t>(i))) *
                 style.size;
    }
}

void TextProcessor::Init() {
    ComponentProcessor::Init();
    // A negative frame makes the next Process treat the database as moved and refresh everything.
    lastRefreshFrame = -1;
}

void TextProcessor::Process() {
    const int32_t pool = GetPool();
    Handle<AppRoot> root = GetAppRoot(pool);
    // Without a render context the whole pass is left out, typewriter and variable updates
    // included.
    if (!root.IsValid() || !root->renderContext.IsValid()) return;
    RenderContext& context = *root->renderContext;
    const int32_t frame = GetFrameNumber(pool);
    PassState pass;
    // Holds the font and size pairs already built in this pass, so boxes sharing an atlas do not
    // build it again one after another.
    builtAtlases.clear();
    pass.play = root->mode == AppRoot::kModePlayer;
    // Falls back to an empty string, so the first byte can be read below without a null check.
    const char* typed = root->inputManager.IsValid() ? root->inputManager->GetTypedText() : "";
    Handle<Scene> scene = GetCurrentScene(pool);
    SoundManager* sounds = root->soundManager.IsValid() ? root->soundManager.Get() : nullptr;

    // Every box is laid out before any atlas is built: a var tag's value or
    // typed text may bring characters no database text holds, and the atlas
    // a box shares with others must have them before any mesh points into it.
    // A database read or switched anew holds its own texts' characters only:
    // every box's go in again before the atlases are built from them.
    const bool databaseMoved = lastRefreshFrame < 0 || GetTextChangeFrame(pool) > lastRefreshFrame ||
                               GetTextSwitchFrame(pool) > lastRefreshFrame;
    // Both loops use this count: a box added during the pass waits for the next one and is not
    // drawn before its characters were collected. The live size is tested as well, in case the
    // list gets shorter on the way.
    const size_t entryCount = GetEntries().size();
    for (size_t e = 0; e < entryCount && e < GetEntries().size(); ++e) {
        const ComponentEntry entry = GetEntries()[e];
        if (!entry.component.IsValid() || !entry.owner.IsValid()) continue;
        TextComponent& box = static_cast<TextComponent&>(*entry.component.Get());
        GameObject& owner = *entry.owner.Get();
        // A disabled box is neither laid out nor drawn; only its cursor is noted, to be hidden
        // after the second loop.
        if (!owner.IsEnabledInHierarchy()) {
            if (box.cursorObject.IsValid()) pass.hiddenCursors.push_back(box.cursorObject);
            continue;
        }

        // The box follows an edit of the bounds; the bounds follow the box.
        const bool boxChanged = box.IsBoxSizeChanged();
        if (!owner.boundsPoints.empty() && owner.boundsChanged > box.textChangedFrame) {
            // Points 0 and 2 are opposite corners (bottom left and top right) in the order in
            // which the bounds are written below, so their difference is width and height.
            const Vec2 a = owner.boundsPoints[0];
            const Vec2 c = owner.boundsPoints.size() > 2 ? owner.boundsPoints[2] : Vec2();
            box.SetBoxSize(c.x - a.x, c.y - a.y);
        }
        // Half the inner area, without the padding; computed after SetBoxSize so that a size just
        // taken from the bounds already counts.
        const float halfW = box.boxWidth * 0.5f - box.padding;
        const float halfH = box.boxHeight * 0.5f - box.padding;
        // boxChanged was read before SetBoxSize, so a size that came from the bounds does not by
        // itself cause them to be written back.
        if (owner.boundsPoints.empty() || boxChanged)
            owner.SetBoundsPoints({{-halfW, -halfH}, {-halfW, halfH}, {halfW, halfH}, {halfW, -halfH}});

        // A font read again (another program replaced its file, also while
        // the game plays, whose root hears nothing of it) has other glyphs
        // and measures, and its atlases are gone.
        if (box.font.IsValid() && box.font->IsLoaded() && box.font->GetRevision() != box.fontRevision) {
            box.RebuildLayout();
            pass.fontReread.push_back(box.GetId());
        }
        box.RefreshVariables(entry.owner);
        // Comes after the variables and before the characters are collected, so a letter typed in
        // this frame can be in the atlas when the mesh is built.
        if (box.allowTextInput && typed[0] != '\0') box.SetText(ApplyTypedText(box.text, typed));
        if ((box.IsTextChanged() || databaseMoved) && box.font.IsValid() && AddUsedTextCharacters(pool, box.codes))
            pass.refresh = true;
    }

    // A moved database forces the refresh even when no box brought a new character, because the
    // set of characters was started anew.
    if (pass.refresh || databaseMoved) {
        pass.refresh = true;
        lastRefreshFrame = frame;
    }

    for (size_t e = 0; e < entryCount && e < GetEntries().size(); ++e) {
        const ComponentEntry entry = GetEntries()[e];
        if (!entry.component.IsValid() || !entry.owner.IsValid()) continue;
        TextComponent& box = static_cast<TextComponent&>(*entry.component.Get());
        GameObject& owner = *entry.owner.Get();
        if (!owner.IsEnabledInHierarchy()) continue;
        // Computed again, since the first loop may have changed the box size.
        const float halfW = box.boxWidth * 0.5f - box.padding;
        const float halfH = box.boxHeight * 0.5f - box.padding;
        const int64_t id = box.GetId();
        // A font without content (its file no longer reads) has no atlas to
        // draw from: the box draws nothing rather than blocks.
        const bool hasText = !box.codes.empty() && box.font.IsValid() && box.font->IsLoaded();
        // The mesh is kept as long as none of these holds. A box that merely moves needs no new
        // one, because the vertices are relative to the object; -1 means the box has no place in
        // the vertex buffer.
        if (!hasText || box.IsTextChanged() || pass.refresh || context.GetMeshStart(id) == -1) {
            if (!hasText) {
                context.FreeMesh(id);
            } else {
                FontAsset& font = *box.font;
                const std::pair<int64_t, int32_t> atlasKey{box.font.GetId(), box.size};
                // The font may be shared with another root whose text built
                // its atlas: a box's characters must be in it, whatever built it.
                if ((pass.refresh || !font.HasGlyphs(box.size, box.codes)) && !builtAtlases.count(atlasKey)) {
                    // Fetched in the second loop, when the characters of all enabled boxes are in
                    // the set.
                    if (!pass.usedFetched) {
                        pass.used = GetUsedTextCharacters(pool);
                        pass.usedFetched = true;
                    }
                    font.BuildAtlas(box.size, pass.used);
                    builtAtlases.insert(atlasKey);
                }
                std::vector<RenderVertex> mesh;
                // Fading applies only in play; otherwise the glyphs get their full alpha at once,
                // as nothing would raise it.
                BuildTextMesh(box, mesh, box.currentPage, pass.play, halfW, halfH);
                box.StampProcessed();
                const bool pageExists = HasLines(box, box.currentPage);
                // The page typing on in a font read again has started already.
                const bool fontReread =
                    std::find(pass.fontReread.begin(), pass.fontReread.end(), id) != pass.fontReread.end();
                if (pass.play && pageExists && !box.IsPageRevealed() && !fontReread && sounds &&
                    root->assetDatabase.IsValid()) {
                    // The voice belongs to the style in force at the page's start and is started
                    // with the page's mesh, while there is still something left to reveal.
                    const TextStyle start = box.GetPageStartStyle();
                    if (start.voiceOver.IsValid()) {
                        Handle<SoundAsset> voice =
                            root->assetDatabase->FindOrCreate<SoundAsset>(start.voiceOver->GetName(), true);
                        if (voice.IsValid()) sounds->PlayOnChannel(voice, kSoundVoice, kVoiceChannel, kVoiceFadeSeconds);
                    }
                }
                const int32_t count = static_cast<int32_t>(mesh.size());
                if (count == 0) {
                    context.FreeMesh(id);
                } else {
                    // A mesh of the same length goes back to its old place. Otherwise a free range
                    // is tried, and the buffer grows only when there is none.
                    int32_t first = context.GetMeshCount(id) == count ? context.GetMeshStart(id) : -1;
                    if (first < 0) first = context.TakeFreeRange(count);
                    if (first < 0) first = context.AppendVertices(count);
                    std::copy(mesh.begin(), mesh.end(), context.GetVertices().begin() + first);
                    context.SetMesh(id, first, count);
                    context.verticesDirty = true;
                }
            }
        }

        const int32_t texture =
            hasText ? context.GetTexture(box.font->GetAtlasImage(box.size)) : -1;
        // Read after the rebuild, which may have moved the mesh. A box without one goes no
        // further, so its typewriter does not run either.
        const int32_t first = context.GetMeshStart(id);
        const int32_t count = context.GetMeshCount(id);
        if (first < 0 || count <= 0) continue;
        // The whole page, unless the typewriter below shortens it.
        int32_t drawn = count;

        if (pass.play) {
            // Time by the owner's own clock; the typewriter and the fade both run on it.
            const float delta = GetObjectClockDelta(entry.owner);
            if (box.typeOut) {
                bool revealedNow = false;
                // The order matters: the timer runs only while the page is unfinished, and a glyph
                // is revealed only once it has run out. So at most one glyph appears per pass,
                // however long the frame was.
                if (!box.IsPageRevealed() && box.AdvanceRevealTimer(delta) && box.RevealNextCharacter()) {
                    revealedNow = true;
                    if (box.keySound.IsValid() && sounds) {
                        const int32_t voice = sounds->AllocateVoice(box.keySound, kSoundEffect);
                        // A negative voice means none was available; the glyph still appears, only
                        // without its sound.
                        if (voice >= 0)
                            sounds->SetVoiceVolume(voice, ValueField::Constant(box.keySoundLevel.Evaluate(pool)));
                    }
                }
                Handle<GameObject> cursor = scene.IsValid() ? scene->ResolveReference(box.cursorObject)
                                                            : Handle<GameObject>();
                // Remembered for the end of the pass, so a cursor shared with a disabled box is
                // not hidden.
                if (cursor.IsValid()) pass.shownCursors.push_back(cursor->GetUniqueId());
                if (box.revealedGlyphs >= 0) {
                    // Bounded by the range: the reveal may have counted more
                    // than a rebuilt (shorter) page holds.
                    const int64_t quads = 1 + (box.dropShadow ? 1 : 0) + (box.outline ? 4 : 0);
                    // Turns glyphs into vertices as BuildTextMesh wrote them. Three glyphs, one of
                    // them bold, with shadow and outline: 3 * 6 quads * 6 = 108, plus 24 for the
                    // bold copies, gives 132.
                    const int64_t wanted = static_cast<int64_t>(box.revealedGlyphs) * quads * kVerticesPerQuad +
                                           static_cast<int64_t>(std::max(box.revealedBoldGlyphs, 0)) * kBoldVertices;
                    drawn = static_cast<int32_t>(std::min<int64_t>(wanted, count));
                }
                if (cursor.IsValid() && revealedNow) {
                    const int32_t page = box.currentPage;
                    const int32_t pageStart = box.GetPageStart(page);
                    size_t line = 0;
                    // Finds the line of the glyph just typed. The last code passed is left out, so
                    // a line break in that place does not yet move the cursor down.
                    for (int32_t i = pageStart; i < box.revealPosition - 1; ++i)
                        if (box.codes[static_cast<size_t>(i)] == kTextLineBreak) ++line;
                    if (drawn >= kVerticesPerQuad && HasLines(box, page) &&
                        line < box.pageLineOffsets[static_cast<size_t>(page)].size()) {
                        const Vec2 origin = GetPageOrigin(box, page, halfW, halfH);
                        // These are the bottom left and top right corners of the last quad drawn,
                        // which is the new glyph itself and not one of its shadow or outline
                        // copies.
                        const RenderVertex& bl = context.GetVertices()[static_cast<size_t>(first + drawn - 3)];
                        const RenderVertex& tr = context.GetVertices()[static_cast<size_t>(first + drawn - 2)];
                        const Vec2 world = owner.GetWorldPosition();
                        const FontAsset& font = *box.font;
                        // Across, the cursor follows the middle of the glyph plus a capital's
                        // width. Its height comes from the baseline instead, so it does not bob
                        // with tall or low letters.
                        const float x = (bl.x + tr.x) * 0.5f + world.x + font.GetCapWidth(box.size);
                        const float y = world.y + origin.y - box.pageLineOffsets[static_cast<size_t>(page)][line] +
                                        font.GetCapHeight(box.size) * 0.5f;
                        cursor->SetWorldPosition({x, y});
                        cursor->enabled = 1;
                    }
                }
                if (cursor.IsValid() && !revealedNow && box.cursorBlinkDelay > 0.0f) {
                    // The cursor blinks only when the page is done or the pause was set to a
                    // second or more; in shorter gaps it stays on. With a blink delay of 0.5, time
                    // 1.2 gives phase 2 (hidden) and time 1.6 gives phase 3 (shown).
                    if (box.IsPageRevealed() || box.revealTimerStart >= 1.0f) {
                        const double phase = GetObjectClockTime(entry.owner) / box.cursorBlinkDelay;
                        cursor->enabled = static_cast<int64_t>(std::floor(phase)) % 2 != 0 ? 1 : 0;
                    } else {
                        cursor->enabled = 1;
                    }
                }
            } else if (!box.IsPageRevealed()) {
                // Without typing the page counts as revealed at once, so checks of IsPageRevealed
                // hold for such boxes too.
                box.RevealPage();
            }

            std::vector<RenderVertex>& vertices = context.GetVertices();
            const float speed = static_cast<float>(box.fadeSpeed.Evaluate(pool));
            if (box.fadeIn && speed > 0.0f && drawn > 0 &&
                static_cast<size_t>(first) + static_cast<size_t>(drawn) <= vertices.size() &&
                vertices[static_cast<size_t>(first + drawn - 1)].a < 1.0f) {
                // The speed is the number of seconds a full fade takes: at 2 seconds and a frame
                // of 0.1, alpha rises by 0.05. The last drawn vertex decides whether to go on,
                // since it appeared latest and is furthest behind.
                const float step = delta / speed;
                for (int32_t i = first; i < first + drawn; ++i) {
                    RenderVertex& v = vertices[static_cast<size_t>(i)];
                    v.a = std::min(v.a + step, 1.0f);
                }
                context.verticesDirty = true;
            }
        }

        // Tested only now, so the typewriter and fade go on even while there is no texture or no
        // glyph to draw yet.
        if (drawn <= 0 || texture < 0) continue;
        const GameObject::WorldTransform world = owner.ComputeWorld();
        DrawItem item{};
        item.firstVertex = first;
        item.vertexCount = drawn;
        item.textureId = texture;
        item.position[0] = world.position.x;
        item.position[1] = world.position.y;
        item.scale[0] = world.scale.x;
        item.scale[1] = world.scale.y;
        item.sortKey = owner.layer;
        item.rotation = world.rotation;
        item.tint[0] = box.tint.r;
        item.tint[1] = box.tint.g;
        item.tint[2] = box.tint.b;
        item.tint[3] = box.tint.a;
        // Scale 1, with the offsets left at zero by the initialiser, uses the glyphs' texture
        // coordinates unchanged.
        item.uvOffsetScale[2] = 1.0f;
        item.uvOffsetScale[3] = 1.0f;
        item.masked = 0;
        // The camera flags count only in play; elsewhere the text follows the camera like other
        // objects without them.
        item.ignoreCameraZoom = pass.play && (owner.flags & GameObject::kFlagIgnoreCameraZoom) ? 1 : 0;
        item.ignoreCameraOffset = pass.play && (owner.flags & GameObject::kFlagIgnoreCameraPan) ? 1 : 0;
        item.blendMode = 1;
        context.AddDrawItem(item);
    }

    // Has to come after the second loop, which fills shownCursors. The ids are compared, so two
    // references to the same object count as one cursor.
    for (const Handle<GameObjectReference>& reference : pass.hiddenCursors) {
        if (!reference.IsValid()) continue;
        const uint64_t target = reference->GetValue();
        if (std::find(pass.shownCursors.begin(), pass.shownCursors.end(), target) != pass.shownCursors.end()) continue;
        Handle<GameObject> cursor = scene.IsValid() ? scene->ResolveReference(reference) : Handle<GameObject>();
        if (cursor.IsValid()) cursor->enabled = 0;
    }
}

} // namespace PL
