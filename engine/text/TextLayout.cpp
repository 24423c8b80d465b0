// Layout of a text box's text into lines and pages, and its typewriter.
#include <algorithm>
#include <cmath>

#include "engine/core/Utf8.h"
#include "engine/media/FontAsset.h"
#include "engine/scene/GameObject.h"
#include "engine/text/TextComponent.h"
#include "engine/variables/VariableDatabase.h"

namespace PL {

namespace {

// Only these three code points can turn into a line break: the plain space, the ideographic space
// and the zero-width space. A tab or a no-break space does not split a line.
bool IsBreakSpace(int32_t c) { return c == 0x20 || c == 0x3000 || c == 0x200B; }
bool IsLineEnd(int32_t c) { return c == kTextLineBreak || c == kTextPageBreak || c == kTextClearCode; }

// Bounded, as the variable lookup's walk is: a damaged hierarchy must not
// loop for ever.
constexpr size_t kMaxAncestors = 100000;

// Whether the object's ancestors are still the ones recorded, in order.
bool SameAncestors(const Handle<GameObject>& object, const std::vector<int64_t>& recorded) {
    // Fails at the first parent whose id differs or was never recorded. A chain that has become
    // shorter passes the loop and is caught by the length comparison below.
    size_t i = 0;
    for (Handle<GameObject> up = object.IsValid() ? object->GetParent() : Handle<GameObject>();
         up.IsValid() && i < kMaxAncestors; up = up->GetParent(), ++i)
        if (i >= recorded.size() || recorded[i] != up.GetId()) return false;
    return i == recorded.size();
}

// Style codes are negative and count down from -1, so -1 is styles[0] and -3 is styles[2]. Code 0
// gives index -1, which falls outside the list and so yields the plain scale 1. The negation is
// done in 64 bits so that the lowest int32_t does not overflow.
float StyleSize(const std::vector<TextStyle>& styles, int32_t code) {
    const int64_t index = -static_cast<int64_t>(code) - 1;
    return index >= 0 && index < static_cast<int64_t>(styles.size()) ? styles[static_cast<size_t>(index)].size
                                                                      : 1.0f;
}

// Breaks lines at the break spaces, or inside a word that does not fit an
// empty line. Writes a new stream: inserting a break never moves the rest.
void WrapLines(std::vector<int32_t>& codes, const std::vector<TextStyle>& styles, const FontAsset& font,
               int32_t size, float available) {
    std::vector<int32_t> out;
    out.reserve(codes.size() + codes.size() / 8);
    // -1 means the current line has no break space yet. The position is kept twice because `out`
    // gains breaks that `codes` lacks, so the two indices drift apart.
    int64_t breakOut = -1; // the last break space, in out
    size_t breakIn = 0;    // the same, in codes
    float breakScale = 1.0f;
    float width = 0.0f;
    float scale = 1.0f;
    for (size_t i = 0; i < codes.size();) {
        const int32_t c = codes[i];
        // Recorded before the space itself is measured, so a space that overflows the line can
        // become the break. With 10-unit glyphs and 50 available, "abc defg" overflows at 'e'
        // (60): `out` is cut back to "abc", a break is added, and "defg" is measured again from 0.
        if (IsBreakSpace(c)) {
            breakOut = static_cast<int64_t>(out.size());
            breakIn = i;
            breakScale = scale;
        }
        // A break already in the text starts a fresh measure and forgets the recorded space, which
        // lies on a finished line and must not be replaced later.
        if (IsLineEnd(c)) {
            breakOut = -1;
            width = 0.0f;
            out.push_back(c);
            ++i;
            continue;
        }
        // Style codes take no width but set the scale of the glyphs after them, and they are
        // copied so that the later passes see the same styles.
        if (c < 0) {
            scale = StyleSize(styles, c);
            out.push_back(c);
            ++i;
            continue;
        }
        const float advance =
            font.GetKernedAdvance(size, static_cast<uint32_t>(c), TextKerningPartner(codes, i)) * scale;
        // The first half of the test keeps the loop finite. After a break the same glyph is tested
        // again at width 0, where one narrower than the box must fit; one as wide as the box or
        // wider is never broken before, and simply overflows.
        if (advance < available && width + advance > available) {
            if (breakOut < 0) {
                // Cut the word before this glyph, which then starts the line.
                out.push_back(kTextLineBreak);
            } else {
                // The space becomes the break; what followed it is measured again.
                // (The space may be this very code, not yet written.)
                out.resize(static_cast<size_t>(breakOut));
                out.push_back(kTextLineBreak);
                // Reading resumes just after the space. Style codes behind it were cut from `out`
                // and are read again, so the scale must go back to what it was at the space.
                i = breakIn + 1;
                scale = breakScale;
            }
            breakOut = -1;
            width = 0.0f;
            continue;
        }
        width += advance;
        out.push_back(c);
        ++i;
    }
    codes.swap(out);
}

} // namespace

// The code that follows a glyph, for kerning. Style codes, control codes and the end of the text
// give 0, so no pair is kerned across a style change or a line break. Layout and mesh both use
// this, which keeps measured and drawn widths alike.
uint32_t TextKerningPartner(const std::vector<int32_t>& codes, size_t i) {
    if (i + 1 >= codes.size()) return 0;
    const int32_t next = codes[i + 1];
    return next < 0x20 ? 0u : static_cast<uint32_t>(next);
}

// Distance from one baseline to the next: the font's own gap between lines plus the height of the
// line being entered. With line height 40 and cap height 28, a plain line advances 40 and one in
// double size (56) advances 68.
float GetLineAdvance(const FontAsset& font, int32_t size, float height) {
    return font.GetLineHeight(size) - font.GetCapHeight(size) + height;
}

// Closes a line and returns the page's height so far, from the top of the first line to the last
// baseline. The first line has offset 0; with line height 40 and cap height 28, two plain lines
// have offsets 0 and 40 and the result is 28 + 40 = 68.
float EndTextLine(std::vector<TextLine>& lines, std::vector<float>& offsets, const FontAsset& font, int32_t size,
                  float width, float height) {
    lines.push_back({width, height});
    const float offset = offsets.empty() ? 0.0f : offsets.back() + GetLineAdvance(font, size, height);
    offsets.push_back(offset);
    return lines.front().height + offset;
}

// The page vectors run in parallel, one element for each page, so they must be pushed together.
// The index is that of the page's first code; its end is not stored but follows from the next
// page's start.
void TextComponent::EndPage(std::vector<TextLine>& lines, std::vector<float>& offsets, int32_t startStyle,
                            int32_t startIndex, float height) {
    pageStarts.push_back(startIndex);
    pageStartStyles.push_back(startStyle);
    // The fraction is dropped, so a height of 68.7 is kept, and later used for alignment, as 68.
    pageHeights.push_back(static_cast<int32_t>(height));
    pageLines.push_back(std::move(lines));
    pageLineOffsets.push_back(std::move(offsets));
    // A moved-from vector has no promised content, so both are cleared before the caller fills
    // them for the next page.
    lines.clear();
    offsets.clear();
}

void TextComponent::RebuildLayout() {
    // Without a loaded font nothing can be measured; the old layout and the old revision both
    // stay.
    if (!font.IsValid() || !font->IsLoaded()) return;
    // Recorded before the layout, so that TextProcessor's revision check does not ask for the same
    // rebuild again in the next pass.
    fontRevision = font->GetRevision();
    // A page shown to its end stays shown when the text changes under it (a
    // var tag's value, a new box width); one still typing goes on from where
    // it was.
    const bool pageShown =
        HasPage(currentPage) && revealPosition > GetPageStart(currentPage) && revealPosition >= GetPageEnd();
    std::vector<int32_t> before;
    // LayOut empties the codes, so the old ones are set aside first: FollowReveal compares them
    // with the new ones.
    before.swap(codes);
    LayOut();
    FollowReveal(before, pageShown);
}

// Fits the typewriter's state to a new layout: first the position in the codes, then the glyph
// counts and the style derived from it. Without the recount the drawn range would still follow the
// old text.
void TextComponent::FollowReveal(const std::vector<int32_t>& before, bool pageShown) {
    if (!HasPage(currentPage)) return;
    const int32_t start = GetPageStart(currentPage);
    const int32_t end = GetPageEnd();
    int32_t position = revealPosition;
    if (pageShown) {
        position = end;
    } else if (!before.empty()) {
        // Past the first change, the revealed part moves with the text.
        const size_t common = static_cast<size_t>(
            std::mismatch(before.begin(), before.end(), codes.begin(), codes.end()).first - before.begin());
        // Works on the difference in length. With 20 codes before, 22 now, the first change at 5
        // and 12 revealed, the position becomes 14. If the text shrank a lot, it does not fall
        // back before the first change.
        if (position > static_cast<int32_t>(common)) {
            const int64_t moved = static_cast<int64_t>(position) + static_cast<int64_t>(codes.size()) -
                                  static_cast<int64_t>(before.size());
            position = static_cast<int32_t>(std::max<int64_t>(moved, static_cast<int64_t>(common)));
        }
    }
    revealPosition = std::clamp(position, start, end);
    // The glyphs drawn are counted as the mesh lays them out, so the drawn
    // range ends exactly at the reveal position.
    revealedGlyphs = 0;
    revealedBoldGlyphs = 0;
    // The walk starts with the style in force at the page's start, since the code that set it may
    // lie on an earlier page.
    currentStyleCode = pageStartStyles[static_cast<size_t>(currentPage)];
    for (int32_t i = start; i < revealPosition; ++i) {
        const int32_t c = codes[static_cast<size_t>(i)];
        if (c < 0) {
            currentStyleCode = c;
        } else if (!IsTextWhitespace(c)) {
            ++revealedGlyphs;
            if (currentStyleCode < 0 && GetStyle(currentStyleCode).bold) ++revealedBoldGlyphs;
        }
    }
}

// Rebuilds everything derived from the text in a fixed order: decode, replace tags, wrap, then
// measure lines and pages. Measuring has to come last, because the page starts are indices into
// the codes and both earlier steps change those.
void TextComponent::LayOut() {
    StampTextChanged();
    codes.clear();
    pageStarts.clear();
    pageStartStyles.clear();
    pageHeights.clear();
    pageLines.clear();
    pageLineOffsets.clear();
    styles.clear();
    variableFields.clear();
    cachedValues.clear();
    // Held until the end, so sounds the new text still names stay loaded.
    std::map<int64_t, Handle<SoundAsset>> previousSounds;
    previousSounds.swap(voiceOverSounds);

    // Written as a negated comparison so that a box size that is not a number is refused as well.
    // The box is then left with neither codes nor pages.
    if (text.empty() || size <= 0 || !(boxWidth * boxWidth + boxHeight * boxHeight > 0.0f)) return;
    const char* it = text.data();
    const char* end = it + text.size();
    // The byte count is an upper bound, since a UTF-8 character takes at least one byte.
    codes.reserve(text.size());
    while (it < end) codes.push_back(static_cast<int32_t>(DecodeNextCodePoint(it, end)));
    ParseTextTags(codes, styles, variableFields, variableContext, GetStyle(0), GetPool());
    // Keyed by asset id, so a sound named by several styles is held once.
    for (const TextStyle& style : styles)
        if (style.voiceOver.IsValid()) voiceOverSounds.emplace(style.voiceOver.GetId(), style.voiceOver);

    const float availableWidth = boxWidth - 2.0f * padding;
    const float availableHeight = boxHeight - 2.0f * padding;
    if (!(availableWidth > 0.0f) || !(availableHeight > 0.0f)) return;
    const FontAsset& f = *font;
    WrapLines(codes, styles, f, size, availableWidth);

    const float cap = f.GetCapHeight(size);
    std::vector<TextLine> lines;
    std::vector<float> offsets;
    float width = 0.0f;
    float height = cap;
    float scale = 1.0f;
    int32_t style = 0;
    int32_t pageStart = 0;
    int32_t pageStyle = 0;
    const int32_t count = static_cast<int32_t>(codes.size());
    for (int32_t i = 0; i < count; ++i) {
        const int32_t c = codes[static_cast<size_t>(i)];
        // Both codes end the page whatever room is left. The code itself stays the last one of the
        // page it ends, which lets IsAtClearCode find it just before the reveal position.
        if (c == kTextPageBreak || c == kTextClearCode) {
            const float pageHeight = EndTextLine(lines, offsets, f, size, width, height);
            EndPage(lines, offsets, pageStyle, pageStart, pageHeight);
            pageStart = i + 1;
            pageStyle = style;
            width = 0.0f;
            height = cap * scale;
        } else if (c == kTextLineBreak) {
            const float pageHeight = EndTextLine(lines, offsets, f, size, width, height);
            height = cap * scale;
            // Asks whether one more line at the present scale still fits. With 100 available, line
            // height 40 and cap height 28, two lines reach 68; a third would need 108, so it opens
            // the next page.
            if (GetLineAdvance(f, size, height) + pageHeight > availableHeight) {
                EndPage(lines, offsets, pageStyle, pageStart, pageHeight);
                pageStart = i + 1;
                pageStyle = style;
            }
            width = 0.0f;
        } else if (c < 0) {
            scale = StyleSize(styles, c);
            style = c;
            // A style that opens the text counts as the first page's start style, so its
            // voice-over is found by GetPageStartStyle.
            if (i == 0) pageStyle = c;
        } else {
            width += f.GetKernedAdvance(size, static_cast<uint32_t>(c), TextKerningPartner(codes, static_cast<size_t>(i))) *
                     scale;
            // The largest glyph decides the line's height; an empty line keeps the cap height at
            // the scale in force.
            height = std::max(height, cap * scale);
        }
    }
    // The last line has no break after it and is closed here, so a text ending in a break still
    // gets its final, empty line.
    const float pageHeight = EndTextLine(lines, offsets, f, size, width, height);
    EndPage(lines, offsets, pageStyle, pageStart, pageHeight);
}

void TextComponent::RefreshVariables(const Handle<GameObject>& object) {
    // Set only for this call: a rebuild below passes it to ParseTextTags, and the end of the
    // method clears it again.
    variableContext = object;
    if (!variableFields.empty()) {
        const int32_t pool = GetPool();
        // A variable made, renamed or removed (an undone delete too), or the
        // box given another parent, may change what a tag's name finds: the
        // tags are looked up again.
        bool moved = cachedValues.empty() || VariableDatabase::GetAnyStructureStamp() != variableStructure ||
                     !SameAncestors(object, variableAncestors);
        if (!moved) {
            // Reached only when cachedValues is filled. LayOut empties it, so a layout made
            // elsewhere, where no context was set by this method, brings a new look-up here first.
            for (size_t i = 0; i < variableFields.size(); ++i) {
                const float now = static_cast<float>(variableFields[i].Evaluate(pool));
                const float before = i < cachedValues.size() ? static_cast<float>(cachedValues[i]) : 0.0f;
                // Compared as float with a small tolerance. The negated form makes a value that is
                // not a number count as a change.
                if (!(std::fabs(now - before) < 1e-5f)) {
                    moved = true;
                    break;
                }
            }
        }
        if (moved) {
            // This replaces variableFields as well, so the values cached below must come from the
            // new fields and not from those compared above.
            RebuildLayout();
            cachedValues.clear();
            for (const ValueField& field : variableFields) cachedValues.push_back(field.Evaluate(pool));
            // After the lookups: finding a name may make waiting records.
            variableStructure = VariableDatabase::GetAnyStructureStamp();
            // Stops at the same limit as SameAncestors; a chain cut off there still compares as
            // unchanged.
            variableAncestors.clear();
            for (Handle<GameObject> up = object.IsValid() ? object->GetParent() : Handle<GameObject>();
                 up.IsValid() && variableAncestors.size() < kMaxAncestors; up = up->GetParent())
                variableAncestors.push_back(up.GetId());
            StampTextChanged();
        }
    }
    variableContext.Reset();
}

// A page past the last one starts at the end of the codes, so asking for page + 1 gives any page's
// end without a special case.
int32_t TextComponent::GetPageStart(int32_t page) const {
    return HasPage(page) ? pageStarts[static_cast<size_t>(page)] : static_cast<int32_t>(codes.size());
}

float TextComponent::GetPageHeight(int32_t page) const {
    return HasPage(page) ? static_cast<float>(pageHeights[static_cast<size_t>(page)]) : 0.0f;
}

TextStyle TextComponent::GetPageStartStyle() const {
    return GetStyle(HasPage(currentPage) ? pageStartStyles[static_cast<size_t>(currentPage)] : 0);
}

int32_t TextComponent::GetPageEnd() const {
    return HasPage(currentPage) ? GetPageStart(currentPage + 1) : static_cast<int32_t>(codes.size());
}

// Passes over style codes and whitespace up to the next visible glyph. None of them adds to the
// glyph counts, since none has a quad in the mesh, but the waits of the styles passed are added up
// for the caller.
void TextComponent::SkipUnrevealable(int32_t end, float& waits) {
    const int32_t count = static_cast<int32_t>(codes.size());
    while (revealPosition < count && revealPosition < end) {
        const int32_t c = codes[static_cast<size_t>(revealPosition)];
        if (c < 0) {
            currentStyleCode = c;
            const float wait = GetStyle(c).wait;
            if (wait > 0.0f) waits += wait;
        } else if (!IsTextWhitespace(c)) {
            return;
        }
        ++revealPosition;
    }
}

bool TextComponent::RevealNextCharacter() {
    const int32_t end = GetPageEnd();
    float waits = 0.0f;
    SkipUnrevealable(end, waits);
    bool revealed = false;
    if (revealPosition < end && revealPosition < static_cast<int32_t>(codes.size())) {
        ++revealPosition;
        ++revealedGlyphs;
        if (currentStyleCode < 0 && GetStyle(currentStyleCode).bold) ++revealedBoldGlyphs;
        revealed = true;
    }
    // Skipped again after the glyph, so trailing spaces do not keep the page unfinished and a
    // style set right behind the glyph already decides the pause. A following style with wait 0.5
    // and delay 0.05 gives a timer of 0.55.
    SkipUnrevealable(end, waits);
    if (revealed) {
        // Set, not added to: the time by which the last step overshot zero is not carried over.
        revealTimer = waits + GetStyle(currentStyleCode).delay;
        revealTimerStart = revealTimer;
    }
    return revealed;
}

void TextComponent::RevealPage() {
    // Stops as well when no glyph is left to reveal, so the loop cannot run on without progress.
    while (!IsPageRevealed())
        if (!RevealNextCharacter()) break;
}

bool TextComponent::IsPageRevealed() const { return revealPosition >= GetPageEnd(); }

bool TextComponent::IsFullyRevealed() const { return revealPosition >= static_cast<int32_t>(codes.size()); }

// Looks at the code just passed, so it holds only while the reveal stands directly behind a clear
// code.
bool TextComponent::IsAtClearCode() const {
    return revealPosition >= 1 && revealPosition <= static_cast<int32_t>(codes.size()) &&
           codes[static_cast<size_t>(revealPosition - 1)] == kTextClearCode;
}

// Strictly below zero, so a timer at 0 with a step of 0 (a stopped clock) reveals nothing.
bool TextComponent::AdvanceRevealTimer(float step) {
    revealTimer -= step;
    return revealTimer < 0.0f;
}

// Leaves revealPosition alone: after a fully revealed page it already equals the next page's
// start. The counts restart because they refer to the mesh of one page, and the stamp makes
// TextProcessor build that mesh.
void TextComponent::SetPage(int32_t page) {
    if (page == currentPage) return;
    currentPage = page;
    StampTextChanged();
    revealedGlyphs = 0;
    revealedBoldGlyphs = 0;
    revealTimer = 0.0f;
    revealTimerStart = 0.0f;
}

} // namespace PL
