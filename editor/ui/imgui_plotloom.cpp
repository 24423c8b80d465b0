/*
 * Draws the editor's own widgets on Dear ImGui 1.86's internal calls: pane windows, buttons,
 * selectable rows, combos, tree nodes, tool strips and toggles. Most widgets measure themselves,
 * reserve room with ItemSize, register with ItemAdd, take input through ButtonBehavior, then draw
 * and report their rectangle to UiProbe. A combo goes through a frame, a popup, its rows and a
 * closing call, and EndModernCombo may run only after its begin returned true. File-level state
 * carries the last activated number, the last combo's frame, the scrolled row and the request for
 * another frame. The type-ahead buffer is likewise shared by the lists that use it.
 */
#include "editor/ui/imgui_plotloom.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "editor/ui/EditorPalette.h"
#include "editor/ui/EditorUI.h"
#include "editor/ui/UiProbe.h"
#include "editor/ui/dock/DockSpace.h"
#include "engine/media/UIRenderer.h"

namespace PL {

namespace {
// Reads the id and rectangle from ImGui's last-item data, so it must run straight after the item
// it reports and before another one is submitted. It returns at once when the probe is off, and a
// null label is recorded as an empty one.
void ProbeLastItem(const char* kind, const char* label) {
    if (!UiProbe::IsEnabled()) return;
    ImGuiContext& g = *GImGui;
    UiProbe::Record(kind, label ? label : "", g.LastItemData.ID, g.LastItemData.Rect);
}
} // namespace

// Copies text into a buffer of fixed size, cuts it at a whole UTF-8 character and ends it with a
// zero byte. A null text gives an empty string, and a capacity of 0 writes nothing. Example: "abé"
// takes 4 bytes; with capacity 4, n starts at 3, which is the second byte of é, so it steps back
// to 2 and "ab" is stored.
void CopyTextCut(char* out, size_t capacity, const char* text) {
    if (capacity == 0) return;
    size_t n = text ? std::strlen(text) : 0;
    if (n >= capacity) {
        // One byte stays free for the closing zero. From here text[n] is the first byte left out,
        // so a continuation byte there means the cut falls inside a character.
        n = capacity - 1;
        // Back to the first byte of the character that would be split.
        while (n > 0 && (static_cast<unsigned char>(text[n]) & 0xC0) == 0x80) --n;
    }
    // memmove allows the two buffers to overlap, as when a text is cut within its own storage. The
    // test on n also keeps a null text away from the call.
    if (n) std::memmove(out, text, n);
    out[n] = 0;
}

// ---------------------------------------------------------------- Pane windows

bool BeginPaneWindow(const char* title, bool* open, ImGuiWindowFlags flags) {
    // Begins a pane through the current dock space, or as a plain ImGui window when there is none.
    // The result only says whether the contents are visible: as with ImGui::Begin, the matching
    // End is due even when it is false.
    DockSpace* dock = DockSpace::Current();
    bool visible = false;
    bool docked = false;
    if (dock) {
        visible = dock->BeginWindow(title, open, flags);
        // Asked straight after BeginWindow, because the answer belongs to the window begun last
        // and the next pane's begin overwrites it.
        docked = dock->IsCurrentWindowDocked();
    } else {
        // kWindowNoDocking is the editor's own bit, so it is taken off before the flags reach the
        // library. DockSpace::BeginWindow does the same on its path.
        visible = ImGui::Begin(title, open, flags & ~kWindowNoDocking);
    }
    // Without the shadow picture (not loaded, or missing from the project's
    // icons) there is no shadow: texture 0xFFFF would sample whatever was
    // bound last.
    if (visible && !docked && EditorUI::Get().GetIcon(0).texture != TextureRecord::kNone) {
        // The palette fills in both values. The size becomes the width of the shadow's border
        // around the window, and the alpha its strength.
        float size = 0;
        uint8_t alpha = 0;
        EditorPalette::GetShadow(&size, &alpha);
        const TextureRecord& shadow = EditorUI::Get().GetIcon(0);
        gpu::TextureHandle handle;
        handle.idx = shadow.texture;
        // Drawn right after the begin, so the shadow goes into this window's own draw list ahead
        // of the pane's contents. A docked pane gets none, as its edges meet its neighbours.
        DrawNinePatch(ToImTextureID(MakeUITextureId(handle, true)), alpha, size);
    }
    return visible;
}

// Tests the item submitted last, so it has to follow that item directly. A disabled item takes no
// drop, and neither does a call without a context. As with the library's call, EndDragDropTarget
// is due only after true.
bool BeginDragDropTargetIfEnabled() {
    const ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || (g->LastItemData.InFlags & ImGuiItemFlags_Disabled) != 0) return false;
    return ImGui::BeginDragDropTarget();
}

// Draws a texture cut into three by three equal parts over the current window and a border of
// width k outside it. The corners keep their size while the edges and the middle stretch. Example:
// a window at x 100, 200 wide, with k = 10 gives the column edges 90, 100, 300 and 310, which take
// the texture's u from 0, 1/3, 2/3 and 1.
void DrawNinePatch(ImTextureID texture, uint8_t alpha, float k) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (!window) return;
    ImDrawList* dl = window->DrawList;
    const ImVec2 a = window->Pos, b = ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y);
    // The last argument replaces the window's clip rectangle instead of intersecting with it.
    // Otherwise the border, which lies outside the window, would be cut away.
    dl->PushClipRect(ImVec2(a.x - k, a.y - k), ImVec2(b.x + k, b.y + k), false);
    const float xs[4] = {a.x - k, a.x, b.x, b.x + k};
    const float ys[4] = {a.y - k, a.y, b.y, b.y + k};
    const float uv[4] = {0.0f, 1.0f / 3.0f, 2.0f / 3.0f, 1.0f};
    const ImU32 colour = IM_COL32(255, 255, 255, alpha);
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col)
            dl->AddImage(texture, ImVec2(xs[col], ys[row]), ImVec2(xs[col + 1], ys[row + 1]),
                         ImVec2(uv[col], uv[row]), ImVec2(uv[col + 1], uv[row + 1]), colour);
    dl->PopClipRect();
}

// ---------------------------------------------------------------- Buttons

bool IconButton(const char* glyph, const char* id, bool bold) {
    // The item's id is "##icon" under the pushed id, so two buttons with the same glyph stay apart
    // as long as their ids differ. The glyph is only painted over an invisible button and takes no
    // part in the id.
    ImGui::PushID(id);
    // Kept from before the button, since submitting it moves the cursor and the glyph has to land
    // on the button's own place.
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    // Measured with the font in use at the call, before the icon font is pushed, so the clickable
    // square follows the surrounding text and not the glyph's font.
    const float size = ImGui::GetFontSize();
    const bool pressed = ImGui::InvisibleButton("##icon", ImVec2(size, size));
    ProbeLastItem("button", id);
    const bool hovered = ImGui::IsItemHovered();
    ImFont* font = GetFont(bold ? Font::Small : Font::Regular);
    // Without a loaded font the glyph is drawn in the current one. The pop below tests the same
    // pointer, which keeps the font stack balanced.
    if (font) ImGui::PushFont(font);
    const ImU32 colour = ImGui::GetColorU32(hovered ? ImGuiCol_Text : ImGuiCol_TextDisabled);
    ImGui::GetWindowDrawList()->AddText(pos, colour, glyph);
    if (font) ImGui::PopFont();
    ImGui::PopID();
    return pressed;
}

bool CloseButton(const char* id, bool bold) { return IconButton(kGlyphCross, id, bold); }

// ---------------------------------------------------------------- Typed numbers

namespace {
// The value of the number item activated last, as it was then: one item is
// active at a time.
struct ActivatedNumber {
    ImGuiID id = 0;
    double value = 0.0;
};
ActivatedNumber g_activatedNumber;

// Guards a number widget against infinity and NaN; call it right after the widget, with the value
// from before it. A bad value goes back to what the item held when it was activated, or to
// `before` if the item is no longer the active one. Example: an item activated at 2 and dragged to
// 5 that then yields infinity goes back to 2.
template <class T> bool KeepFiniteNumber(bool changed, T* value, T before) {
    const ImGuiContext& g = *GImGui;
    const ImGuiID id = g.LastItemData.ID;
    // Noted ahead of the early return below, because the frame that activates an item often
    // changes nothing. Later frames could not recover this value, as their `before` may already
    // hold part of the edit. A float passes through double and back without loss.
    if (ImGui::IsItemActivated()) g_activatedNumber = {id, double(before)};
    if (!changed || std::isfinite(*value)) return changed;
    // Both ids must match: the stored value has to belong to this item, and the item must still be
    // active. A value remembered from an earlier edit would otherwise come back here.
    const bool held = g_activatedNumber.id == id && g.ActiveId == id;
    *value = held ? T(g_activatedNumber.value) : before;
    // Reports a change only if the restored value differs from the one at the start of the frame.
    // Going back from 5 to 2 counts as a change; putting 5 back over a bad value does not.
    return *value != before;
}
} // namespace

bool KeepFinite(bool changed, float* value, float before) { return KeepFiniteNumber(changed, value, before); }
bool KeepFinite(bool changed, double* value, double before) { return KeepFiniteNumber(changed, value, before); }

} // namespace PL

namespace PL {

namespace {
ImU32 U32(const ImVec4& c) { return ImGui::ColorConvertFloat4ToU32(c); }
// Takes the same amount off each colour channel and stops at 0, so dark colours do not go
// negative. Alpha stays as it was.
ImVec4 Darker(const ImVec4& c, float by) {
    return ImVec4(std::max(c.x - by, 0.0f), std::max(c.y - by, 0.0f), std::max(c.z - by, 0.0f), c.w);
}
} // namespace

// ---------------------------------------------------------------- Spinner

void SpinnerPoints(float t, const ImVec2& centre, float r, ImVec2 out[30]) {
    // The arc's start swings between 0 and 25 thirtieths of a turn, while its end stays at 27
    // thirtieths. The arc therefore shrinks to 2/30 of a turn (24 degrees) at the least and grows
    // to 27/30 (324 degrees). At t = 0 the sine is 0, so the arc has its full length.
    const int start = std::abs(int(std::sin(1.8f * t) * 25.0f));
    const float aMin = IM_PI * 2.0f * float(start) / 30.0f;
    const float aMax = IM_PI * 2.0f * 27.0f / 30.0f;
    for (int i = 0; i < 30; ++i) {
        // The 30 points are spread evenly from the start, with the last one 29/30 of the way
        // along. The term 8 * t turns the whole arc, by 8 radians for each unit of t,
        // independently of its growing and shrinking.
        const float a = aMin + (float(i) / 30.0f) * (aMax - aMin) + 8.0f * t;
        out[i] = ImVec2(centre.x + std::cos(a) * r, centre.y + std::sin(a) * r);
    }
}

// Draws an arc that turns with ImGui's clock and keeps no state of its own, so several spinners
// move in step. Returns false when the window skips its items or the spinner is clipped.
bool Spinner(const char* label, int thickness, ImU32 colour, float radius) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    const ImVec2 pos = window->DC.CursorPos;
    // The height holds the circle and one vertical frame padding above and below it. The centre
    // passed to SpinnerPoints is moved down by that same padding.
    const ImVec2 size(radius * 2.0f, (radius + style.FramePadding.y) * 2.0f);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(bb, style.FramePadding.y);
    // A clipped spinner leaves before it asks for another frame, so one scrolled out of sight does
    // not keep the editor redrawing.
    if (!ImGui::ItemAdd(bb, id)) return false;
    // It turns only while frames come: a resting editor would freeze it.
    RequestAnimationFrame();
    ImVec2 points[30];
    SpinnerPoints(float(g.Time), ImVec2(pos.x + radius, pos.y + radius + style.FramePadding.y), radius, points);
    window->DrawList->PathClear();
    for (const ImVec2& p : points) window->DrawList->PathLineTo(p);
    window->DrawList->PathStroke(colour, 0, float(thickness));
    return true;
}

// ---------------------------------------------------------------- Header, buttons, links

void HeaderLine(const char* text) {
    // A full-width title bar that takes no clicks. Its id comes from the text and serves the item
    // registration and the probe.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(text);
    const ImVec2 labelSize = ImGui::CalcTextSize(text, nullptr, true);
    const ImVec2 pos = window->DC.CursorPos;
    // A width of -FLT_MIN is ImGui's way to say "up to the right edge of the content region". The
    // 0 height falls back to the label's height plus its padding.
    const ImVec2 size = ImGui::CalcItemSize(ImVec2(-FLT_MIN, 0.0f), labelSize.x + style.FramePadding.x * 2.0f,
                                            labelSize.y + style.FramePadding.y * 2.0f);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    // The room is reserved before the clipping test, so a header scrolled out of view still takes
    // its height and the items below do not jump.
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return;
    const ImVec4 top = style.Colors[ImGuiCol_Header];
    const ImU32 t = U32(top), b = U32(Darker(top, 0.15f));
    // The corner colours run clockwise from the top left, so t, t, b, b gives a vertical gradient
    // from the header colour down to its darker form.
    window->DrawList->AddRectFilledMultiColor(bb.Min, bb.Max, t, t, b, b);
    const ImVec2 textMin(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y);
    const ImVec2 textMax(bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y);
    // 1.86 has no separator-text alignment: the later default (0, 0.5).
    ImGui::RenderTextClipped(textMin, textMax, text, nullptr, &labelSize, ImVec2(0.0f, 0.5f), &bb);
    UiProbe::Record("header", text, id, bb);
}

// Works out the brighter colours of a gradient button under the mouse. The brightness step v is
// 0.20 while held and 0.07 for a hover. Example for a hover: a top of value 0.50 becomes 0.57, and
// a different bottom of value 0.35 gets 0.02 and then 0.07, giving 0.44.
void GradientButtonColours(const ImVec4& top, const ImVec4& bottom, bool held, ImVec4* outTop, ImVec4* outBottom) {
    const float v = held ? 0.20f : 0.07f;
    auto raise = [](const ImVec4& c, float first, float then) {
        float h, s, val;
        ImGui::ColorConvertRGBtoHSV(c.x, c.y, c.z, h, s, val);
        // Hue and value both stop at 1 instead of wrapping round or overflowing. Saturation and
        // alpha pass through unchanged.
        h = std::min(h + 0.02f, 1.0f);
        val = std::min(val + first, 1.0f);
        val = std::min(val + then, 1.0f);
        ImVec4 out(0, 0, 0, c.w);
        ImGui::ColorConvertHSVtoRGB(h, s, val, out.x, out.y, out.z);
        return out;
    };
    // A flat button has to stay flat: with equal inputs the bottom takes the top's result, since
    // its extra 0.02 would otherwise bring in a gradient.
    const bool same = top.x == bottom.x && top.y == bottom.y && top.z == bottom.z && top.w == bottom.w;
    *outTop = raise(top, v, 0.0f);
    *outBottom = same ? *outTop : raise(bottom, 0.02f, v);
}

bool GradientButton(const char* label, const ImVec2& sizeArg, const ImVec4& text, const ImVec4& top,
                    const ImVec4& bottom) {
    // The usual ImGui button steps, with a two-colour fill in place of the style's button colours.
    // Returns true in the frame of the press, and false when the button is skipped or clipped.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const ImVec2 pos = window->DC.CursorPos;
    const ImVec2 size = ImGui::CalcItemSize(sizeArg, labelSize.x + style.FramePadding.x * 2.0f,
                                            labelSize.y + style.FramePadding.y * 2.0f);
    const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
    ImGui::ItemSize(size, style.FramePadding.y);
    if (!ImGui::ItemAdd(bb, id)) return false;
    ImGuiButtonFlags flags = 0;
    // A custom item has to pass on the repeat setting from PushButtonRepeat itself; without this a
    // held button would fire only once.
    if (g.LastItemData.InFlags & ImGuiItemFlags_ButtonRepeat) flags |= ImGuiButtonFlags_Repeat;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, flags);
    ImVec4 t = top, b = bottom;
    if (hovered || held) GradientButtonColours(top, bottom, held, &t, &b);
    ImGui::RenderNavHighlight(bb, id);
    ImDrawList* dl = window->DrawList;
    // Marks where the fill's vertices begin. The shading below recolours vertices by index, and
    // from an earlier start it would also repaint shapes already in the draw list.
    const int first = dl->VtxBuffer.Size;
    dl->AddRectFilled(bb.Min, bb.Max, U32(t), style.FrameRounding);
    // Compared on the colours passed in, not on the hovered ones, which GradientButtonColours
    // keeps equal when these are equal.
    const bool differ = !(top.x == bottom.x && top.y == bottom.y && top.z == bottom.z && top.w == bottom.w);
    // Must come before the border and the text are added, so that only the fill is recoloured. The
    // colour runs from the top edge to the bottom edge, and each vertex keeps its alpha, which
    // preserves the smoothed edges of rounded corners.
    if (differ)
        ImGui::ShadeVertsLinearColorGradientKeepAlpha(dl, first, dl->VtxBuffer.Size, bb.Min, ImVec2(bb.Min.x, bb.Max.y),
                                                      U32(t), U32(b));
    if (style.FrameBorderSize > 0.0f)
        dl->AddRect(bb.Min, bb.Max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0, style.FrameBorderSize);
    ImGui::PushStyleColor(ImGuiCol_Text, text);
    ImGui::RenderTextClipped(ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y),
                             ImVec2(bb.Max.x - style.FramePadding.x, bb.Max.y - style.FramePadding.y), label, nullptr,
                             &labelSize, style.ButtonTextAlign, &bb);
    ImGui::PopStyleColor();
    UiProbe::Record("button", label, id, bb);
    return pressed;
}

// The theme's button colour at the top runs to a bottom that is 0.15 darker in each channel. Both
// are read from the style at the call, so colours pushed by the caller take effect.
bool FramedButton(const char* label, const ImVec2& size) {
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec4 button = style.Colors[ImGuiCol_Button];
    return GradientButton(label, size, style.Colors[ImGuiCol_Text], button, Darker(button, 0.15f));
}

// Draws along the bottom edge of the item submitted last, so it has to run before any other item
// is added.
void Underline(const ImVec4& colour) {
    ImVec2 min = ImGui::GetItemRectMin();
    const ImVec2 max = ImGui::GetItemRectMax();
    min.y = max.y;
    ImGui::GetWindowDrawList()->AddLine(min, max, U32(colour), 1.0f);
}

// Text that acts as a link: true in the frame the mouse button goes down on it. The two flags join
// it to the items before and after it, so it can stand inside a sentence.
bool TextLink(const char* text, bool sameLineBefore, bool sameLineAfter, const ImVec4& colour) {
    const ImGuiStyle& style = ImGui::GetStyle();
    if (sameLineBefore) ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    // The text goes in as an argument and not as the format, so a percent sign in it is printed as
    // it stands.
    ImGui::TextColored(colour, "%s", text);
    ProbeLastItem("link", text);
    // An item of its own over the text, hovered as a button is: a press on
    // it is one on something that acts, never on the window's blank part
    // (where clicks that wait go in together while a modal window is up).
    const ImRect bb(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    bool hovered = false, held = false;
    // The text item has no id of its own, so this gives its rectangle one. The link reacts to the
    // press and does not hold the active id, so nothing is left held if the click opens something
    // else.
    const bool clicked = ImGui::ButtonBehavior(bb, ImGui::GetID(text), &hovered, &held,
                                               ImGuiButtonFlags_PressedOnClick | ImGuiButtonFlags_NoHoldingActiveId);
    if (hovered) Underline(colour);
    if (sameLineAfter) ImGui::SameLine(0.0f, style.ItemInnerSpacing.x);
    return clicked;
}

// ---------------------------------------------------------------- Selectables

bool SelectableColored(const char* label, bool selected, ImGuiSelectableFlags flags, const ImVec4& normal,
                       const ImVec4& hoveredColour, const ImVec4& selectedColour, const ImVec2& sizeArg,
                       bool alwaysDrawFrame) {
    // ImGui's selectable with a separate text colour for the normal, hovered and selected state.
    // `selected` is a copy, so the caller must update its own state when this returns true.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    // A size of 0 in either direction means the label's own size there. The width is widened
    // further below, after the layout has been told this size.
    ImVec2 size(sizeArg.x != 0.0f ? sizeArg.x : labelSize.x, sizeArg.y != 0.0f ? sizeArg.y : labelSize.y);
    ImVec2 pos = window->DC.CursorPos;
    // Moves the row down to the text baseline of the current line, so that it lines up with framed
    // items placed before it on that line.
    pos.y += window->DC.CurrLineTextBaseOffset;
    // Called with the width before it is stretched. A row that fills the window thus reports only
    // its label's width as content and does not hold the window open at its present width.
    ImGui::ItemSize(size, 0.0f);

    const bool spanAll = (flags & ImGuiSelectableFlags_SpanAllColumns) != 0;
    const float minX = spanAll ? window->ParentWorkRect.Min.x : pos.x;
    const float maxX = spanAll ? window->ParentWorkRect.Max.x : window->WorkRect.Max.x;
    // Without a given width, the row reaches to the right edge of the work area but is never
    // narrower than its label.
    if (sizeArg.x == 0.0f || (flags & ImGuiSelectableFlags_SpanAvailWidth)) size.x = std::max(labelSize.x, maxX - minX);
    const ImVec2 textMin = pos;
    const ImVec2 textMax(minX + size.x, pos.y + size.y);
    ImRect bb(minX, pos.y, textMax.x, textMax.y);
    // Grows the clickable box by the item spacing, so neighbouring rows touch and the mouse finds
    // no dead gap between them. With a vertical spacing of 5 the box gains 2 above and 3 below, so
    // the two parts add up to the whole spacing. The text keeps its place.
    if ((flags & ImGuiSelectableFlags_NoPadWithHalfSpacing) == 0) {
        const float spacingX = spanAll ? 0.0f : style.ItemSpacing.x, spacingY = style.ItemSpacing.y;
        const float spacingL = IM_FLOOR(spacingX * 0.50f), spacingU = IM_FLOOR(spacingY * 0.50f);
        bb.Min.x -= spacingL;
        bb.Min.y -= spacingU;
        bb.Max.x += spacingX - spacingL;
        bb.Max.y += spacingY - spacingU;
    }
    const bool disabledItem = (flags & ImGuiSelectableFlags_Disabled) != 0;
    if (!ImGui::ItemAdd(bb, id, nullptr, disabledItem ? ImGuiItemFlags_Disabled : ImGuiItemFlags_None)) return false;
    const bool disabledGlobal = (g.CurrentItemFlags & ImGuiItemFlags_Disabled) != 0;
    // Entered only when the surroundings are not disabled already, so the greying is not applied
    // twice. EndDisabled near the end tests the same two values; a return added in between would
    // leave the disabled stack unbalanced.
    if (disabledItem && !disabledGlobal) ImGui::BeginDisabled();

    ImGuiButtonFlags buttonFlags = 0;
    if (flags & ImGuiSelectableFlags_NoHoldingActiveID) buttonFlags |= ImGuiButtonFlags_NoHoldingActiveId;
    if (flags & ImGuiSelectableFlags_SelectOnClick) buttonFlags |= ImGuiButtonFlags_PressedOnClick;
    if (flags & ImGuiSelectableFlags_SelectOnRelease) buttonFlags |= ImGuiButtonFlags_PressedOnRelease;
    // Asks for both the ordinary click and the double click, so a double click reports a press of
    // its own and the caller can tell it apart with IsMouseDoubleClicked.
    if (flags & ImGuiSelectableFlags_AllowDoubleClick)
        buttonFlags |= ImGuiButtonFlags_PressedOnClickRelease | ImGuiButtonFlags_PressedOnDoubleClick;
    if (flags & ImGuiSelectableFlags_AllowItemOverlap) buttonFlags |= ImGuiButtonFlags_AllowItemOverlap;
    const bool wasSelected = selected;
    bool hovered = false, held = false;
    bool pressed = ImGui::ButtonBehavior(bb, id, &hovered, &held, buttonFlags);
    // Keyboard or gamepad navigation that has just landed on this row counts as a press, so the
    // choice follows the arrow keys.
    if ((flags & ImGuiSelectableFlags_SelectOnNav) && g.NavJustMovedToId != 0 &&
        g.NavJustMovedToFocusScopeId == window->DC.NavFocusScopeIdCurrent && g.NavJustMovedToId == id)
        selected = pressed = true;
    // Moves the navigation cursor to the row that was clicked, so the arrow keys go on from there.
    // Its highlight is hidden, since the mouse is in use.
    if (pressed || (hovered && (flags & ImGuiSelectableFlags_SetNavIdOnHover))) {
        if (!g.NavDisableMouseHover && g.NavWindow == window && g.NavLayer == window->DC.NavLayerCurrent) {
            ImGui::SetNavID(id, window->DC.NavLayerCurrent, window->DC.NavFocusScopeIdCurrent,
                            ImGui::WindowRectAbsToRel(window, bb));
            g.NavDisableHighlight = true;
        }
    }
    if (pressed) ImGui::MarkItemEdited(id);
    if (flags & ImGuiSelectableFlags_AllowItemOverlap) ImGui::SetItemAllowOverlap();
    // Only navigation changes `selected` within this call, so this flag marks that case. An
    // ordinary click is reported through the return value.
    if (selected != wasSelected) g.LastItemData.StatusFlags |= ImGuiItemStatusFlags_ToggledSelection;
    if (held && (flags & ImGuiSelectableFlags_DrawHoveredWhenHeld)) hovered = true;
    // A hovered row takes the hover colour even when it is also selected. alwaysDrawFrame gives a
    // resting row the plain header colour.
    if (hovered || selected || alwaysDrawFrame) {
        const ImU32 col = ImGui::GetColorU32((held && hovered) ? ImGuiCol_HeaderActive
                                             : hovered         ? ImGuiCol_HeaderHovered
                                                               : ImGuiCol_Header);
        ImGui::RenderFrame(bb.Min, bb.Max, col, false, 0.0f);
    }
    ImGui::RenderNavHighlight(bb, id, ImGuiNavHighlightFlags_TypeThin | ImGuiNavHighlightFlags_NoRounding);
    ImGui::PushStyleColor(ImGuiCol_Text, hovered ? hoveredColour : selected ? selectedColour : normal);
    ImGui::RenderTextClipped(textMin, textMax, label, nullptr, &labelSize, style.SelectableTextAlign, &bb);
    ImGui::PopStyleColor();
    // A press inside a popup closes it, as a menu entry does, unless the row's flags or the item
    // flags say otherwise. This is how choosing a combo row closes its list.
    if (pressed && (window->Flags & ImGuiWindowFlags_Popup) && !(flags & ImGuiSelectableFlags_DontClosePopups) &&
        !(g.LastItemData.InFlags & ImGuiItemFlags_SelectableDontClosePopup))
        ImGui::CloseCurrentPopup();
    if (disabledItem && !disabledGlobal) ImGui::EndDisabled();
    UiProbe::Record("selectable", label, id, bb);
    return pressed;
}

// Gives a colour as it was before anything was pushed over it. ImGui's colour stack runs from
// oldest to newest and each entry holds the value it replaced. Example: a style colour A with B
// and then C pushed has the backups A and B, and the first match returns A.
ImVec4 ThemeColour(ImGuiCol colour) {
    // The first push of a colour keeps what the style held before it.
    for (const ImGuiColorMod& mod : GImGui->ColorStack)
        if (mod.Col == colour) return mod.BackupValue;
    return GImGui->Style.Colors[colour];
}

namespace {
// Push and pop both go by this list, so their counts still agree when a colour is added to it or
// taken out.
constexpr ImGuiCol kHeaderColours[] = {ImGuiCol_Header, ImGuiCol_HeaderHovered, ImGuiCol_HeaderActive};
}

// Puts the theme's own header colours back on top of whatever a caller has pushed. Each call needs
// one PopThemeHeaderColours.
void PushThemeHeaderColours() {
    for (ImGuiCol colour : kHeaderColours) ImGui::PushStyleColor(colour, ThemeColour(colour));
}

void PopThemeHeaderColours() { ImGui::PopStyleColor(IM_ARRAYSIZE(kHeaderColours)); }

bool EditableSelectableColored(const char* idText, bool* selected, ImGuiSelectableFlags flags, char* buffer,
                               int bufferSize, const ImVec2& size, const ImVec4& normal, const ImVec4& hoveredColour,
                               const ImVec4& selectedColour) {
    // A row whose text can be edited in place. While it shows as a row, the result is true on a
    // press; while its input is open, the result is true when Enter confirms the text. The text
    // lives in `buffer`, which the input edits directly.
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImVec2 cursor = ImGui::GetCursorScreenPos();
    const ImVec2 textPos(cursor.x + style.ItemSpacing.x, cursor.y + style.ItemSpacing.y);
    ImGui::PushID(idText);
    ImGui::AlignTextToFramePadding();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemInnerSpacing, ImVec2(style.ItemSpacing.x, style.ItemSpacing.y * 2.0f));
    const bool isSelected = selected && *selected;
    // The row is made with a hidden label, so its id does not change while the text is edited; the
    // visible text is drawn separately. Overlap is allowed because the input is laid over the row.
    const bool pressed = SelectableColored("##Selectable", isSelected,
                                           flags | ImGuiSelectableFlags_AllowDoubleClick |
                                               ImGuiSelectableFlags_AllowItemOverlap,
                                           normal, hoveredColour, selectedColour, size);
    ImGui::PopStyleVar();
    // A press only ever sets the flag. Clearing the other rows of a list is up to the caller.
    if (pressed && selected) *selected = true;
    const ImRect rowRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    const ImGuiID rowId = ImGui::GetItemID();
    // True only after the mouse has been over this row for more than 0.3 seconds. A quick double
    // click on a row just reached therefore selects it but does not open the editor.
    const bool longHover = ImGui::IsItemHovered() && g.HoveredId == rowId && g.HoveredIdTimer > 0.3f;
    const ImGuiID inputId = ImGui::GetID("##Input");
    bool editing = ImGui::TempInputIsActive(inputId);
    // The temporary input takes over in the frame of the double click, as the
    // library's own widgets start theirs.
    if (!editing && pressed && longHover && ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left)) {
        // The row still holds the active id from the press. It is released so that the temporary
        // input can take over in this same frame.
        ImGui::ClearActiveID();
        editing = true;
    }
    if (!editing) {
        const ImVec4& colour = longHover ? hoveredColour : isSelected ? selectedColour : normal;
        ImGui::GetWindowDrawList()->AddText(textPos, U32(colour), buffer);
        ImGui::PopID();
        return pressed;
    }
    // The input starts where the text was drawn and ends at the row's right edge, one frame high,
    // so the text hardly moves when editing begins.
    const ImRect inputRect(textPos, ImVec2(rowRect.Max.x, textPos.y + ImGui::GetFrameHeight()));
    const bool committed =
        ImGui::TempInputText(inputRect, inputId, "##Input", buffer, bufferSize, ImGuiInputTextFlags_EnterReturnsTrue);
    UiProbe::Record("input", std::string(idText) + "/##Input", inputId, inputRect);
    ImGui::PopID();
    return committed;
}

bool EditableSelectable(const char* id, bool* selected, ImGuiSelectableFlags flags, char* buffer, int bufferSize,
                        const ImVec2& size) {
    return EditableSelectableColored(id, selected, flags, buffer, bufferSize, size, EditorPalette::GetColor(7),
                                     EditorPalette::GetColor(8), EditorPalette::GetColor(9));
}

} // namespace PL

namespace PL {

// ---------------------------------------------------------------- Arrow

void RenderModernArrow(ImDrawList* dl, ImU32 colour, int direction, const ImVec2& pos, float scale) {
    // Draws a chevron of two strokes: 0 points left, 1 right, 2 up and 3 down. `pos` is the top
    // left corner of a box as wide as the font is high. Example: font size 20 and scale 1 give r =
    // 8 and a centre 10 right of and 10 below pos; a down arrow then has its tip 3.6 below the
    // centre and its ends 6.4 to either side, 3.6 above it.
    if ((colour & IM_COL32_A_MASK) == 0) return;
    const float h = dl->_Data->FontSize;
    float r = 0.4f * h * scale;
    const ImVec2 c(pos.x + 0.5f * h, pos.y + 0.5f * h * scale);
    auto at = [&](float dx, float dy) { return ImVec2(c.x + dx, c.y + dy); };
    switch (direction) {
    case 0: // left: the right chevron with r negated
    case 1: {
        if (direction == 0) r = -r;
        const ImVec2 t = at(0.45f * r, 0.0f);
        dl->AddLine(ImVec2(t.x, t.y - 1.0f), at(-0.45f * r, 0.8f * r), colour, 2.0f);
        dl->AddLine(ImVec2(t.x, t.y + 1.0f), at(-0.45f * r, -0.8f * r), colour, 2.0f);
        break;
    }
    case 2: {
        const ImVec2 t = at(0.0f, -0.45f * r);
        dl->AddLine(t, at(0.8f * r, 0.45f * r), colour, 2.0f);
        dl->AddLine(t, at(-0.8f * r, 0.45f * r), colour, 2.0f);
        break;
    }
    case 3: {
        const ImVec2 t = at(0.0f, 0.45f * r);
        dl->AddLine(ImVec2(t.x + 1.0f, t.y), at(-0.8f * r, -0.45f * r), colour, 2.0f);
        dl->AddLine(ImVec2(t.x - 1.0f, t.y), at(0.8f * r, -0.45f * r), colour, 2.0f);
        break;
    }
    default: IM_ASSERT(0 && "RenderModernArrow");
    }
}

// ---------------------------------------------------------------- Modern combo

namespace {
// The row whose scroll the combo popup last set; -1 when none.
int g_scrolledSelection = -1;
// The frame rectangle of the last modern combo, for its text input.
ImRect g_lastComboFrame;

// The height of a popup with k rows: the rows, the spacing between them and the window padding
// above and below. With font 13, spacing 4 and padding 8, three rows need 3 * 17 - 4 + 16 = 63. A
// negative k means no limit.
float RowsHeight(int k) {
    const ImGuiContext& g = *GImGui;
    if (k < 0) return FLT_MAX;
    return float(k) * (g.FontSize + g.Style.ItemSpacing.y) - g.Style.ItemSpacing.y + 2.0f * g.Style.WindowPadding.y;
}
} // namespace

bool BeginModernCombo(const char* label, const char* preview, int count, int selected, bool external,
                      ImGuiComboFlags flags) {
    // Draws the closed combo and, if its list is open, begins the popup. True means that the popup
    // is the current window and EndModernCombo is due. With `external` the frame does not answer
    // clicks, and an open list goes through the library's own combo popup.
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    // Size settings the caller made for the next window are meant for the list. They are put aside
    // here and come back only just before the popup begins, so a closed combo does not pass them
    // on to some other window.
    const ImGuiNextWindowDataFlags backupNext = g.NextWindowData.Flags;
    g.NextWindowData.ClearFlags();
    if (window->SkipItems) return false;
    // A combo with neither preview nor arrow would have nothing to show or click.
    IM_ASSERT((flags & (ImGuiComboFlags_NoArrowButton | ImGuiComboFlags_NoPreview)) !=
                  (ImGuiComboFlags_NoArrowButton | ImGuiComboFlags_NoPreview) &&
              "BeginModernCombo");
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    const float arrow = (flags & ImGuiComboFlags_NoArrowButton) ? 0.0f : ImGui::GetFrameHeight();
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const bool hasPreview = (flags & ImGuiComboFlags_NoPreview) == 0;
    const float w = hasPreview ? ImGui::CalcItemWidth() : arrow;
    const ImVec2 cursor = window->DC.CursorPos;
    const ImRect bb(cursor, ImVec2(cursor.x + w, cursor.y + labelSize.y + style.FramePadding.y * 2.0f));
    // The label to the right counts for layout and clipping, but clicks and navigation go by bb,
    // the frame alone.
    const ImRect totalBb(bb.Min, ImVec2(bb.Max.x + (labelSize.x > 0.0f ? style.ItemInnerSpacing.x + labelSize.x : 0.0f),
                                        bb.Max.y));
    ImGui::ItemSize(totalBb, style.FramePadding.y);
    if (!ImGui::ItemAdd(totalBb, id, &bb)) return false;
    // ModernComboImpl reads this straight after the call to lay its text input over the frame, so
    // no other combo may be drawn in between.
    g_lastComboFrame = bb;
    // The frame with its chevron answers the click: where the arrow is drawn
    // is where it responds.
    const ImRect clickBb = bb;
    const ImRect grown(ImVec2(bb.Min.x + 1.0f, bb.Min.y - 2.0f), ImVec2(bb.Max.x + 1.0f, bb.Max.y + 2.0f));
    if (hasPreview)
        window->DrawList->AddRectFilled(grown.Min, grown.Max, ImGui::GetColorU32(ImGuiCol_FrameBg), style.FrameRounding);

    // Derived from the combo's own id, so each combo has its own popup and the open state is found
    // again in the next frame.
    const ImGuiID popupId = ImHashStr("##ComboPopup", 0, id);
    bool popupOpen = ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None);
    bool hovered = false, held = false;
    if (!external) {
        const bool pressed = ImGui::ButtonBehavior(
            clickBb, id, &hovered, &held, ImGuiButtonFlags_PressedOnClickRelease | ImGuiButtonFlags_PressedOnDoubleClick);
        // A press only opens the list. While it is open, choosing a row, Escape or ImGui's own
        // popup handling closes it.
        if (pressed && !popupOpen) {
            ImGui::OpenPopupEx(popupId, ImGuiPopupFlags_None);
            popupOpen = true;
        }
    } else {
        hovered = ImGui::ItemHoverable(bb, id);
    }

    ImGui::RenderNavHighlight(bb, id);
    // In a frame narrower than the arrow the value part shrinks to nothing rather than ending left
    // of its start.
    const float valueX2 = std::max(bb.Min.x, bb.Max.x - arrow);
    if (hasPreview)
        window->DrawList->AddRectFilled(bb.Min, ImVec2(valueX2, bb.Max.y),
                                        ImGui::GetColorU32(hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg),
                                        style.FrameRounding,
                                        arrow == 0.0f ? ImDrawFlags_RoundCornersAll : ImDrawFlags_RoundCornersLeft);
    // The arrow is left out where it would stick out of the frame. Example: a frame 10 wide with
    // an arrow of 19 and a padding of 4 needs 15, so none is drawn.
    if (arrow > 0.0f && valueX2 + arrow - style.FramePadding.x <= bb.Max.x)
        RenderModernArrow(window->DrawList, ImGui::GetColorU32(ImGuiCol_Text), 3,
                          ImVec2(valueX2 + style.FramePadding.y, bb.Min.y + style.FramePadding.y), 1.0f);
    // The caller draws the preview itself later. The library's preview calls read this rectangle,
    // and a preview text passed as well would be drawn underneath, hence the assertion.
    if (flags & ImGuiComboFlags_CustomPreview) {
        g.ComboPreviewData.PreviewRect = ImRect(bb.Min.x, bb.Min.y, valueX2, bb.Max.y);
        IM_ASSERT((preview == nullptr || preview[0] == 0) && "BeginModernCombo");
        preview = nullptr;
    }
    if (preview && hasPreview) {
        if (g.LogEnabled) ImGui::LogSetNextTextDecoration("{", "}");
        ImGui::RenderTextClipped(ImVec2(bb.Min.x + style.FramePadding.x, bb.Min.y + style.FramePadding.y),
                                 ImVec2(valueX2, bb.Max.y), preview, nullptr, nullptr, ImVec2(0.0f, 0.0f));
    }
    if (labelSize.x > 0.0f)
        ImGui::RenderText(ImVec2(bb.Max.x + style.ItemInnerSpacing.x, bb.Min.y + style.FramePadding.y), label);
    if (hasPreview && style.FrameBorderSize > 0.0f)
        window->DrawList->AddRect(grown.Min, grown.Max, ImGui::GetColorU32(ImGuiCol_Border), style.FrameRounding, 0,
                                  style.FrameBorderSize);
    UiProbe::Record("combo", label, id, bb);
    if (!popupOpen) return false;
    g.NextWindowData.Flags = backupNext;
    if (external) return ImGui::BeginComboPopup(popupId, bb, flags);
    return BeginModernComboPopup(popupId, bb, count, selected, flags);
}

// Begins the list so that the chosen row lies over the field, as far as the screen allows. The
// popup's size must be known for that, so the placement works only from its second frame on.
// Without the popup open it returns false and there is nothing to end.
bool BeginModernComboPopup(ImGuiID popupId, const ImRect& anchor, int count, int selected, ImGuiComboFlags flags) {
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    if (!ImGui::IsPopupOpen(popupId, ImGuiPopupFlags_None)) {
        // No window follows that could use up the stored settings, so they are dropped here
        // instead of reaching the next unrelated window.
        g.NextWindowData.ClearFlags();
        return false;
    }
    if (!(g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSizeConstraint)) {
        if ((flags & ImGuiComboFlags_HeightMask_) == 0) flags |= ImGuiComboFlags_HeightRegular;
        IM_ASSERT(ImIsPowerOfTwo(flags & ImGuiComboFlags_HeightMask_) && "BeginModernComboPopup");
        // The list is at least as wide as its field, unless the caller has set a size of its own.
        const float minWidth = (g.NextWindowData.Flags & ImGuiNextWindowDataFlags_HasSize) ? 0.0f : anchor.GetWidth();
        // The whole list fits: no eight-row limit.
        ImGui::SetNextWindowSizeConstraints(ImVec2(minWidth, 0.0f), ImVec2(FLT_MAX, RowsHeight(count)));
    }
    char name[16];
    // Named by popup depth and not by combo, so lists at the same depth share one window. For this
    // reason the scroll state is reset whenever a list first appears.
    ImFormatString(name, IM_ARRAYSIZE(name), "##Combo_%02d", g.BeginPopupStack.Size);
    float scrollTo = -1.0f;
    ImGuiWindow* popup = ImGui::FindWindowByName(name);
    if (popup && popup->WasActive) {
        const ImVec2 e = ImGui::CalcWindowNextAutoFitSize(popup);
        popup->AutoPosLastDirection = (flags & ImGuiComboFlags_PopupAlignLeft) ? ImGuiDir_Left : ImGuiDir_Down;
        const ImRect o = ImGui::GetPopupAllowedExtentRect(popup);
        const float row = g.FontSize + style.ItemSpacing.y;
        // Nothing chosen yet: the first row lies over the field.
        selected = std::max(selected, 0);
        float x0 = anchor.Min.x;
        // Places the list by its chosen row. With font 13, spacing 4, padding 8, the field at y
        // 300 and row 2 chosen, this gives 300 + 10 - 46 = 264. The row's text then starts at 264
        // + 8 + 34 = 306, and that distance of 6 below the field's top is the same for any row.
        float y0 = anchor.Min.y + (2.0f * style.WindowPadding.y + style.ItemSpacing.y) / 2.0f - RowsHeight(selected);
        // The whole list fits where it is, so nothing scrolls. Forgetting the last row lets a
        // later, tighter placement scroll afresh.
        if (o.Contains(ImVec2(x0, y0)) && o.Contains(ImVec2(x0 + e.x, y0 + e.y))) {
            g_scrolledSelection = -1;
        } else if (y0 < o.Min.y) {
            // The list would begin above the allowed area. It is moved down to the top edge and
            // may reach as far as the rows from the chosen one on need, with a lower bound of
            // about 200 pixels or the area's height.
            float limit = RowsHeight(count - selected) + (anchor.Min.y - o.Min.y);
            limit = std::max(limit, std::min(200.0f, o.GetHeight()) + style.WindowPadding.y);
            ImGui::SetNextWindowSizeConstraints(ImVec2(anchor.GetWidth(), 0.0f), ImVec2(FLT_MAX, limit));
            y0 = o.Min.y;
            // Scrolls once for each newly chosen row. Setting it in each frame would undo the
            // user's own scrolling.
            if (g_scrolledSelection != selected) {
                // Leaves as many rows above the chosen one as fit between the top edge and the
                // field. Example: row 30, a field 120 below the top and rows of 17 give 120 / 17 =
                // 7 rows above, so the scroll is 23 * 17 = 391.
                scrollTo = float(selected - int((anchor.Min.y - o.Min.y) / row)) * row;
                g_scrolledSelection = selected;
            }
        } else {
            // The list runs past the bottom or the right edge. If too little room is left below
            // y0, the list starts higher and its limit grows by the same amount, so its lower end
            // stays put. Example: bottom 600, y0 560, wanted 200, padding 8 give d = 168, so y0
            // becomes 392 and the limit 208.
            float limit = o.Max.y - y0;
            const float wanted = std::min({RowsHeight(count), 200.0f, o.GetHeight()});
            if (wanted > limit - style.WindowPadding.y) {
                const float d = wanted - (limit - style.WindowPadding.y);
                limit += d;
                y0 -= d;
            }
            ImGui::SetNextWindowSizeConstraints(ImVec2(anchor.GetWidth(), 0.0f), ImVec2(FLT_MAX, limit));
        }
        // Moves the list left by just the amount it would stick out on the right.
        if (x0 + e.x > o.Max.x) x0 -= x0 + e.x - o.Max.x;
        ImGui::SetNextWindowPos(ImVec2(x0, y0));
    } else {
        g_scrolledSelection = -1;
    }
    // The side padding is taken from the frame, so the rows begin at the same distance from the
    // edge as the preview text. It is popped right after Begin and so does not reach windows
    // opened from inside the list.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(style.FramePadding.x, style.WindowPadding.y));
    const bool ok = ImGui::Begin(name, nullptr,
                                 ImGuiWindowFlags_Popup | ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoResize |
                                     ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoScrollbar |
                                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoSavedSettings);
    ImGui::PopStyleVar();
    // ImGui wants a window ended even when its begin returned false, so the popup is closed off
    // before leaving.
    if (!ok) {
        ImGui::EndPopup();
        IM_ASSERT(0 && "BeginModernComboPopup");
        return false;
    }
    // Applies to the current window, hence after Begin. The -1 from above means that the scroll
    // stays as it is.
    if (scrollTo >= 0.0f) ImGui::SetScrollY(scrollTo);
    CloseListOnEscape();
    return true;
}

void CloseListOnEscape() {
    // Only the topmost open popup: Escape closes one list at a time.
    const ImGuiContext& g = *GImGui;
    // Equal stack sizes mean that no further popup is open above the one being drawn. Must be
    // called between that popup's begin and end, since it closes the current one. The key's repeat
    // is off, so holding Escape does not close one list after another.
    if (g.BeginPopupStack.Size > 0 && g.BeginPopupStack.Size == g.OpenPopupStack.Size &&
        ImGui::IsKeyPressedMap(ImGuiKey_Escape, false))
        ImGui::CloseCurrentPopup();
}

// Closes the popup with this id, together with those opened from it, and hands the focus back. An
// id of 0, or one that is not open, changes nothing.
void ClosePopupById(ImGuiID id) {
    ImGuiContext* g = ImGui::GetCurrentContext();
    if (!g || id == 0) return;
    // Not while popups are being drawn: their Begin and End must match.
    if (g->BeginPopupStack.Size > 0) return;
    for (int n = 0; n < g->OpenPopupStack.Size; ++n) {
        if (g->OpenPopupStack[n].PopupId == id) {
            ImGui::ClosePopupToLevel(n, true);
            return;
        }
    }
}

// Draws the scroll hints over the finished rows and ends the popup. Call it only after a modern
// combo's begin returned true, while the popup is still the current window.
void EndModernCombo() {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const float s = window->Scroll.y, m = window->ScrollMax.y;
    const ImU32 colour = ImGui::GetColorU32(ImGuiCol_Text);
    const float x = window->Pos.x + window->Size.x * 0.5f;
    // The rows' clip rectangle leaves out the window's padding, where the chevrons partly lie, so
    // the whole window is opened up for drawing.
    window->DrawList->PushClipRect(window->Pos, ImVec2(window->Pos.x + window->Size.x, window->Pos.y + window->Size.y),
                                   false);
    // The up chevron shows only when rows are hidden above, and the one further down only when
    // rows are hidden below. A list that fits has a scroll range of 0 and gets neither.
    if (m != 0.0f && s != 0.0f) {
        const ImVec2 p(x, window->Pos.y + 5.0f);
        RenderModernArrow(window->DrawList, colour, 2, p, 1.0f);
        UiProbe::Record("chevron", "##ComboChevronUp", 0, ImRect(p, ImVec2(p.x + 1, p.y + 1)));
    }
    if (m != 0.0f && s != m) {
        const ImVec2 p(x, window->Pos.y + window->Size.y - 20.0f);
        RenderModernArrow(window->DrawList, colour, 3, p, 1.0f);
        UiProbe::Record("chevron", "##ComboChevronDown", 0, ImRect(p, ImVec2(p.x + 1, p.y + 1)));
    }
    window->DrawList->PopClipRect();
    ImGui::EndPopup();
}

namespace {

// Compares without regard to case for the letters A to Z only; other bytes must be equal. An empty
// prefix matches any text, and a prefix longer than the text does not match. Example: "Scene"
// starts with "sC".
bool StartsWithFolded(const char* text, const char* prefix) {
    for (; *prefix; ++text, ++prefix) {
        if (!*text) return false;
        char a = *text, b = *prefix;
        if (a >= 'A' && a <= 'Z') a = char(a - 'A' + 'a');
        if (b >= 'A' && b <= 'Z') b = char(b - 'A' + 'a');
        if (a != b) return false;
    }
    return true;
}

bool ModernComboImpl(const char* label, const char* preview, int* current, uint8_t* checked,
                     const char* const items[], int count, bool textInput, const ImVec4& normal, const ImVec4& hovered,
                     const ImVec4& selectedColour) {
    // The shared body of the single and the multiple combo. With `checked` null the row at
    // *current carries the tick; otherwise each row has its own mark, a click flips it, and
    // *current follows the row clicked last.
    ImGuiContext& g = *GImGui;
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    bool changed = false;
    ImGui::PushID(label);
    char inputName[300];
    ImFormatString(inputName, sizeof inputName, "%s_##Input", label);
    const ImGuiID inputId = window->GetID(inputName);
    // Asked before the combo is drawn: while the text input lies over the frame, the combo must
    // not take its clicks, so it is begun in its external mode.
    const bool inputActive = ImGui::TempInputIsActive(inputId);
    if (BeginModernCombo(label, preview, count, *current, textInput && inputActive, 0)) {
        const int t = TypeAheadSearch(label, items, count);
        // Ignored in the frame the list appears, so letters typed earlier cannot change the choice
        // just by opening it. -1 means that nothing typed matches.
        if (t != -1 && !ImGui::IsWindowAppearing() && t != *current) {
            *current = t;
            changed = true;
        }
        for (int i = 0; i < count; ++i) {
            const char* text = items[i] ? items[i] : "";
            // The tick and the hover colours are worked out before the click is handled, so a
            // newly chosen row is shown as marked from the next frame on.
            const bool mark = checked ? checked[i] != 0 : i == *current;
            char row[512];
            if (mark) ImFormatString(row, sizeof row, "%s  %s", kGlyphTick, text);
            else ImFormatString(row, sizeof row, "       %s", text);
            // Rows may carry the same text, and the text also changes with the tick. The index
            // keeps the ids of the rows apart.
            ImGui::PushID(i);
            if (SelectableColored(row, mark, 0, normal, hovered, selectedColour)) {
                if (checked) checked[i] = checked[i] ? 0 : 1;
                *current = i;
                changed = true;
            }
            ImGui::PopID();
        }
        // The arrow keys step through the list and wrap at its ends; an open
        // list with nothing chosen keeps nothing chosen until one is pressed.
        if (count > 0) {
            // Up from the first row, from no choice or from an index out of range goes to the last
            // row; down from the last row or from no choice goes to the first. With 5 rows, up
            // takes 0 and -1 to 4 and 3 to 2, while down takes 4 and -1 to 0.
            if (ImGui::IsKeyPressedMap(ImGuiKey_UpArrow, true)) {
                *current = *current <= 0 || *current > count - 1 ? count - 1 : *current - 1;
                changed = true;
            }
            if (ImGui::IsKeyPressedMap(ImGuiKey_DownArrow, true)) {
                *current = *current < 0 || *current >= count - 1 ? 0 : *current + 1;
                changed = true;
            }
        }
        EndModernCombo();
    }
    if (textInput) {
        // Copied right after the combo was drawn, so the input sits exactly on its frame.
        const ImRect frame = g_lastComboFrame;
        bool active = ImGui::TempInputIsActive(inputId);
        // A double click on the combo starts the text input in that frame,
        // as the library's own widgets start theirs.
        if (!active && ImGui::IsMouseHoveringRect(frame.Min, frame.Max) &&
            ImGui::IsMouseDoubleClicked(ImGuiMouseButton_Left) && window == g.HoveredWindow) {
            // The first click of the double click may have opened the list. It is closed and the
            // active id released, so that the input can take the focus.
            ImGui::ClosePopupsOverWindow(window, false);
            ImGui::ClearActiveID();
            active = true;
        }
        if (active) {
            // Empty every frame: the library's edit state holds the typed text.
            char buffer[256] = "";
            // The combo has already drawn its border around the frame, so the input goes without
            // one of its own.
            ImGui::PushStyleVar(ImGuiStyleVar_FrameBorderSize, 0.0f);
            const bool edited = ImGui::TempInputText(frame, inputId, "##Input", buffer, sizeof buffer, 0);
            ImGui::PopStyleVar();
            if (edited) {
                int match = -1;
                // The typed text chooses the item that starts with it, ignoring case. The loop
                // runs to the end, so a later match replaces an earlier one: with "Alpha" and
                // "Alto", typing "al" gives index 1.
                for (int i = 0; i < count; ++i)
                    if (items[i] && StartsWithFolded(items[i], buffer)) match = i;
                if (match >= 0) {
                    CopyTextCut(buffer, sizeof buffer, items[match]);
                    if (*current != match) changed = true;
                    *current = match;
                }
            }
            // Tab and Enter end the input. The choice was already made while typing, so nothing
            // remains to be stored here.
            if (ImGui::IsKeyPressedMap(ImGuiKey_Tab) || ImGui::IsKeyPressedMap(ImGuiKey_Enter)) {
                ImGui::ClosePopupsOverWindow(window, false);
                ImGui::ClearActiveID();
            }
        }
    }
    ImGui::PopID();
    return changed;
}

} // namespace

bool ModernCombo(const char* label, const char* preview, int* current, const char* const items[], int count,
                 bool textInput, const ImVec4& normal, const ImVec4& hovered, const ImVec4& selectedColour) {
    return ModernComboImpl(label, preview, current, nullptr, items, count, textInput, normal, hovered, selectedColour);
}

bool ModernMultiCombo(const char* label, const char* preview, int* current, uint8_t* checked,
                      const char* const items[], int count, bool textInput, const ImVec4& normal,
                      const ImVec4& hovered, const ImVec4& selectedColour) {
    return ModernComboImpl(label, preview, current, checked, items, count, textInput, normal, hovered, selectedColour);
}

// ---------------------------------------------------------------- Type-ahead

int TypeAheadSearch(const char* listKey, const char* const texts[], int count) {
    // One buffer serves all lists, so the key of the list that asked last is kept with it. When
    // another list asks, the text typed for the first is dropped.
    static std::string buffer, lastKey;
    static float idle = 0.0f;
    ImGuiIO& io = ImGui::GetIO();
    // Time is added at each call, so the function expects one call per frame while a list is open.
    // After more than half a second without a key the next letter starts a new search: "s" and "t"
    // typed quickly look for "st", but after a pause only for "t".
    idle += io.DeltaTime;
    const std::string key = listKey ? listKey : "";
    if (key != lastKey || idle > 0.5f) {
        buffer.clear();
        idle = 0.0f;
    }
    lastKey = key;
    ImGui::CaptureKeyboardFromApp(true);
    // Keeps spaces, digits and plain letters only. Each one kept restarts the pause; other
    // characters are dropped and do not.
    for (ImWchar c : io.InputQueueCharacters) {
        if (c == ' ' || (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) {
            buffer += char(c);
            idle = 0.0f;
        }
    }
    return TypeAheadMatch(buffer.c_str(), texts, count);
}

// Finds the text that shares the longest beginning with what was typed, ignoring the case of A to
// Z. The typed text need not match in full. Example: "stx" against "Save", "Star" and "Stop"
// matches 1, 2 and 2 characters, so the result is 1, the first of the best. Returns -1 when
// nothing was typed or no text shares the first character.
int TypeAheadMatch(const char* typed, const char* const texts[], int count) {
    if (!typed || !*typed) return -1;
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
    int best = -1;
    size_t bestLength = 0;
    for (int i = 0; i < count; ++i) {
        const char* text = texts[i];
        if (!text) continue;
        size_t n = 0;
        while (typed[n] && text[n] && lower(typed[n]) == lower(text[n])) ++n;
        // The strict comparison leaves a tie with the earlier text, and a text without any match
        // can never win, since bestLength starts at 0.
        if (n > bestLength) {
            bestLength = n;
            best = i;
        }
    }
    return best;
}

} // namespace PL

namespace PL {

// ---------------------------------------------------------------- Tree node

bool TreeNodeBehaviorColored(ImGuiID id, const ImVec4& normal, const ImVec4& hoveredColour,
                             const ImVec4& selectedColour, ImGuiTreeNodeFlags flags, const char* label,
                             const char* labelEnd) {
    // ImGui's tree node with a text colour for each state and chevrons for arrows. Returns whether
    // the node is open; when it is, and NoTreePushOnOpen is not set, the caller has to call
    // TreePop after the children.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const bool displayFrame = (flags & ImGuiTreeNodeFlags_Framed) != 0;
    const ImVec2 padding = (displayFrame || (flags & ImGuiTreeNodeFlags_FramePadding))
                               ? style.FramePadding
                               : ImVec2(style.FramePadding.x, std::min(window->DC.CurrLineTextBaseOffset, style.FramePadding.y));
    // Without a given end the label stops before "##", so the hidden part of an id is neither
    // measured nor drawn.
    if (!labelEnd) labelEnd = ImGui::FindRenderedTextEnd(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, labelEnd, false);
    const float frameHeight = std::max(std::min(window->DC.CurrLineSize.y, g.FontSize + style.FramePadding.y * 2.0f),
                                       labelSize.y + padding.y * 2.0f);
    ImRect frameBb;
    frameBb.Min.x = (flags & ImGuiTreeNodeFlags_SpanFullWidth) ? window->WorkRect.Min.x : window->DC.CursorPos.x;
    frameBb.Min.y = window->DC.CursorPos.y;
    frameBb.Max.x = window->WorkRect.Max.x;
    frameBb.Max.y = window->DC.CursorPos.y + frameHeight;
    if (displayFrame) {
        // A framed node reaches about half the window padding beyond the content on both sides, so
        // that it looks like a header bar.
        frameBb.Min.x -= IM_FLOOR(window->WindowPadding.x * 0.5f - 1.0f);
        frameBb.Max.x += IM_FLOOR(window->WindowPadding.x * 0.5f);
    }
    const float textOffsetX = g.FontSize + (displayFrame ? padding.x * 3.0f : padding.x * 2.0f);
    const float textOffsetY = std::max(padding.y, window->DC.CurrLineTextBaseOffset);
    const float textWidth = g.FontSize + (labelSize.x > 0.0f ? labelSize.x + padding.x * 2.0f : 0.0f);
    ImVec2 textPos(window->DC.CursorPos.x + textOffsetX, window->DC.CursorPos.y + textOffsetY);
    ImGui::ItemSize(ImVec2(textWidth, frameHeight), padding.y);
    ImRect interactBb = frameBb;
    // A plain node answers the mouse only over its arrow and label, which leaves the rest of the
    // line free for other items. Framed nodes and the two span flags keep the full width.
    if (!displayFrame && (flags & (ImGuiTreeNodeFlags_SpanAvailWidth | ImGuiTreeNodeFlags_SpanFullWidth)) == 0)
        interactBb.Max.x = frameBb.Min.x + textWidth + style.ItemSpacing.x * 2.0f;

    const bool isLeaf = (flags & ImGuiTreeNodeFlags_Leaf) != 0;
    bool isOpen = ImGui::TreeNodeBehaviorIsOpen(id, flags);
    // Marks this depth, so that when the node is popped, a press of the left key inside its
    // children can move the navigation back to it.
    if (isOpen && !g.NavIdIsAlive && (flags & ImGuiTreeNodeFlags_NavLeftJumpsBackHere) &&
        !(flags & ImGuiTreeNodeFlags_NoTreePushOnOpen))
        window->DC.TreeJumpToParentOnPopMask |= (1 << window->DC.TreeDepth);
    const bool itemAdd = ImGui::ItemAdd(interactBb, id);
    g.LastItemData.StatusFlags |= ImGuiItemStatusFlags_HasDisplayRect;
    g.LastItemData.DisplayRect = frameBb;
    // A node scrolled out of view still pushes its level when open. The children after it may be
    // visible, and the caller's TreePop needs something to pop.
    if (!itemAdd) {
        if (isOpen && !(flags & ImGuiTreeNodeFlags_NoTreePushOnOpen)) ImGui::TreePushOverrideID(id);
        return isOpen;
    }

    ImGuiButtonFlags buttonFlags = ImGuiTreeNodeFlags_None;
    if (flags & ImGuiTreeNodeFlags_AllowItemOverlap) buttonFlags |= ImGuiButtonFlags_AllowItemOverlap;
    if (!isLeaf) buttonFlags |= ImGuiButtonFlags_PressedOnDragDropHold;
    // The arrow's hit area starts at the cursor and ends before the text. Example: cursor x 100,
    // font 13, padding 4 and no touch padding give the range from 100 up to, but not including,
    // 121.
    const float arrowHitX1 = (textPos.x - textOffsetX) - style.TouchExtraPadding.x;
    const float arrowHitX2 = (textPos.x - textOffsetX) + (g.FontSize + padding.x * 2.0f) + style.TouchExtraPadding.x;
    const bool overArrow = g.IO.MousePos.x >= arrowHitX1 && g.IO.MousePos.x < arrowHitX2;
    // Away from the arrow, clicks with Ctrl, Shift or Alt held are not taken as presses here,
    // which leaves them free for selecting several nodes. On the arrow they still open and close.
    if (window != g.HoveredWindow || !overArrow) buttonFlags |= ImGuiButtonFlags_NoKeyModifiers;
    // The arrow reacts when the button goes down. The label waits for the release, so a press on
    // it can still turn into a drag.
    if (overArrow) buttonFlags |= ImGuiButtonFlags_PressedOnClick;
    else if (flags & ImGuiTreeNodeFlags_OpenOnDoubleClick)
        buttonFlags |= ImGuiButtonFlags_PressedOnClickRelease | ImGuiButtonFlags_PressedOnDoubleClick;
    else buttonFlags |= ImGuiButtonFlags_PressedOnClickRelease;

    const bool selected = (flags & ImGuiTreeNodeFlags_Selected) != 0;
    bool hovered = false, held = false;
    const bool pressed = ImGui::ButtonBehavior(interactBb, id, &hovered, &held, buttonFlags);
    bool toggled = false;
    if (!isLeaf) {
        // The id test separates a real press from one produced by holding a dragged item over the
        // node, which the other branch handles.
        if (pressed && g.DragDropHoldJustPressedId != id) {
            // With neither open flag set, any press toggles the node. With one set, a press
            // selects, and only the arrow, a double click or keyboard activation toggles.
            if ((flags & (ImGuiTreeNodeFlags_OpenOnArrow | ImGuiTreeNodeFlags_OpenOnDoubleClick)) == 0 ||
                g.NavActivateId == id)
                toggled = true;
            if (flags & ImGuiTreeNodeFlags_OpenOnArrow) toggled |= overArrow && !g.NavDisableMouseHover;
            if ((flags & ImGuiTreeNodeFlags_OpenOnDoubleClick) && g.IO.MouseDoubleClicked[0]) toggled = true;
        } else if (pressed && g.DragDropHoldJustPressedId == id) {
            IM_ASSERT((buttonFlags & ImGuiButtonFlags_PressedOnDragDropHold) &&
                      "button_flags & ImGuiButtonFlags_PressedOnDragDropHold");
            // Holding a dragged item over the node opens it but never closes it, so the drag can
            // go on into the children.
            if (!isOpen) toggled = true;
        }
        // The left key closes an open node and the right key opens a closed one. The move is then
        // cancelled, or the same key press would also carry the navigation to another item.
        if (g.NavId == id && g.NavMoveDir == ImGuiDir_Left && isOpen) {
            toggled = true;
            ImGui::NavMoveRequestCancel();
        }
        if (g.NavId == id && g.NavMoveDir == ImGuiDir_Right && !isOpen) {
            toggled = true;
            ImGui::NavMoveRequestCancel();
        }
        if (toggled) {
            isOpen = !isOpen;
            // The open state lives in the window's storage under the node's id, where
            // TreeNodeBehaviorIsOpen finds it in the next frame.
            window->DC.StateStorage->SetInt(id, isOpen);
            g.LastItemData.StatusFlags |= ImGuiItemStatusFlags_ToggledOpen;
        }
    }
    if (flags & ImGuiTreeNodeFlags_AllowItemOverlap) ImGui::SetItemAllowOverlap();

    ImGui::PushStyleColor(ImGuiCol_Text, hovered ? hoveredColour : selected ? selectedColour : normal);
    const ImU32 textColour = ImGui::GetColorU32(ImGuiCol_Text);
    // An open node points down, or up for lists that unfold upwards. A closed node always points
    // right.
    const int openDir = (flags & kTreeNodeUpsideDownArrow) ? 2 : 3;
    if (displayFrame) {
        const ImU32 bg = ImGui::GetColorU32((held && hovered) ? ImGuiCol_HeaderActive
                                            : hovered         ? ImGuiCol_HeaderHovered
                                                              : ImGuiCol_Header);
        ImGui::RenderFrame(frameBb.Min, frameBb.Max, bg, true, style.FrameRounding);
        ImGui::RenderNavHighlight(frameBb, id, ImGuiNavHighlightFlags_TypeThin);
        // A bullet takes the place of the arrow. A framed leaf without one moves its text left
        // into the empty place, whereas a leaf without a frame keeps its indent.
        if (flags & ImGuiTreeNodeFlags_Bullet)
            ImGui::RenderBullet(window->DrawList, ImVec2(textPos.x - textOffsetX * 0.60f, textPos.y + g.FontSize * 0.5f),
                                textColour);
        else if (!isLeaf)
            RenderModernArrow(window->DrawList, textColour, isOpen ? openDir : 1,
                              ImVec2(textPos.x - textOffsetX + padding.x, textPos.y), 1.0f);
        else textPos.x -= textOffsetX;
        // Shortens the room for the label only, so it does not run under a button placed at the
        // right end. The frame was already drawn in full width.
        if (flags & ImGuiTreeNodeFlags_ClipLabelForTrailingButton) frameBb.Max.x -= g.FontSize + style.FramePadding.x;
        if (g.LogEnabled) ImGui::LogSetNextTextDecoration("###", "###");
        ImGui::RenderTextClipped(textPos, frameBb.Max, label, labelEnd, &labelSize);
    } else {
        if (hovered || selected) {
            const ImU32 bg = ImGui::GetColorU32((held && hovered) ? ImGuiCol_HeaderActive
                                                : hovered         ? ImGuiCol_HeaderHovered
                                                                  : ImGuiCol_Header);
            ImGui::RenderFrame(frameBb.Min, frameBb.Max, bg, false);
        }
        ImGui::RenderNavHighlight(frameBb, id, ImGuiNavHighlightFlags_TypeThin);
        if (flags & ImGuiTreeNodeFlags_Bullet)
            ImGui::RenderBullet(window->DrawList, ImVec2(textPos.x - textOffsetX * 0.5f, textPos.y + g.FontSize * 0.5f),
                                textColour);
        else if (!isLeaf)
            RenderModernArrow(window->DrawList, textColour, isOpen ? openDir : 1,
                              ImVec2(textPos.x - textOffsetX + padding.x, textPos.y + g.FontSize * 0.15f), 0.70f);
        if (g.LogEnabled) ImGui::LogSetNextTextDecoration(">", nullptr);
        ImGui::RenderText(textPos, label, labelEnd, false);
    }
    ImGui::PopStyleColor();
    UiProbe::Record("tree", std::string(label, labelEnd), id, interactBb);
    // Done last, after the node itself is drawn, so the indent and the id level apply only to the
    // children.
    if (isOpen && !(flags & ImGuiTreeNodeFlags_NoTreePushOnOpen)) ImGui::TreePushOverrideID(id);
    return isOpen;
}

bool TreeNodeExColored(const char* label, const ImVec4& normal, const ImVec4& hovered, const ImVec4& selectedColour,
                       ImGuiTreeNodeFlags flags) {
    // The false for a skipped window also tells the caller not to call TreePop, since nothing was
    // pushed.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    return TreeNodeBehaviorColored(window->GetID(label), normal, hovered, selectedColour, flags, label, nullptr);
}

// ---------------------------------------------------------------- Tool strip

bool ToolBox(const char* stripId, int* current, const char* const labels[], int count, bool border,
             const ImVec2& sizeArg, float middleExtra, float endExtra, float inset, ImGuiButtonFlags flags) {
    // A row of joined buttons of which one is current. The first loop places them and takes the
    // clicks, the second draws them, so a click shows in the same frame and no two buttons appear
    // chosen at once. Returns true when one was pressed, with its index in *current; an empty
    // strip returns false.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems || count <= 0) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID strip = window->GetID(stripId);
    // The buttons' ids come through the window, which keeps them alive: an id
    // that is not kept alive loses a held press at the next frame.
    ImGui::PushOverrideID(strip);
    struct Button {
        ImRect rect;
        bool hovered = false, held = false, selected = false;
    };
    ImVector<Button> buttons;
    buttons.resize(count);
    bool anyPressed = false;
    for (int i = 0; i < count; ++i) {
        const char* label = labels[i] ? labels[i] : "";
        const ImGuiID id = window->GetID(label);
        const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
        ImVec2 size = ImGui::CalcItemSize(sizeArg, labelSize.x + style.FramePadding.x * 2.0f,
                                          labelSize.y + style.FramePadding.y * 2.0f);
        // The two end buttons get their own extra width, which leaves room for the rounded
        // corners. A single button counts as an end.
        size.x += (i == 0 || i == count - 1) ? endExtra : middleExtra;
        if (i > 0) ImGui::SameLine(0.0f, 0.0f);
        const ImVec2 pos = window->DC.CursorPos;
        const ImRect bb(pos, ImVec2(pos.x + size.x, pos.y + size.y));
        ImGui::ItemSize(size, style.FramePadding.y);
        // The strip's id has to come off the stack on this way out too. No button has been drawn
        // yet, so a partly clipped strip does not show in pieces.
        if (!ImGui::ItemAdd(bb, id)) {
            ImGui::PopID();
            return false;
        }
        Button& b = buttons[i];
        b.rect = bb;
        if (ImGui::ButtonBehavior(bb, id, &b.hovered, &b.held, flags)) {
            *current = i;
            anyPressed = true;
        }
        UiProbe::Record("toolbox", std::string(stripId) + "/" + label, id, bb);
    }
    ImGui::PopID();
    ImDrawList* dl = window->DrawList;
    for (int i = 0; i < count; ++i) {
        Button& b = buttons[i];
        b.selected = (*current == i);
        const ImU32 col = ImGui::GetColorU32(b.selected ? ImGuiCol_ButtonActive
                                             : b.hovered ? ImGuiCol_ButtonHovered
                                                         : ImGuiCol_Button);
        // Only the outer corners of the strip are rounded: the left ones of the first button and
        // the right ones of the last. A single button gets all four.
        ImDrawFlags corners = ImDrawFlags_RoundCornersNone;
        float rounding = 0.0f;
        if (count == 1) {
            corners = ImDrawFlags_RoundCornersAll;
            rounding = style.FrameRounding;
        } else if (i == 0) {
            corners = ImDrawFlags_RoundCornersLeft;
            rounding = style.FrameRounding;
        } else if (i == count - 1) {
            corners = ImDrawFlags_RoundCornersRight;
            rounding = style.FrameRounding;
        }
        dl->AddRectFilled(b.rect.Min, b.rect.Max, col, rounding, corners);
        const char* label = labels[i] ? labels[i] : "";
        const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
        // Sets the text a tenth of the button's height lower, so 3 pixels in a button 30 high.
        // Both corners move together, so the text area keeps its size.
        const float down = b.rect.GetHeight() * 0.1f;
        if (g.LogEnabled) ImGui::LogSetNextTextDecoration("[", "]");
        ImGui::RenderTextClipped(ImVec2(b.rect.Min.x + style.FramePadding.x, b.rect.Min.y + style.FramePadding.y + down),
                                 ImVec2(b.rect.Max.x - style.FramePadding.x, b.rect.Max.y - style.FramePadding.y + down),
                                 label, nullptr, &labelSize, style.ButtonTextAlign, &b.rect);
        // A divider along the right edge of each button but the last, shortened by `inset` at both
        // ends. It lies inside the button and so needs no room of its own.
        if (i < count - 1)
            dl->AddRectFilled(ImVec2(b.rect.Max.x - style.FrameBorderSize, b.rect.Min.y + inset),
                              ImVec2(b.rect.Max.x, b.rect.Max.y - inset), ImGui::GetColorU32(ImGuiCol_Border));
    }
    // The outline spans from the first button to the last and is at least 1 pixel thick, so asking
    // for a border works even in a style without frame borders.
    if (border)
        dl->AddRect(buttons[0].rect.Min, buttons[count - 1].rect.Max, ImGui::GetColorU32(ImGuiCol_Border),
                    style.FrameRounding, 0, std::max(style.FrameBorderSize, 1.0f));
    ImGui::NewLine();
    return anyPressed;
}

// ---------------------------------------------------------------- Toggle

namespace {
// An alpha of 0 stands for "not set" in a toggle's palette, so a fully transparent colour cannot
// be chosen there; the style's colour is used instead.
ImVec4 OrDefault(const ImVec4& colour, ImGuiCol fallback) {
    return colour.w > 0.0f ? colour : ImGui::GetStyle().Colors[fallback];
}
ImVec4 Mix(const ImVec4& a, const ImVec4& b, float t) {
    return ImVec4(a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t);
}
} // namespace

// Reads the position that Toggle stored: 0 is off, 1 is on, and values between belong to a slide
// under way. Storage is kept per window, so this must be called in the toggle's own window. An
// unknown id gives 0.
float ToggleKnobPosition(ImGuiID id) {
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    return window ? window->DC.StateStorage->GetFloat(id, 0.0f) : 0.0f;
}

namespace {
bool g_animationRequested = false;
} // namespace

// Asks for one more frame. Several requests before the next reading count as one, so an animation
// has to ask again in each frame until it is done.
void RequestAnimationFrame() { g_animationRequested = true; }

// Reading clears the request, so there should be one reader per frame; a second one would find
// nothing.
bool TakeAnimationRequest() {
    const bool requested = g_animationRequested;
    g_animationRequested = false;
    return requested;
}

bool Toggle(const char* label, bool* value, const ToggleConfig& config) {
    // A switch with a sliding knob. *value flips at once on a press, while the knob and the
    // colours follow over the next frames. Returns true in the frame of the flip.
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    if (window->SkipItems) return false;
    ImGuiContext& g = *GImGui;
    const ImGuiStyle& style = g.Style;
    const ImGuiID id = window->GetID(label);
    const ImVec2 labelSize = ImGui::CalcTextSize(label, nullptr, true);
    const float height = config.size.y > 0.0f ? config.size.y : ImGui::GetFrameHeight();
    const float width = config.size.x > 0.0f ? config.size.x : height * config.widthRatio;
    const ImVec2 pos = window->DC.CursorPos;
    const ImRect frame(pos, ImVec2(pos.x + width, pos.y + height));
    const ImRect total(pos, ImVec2(frame.Max.x + (labelSize.x > 0.0f ? style.ItemInnerSpacing.x + labelSize.x : 0.0f),
                                   frame.Max.y));
    ImGui::ItemSize(total, style.FramePadding.y);
    if (!ImGui::ItemAdd(total, id)) return false;
    bool hovered = false, held = false;
    // Only the switch itself takes the click. The label belongs to the item's layout but not to
    // this rectangle.
    bool pressed = ImGui::ButtonBehavior(frame, id, &hovered, &held, ImGuiButtonFlags_PressedOnClickRelease);
    // Space flips a focused toggle, as a click does.
    if (!pressed && g.NavId == id && g.NavWindow == window && g.ActiveId == 0 &&
        ImGui::IsKeyPressedMap(ImGuiKey_Space, false))
        pressed = true;
    if (pressed) {
        *value = !*value;
        ImGui::MarkItemEdited(id);
    }
    // The knob's position, animated per id in the window's storage.
    ImGuiStorage* storage = window->DC.StateStorage;
    const float target = *value ? 1.0f : 0.0f;
    // A toggle seen for the first time starts at its target, so one that is already on does not
    // slide into place when a window opens.
    float t = storage->GetFloat(id, target);
    if ((config.flags & kToggleAnimated) && config.animationDuration > 0.0f) {
        // A full slide takes animationDuration, whatever the frame rate. Example: 0.1 s at 0.016 s
        // a frame gives steps of 0.16, so the seventh step arrives. The min and max stop it
        // exactly at the target, which lets the comparison below end the requests.
        const float step = g.IO.DeltaTime / config.animationDuration;
        t = t < target ? std::min(t + step, target) : std::max(t - step, target);
    } else {
        t = target;
    }
    if (t != target) RequestAnimationFrame();
    storage->SetFloat(id, t);

    // Greyed like ImGui's own widgets where they are disabled.
    const auto shown = [](const ImVec4& colour) { return ImGui::GetColorU32(colour); };
    // Insets, borders, shadows and the label switch with the value at once. Only the fill colours
    // and the knob's place blend, by t.
    const ToggleStateConfig& state = *value ? config.on : config.off;
    const TogglePalette& on = config.on.palette;
    const TogglePalette& off = config.off.palette;
    const ImVec4 frameOn = OrDefault(hovered ? on.frameHover : on.frame, hovered ? ImGuiCol_ButtonHovered : ImGuiCol_Button);
    const ImVec4 frameOff =
        OrDefault(hovered ? off.frameHover : off.frame, hovered ? ImGuiCol_FrameBgHovered : ImGuiCol_FrameBg);
    const ImVec4 knobOn = OrDefault(hovered ? on.knobHover : on.knob, ImGuiCol_Text);
    const ImVec4 knobOff = OrDefault(hovered ? off.knobHover : off.knob, ImGuiCol_Text);
    // The rounding is a share of half the height: 0 gives square corners, 1 gives fully round
    // ends. The knob further down uses the same scale.
    const float frameRadius = std::clamp(config.frameRounding, 0.0f, 1.0f) * height * 0.5f;
    ImDrawList* dl = window->DrawList;
    // The shadow is an outline moved 1 pixel down and drawn before the fill, which covers all but
    // its lower edge.
    if ((config.flags & kToggleShadowedFrame) && state.frameShadowThickness > 0.0f)
        dl->AddRect(ImVec2(frame.Min.x, frame.Min.y + 1.0f), ImVec2(frame.Max.x, frame.Max.y + 1.0f),
                    shown(OrDefault(state.palette.frameShadow, ImGuiCol_BorderShadow)), frameRadius, 0,
                    state.frameShadowThickness);
    dl->AddRectFilled(frame.Min, frame.Max, shown(Mix(frameOff, frameOn, t)), frameRadius);
    if ((config.flags & kToggleBorderedFrame) && state.frameBorderThickness > 0.0f)
        dl->AddRect(frame.Min, frame.Max, shown(OrDefault(state.palette.frameBorder, ImGuiCol_Border)), frameRadius, 0,
                    state.frameBorderThickness);
    if (state.label && *state.label) {
        const ImVec2 size = ImGui::CalcTextSize(state.label);
        dl->AddText(ImVec2(frame.Min.x + (width - size.x) * 0.5f, frame.Min.y + (height - size.y) * 0.5f),
                    ImGui::GetColorU32(ImGuiCol_Text), state.label);
    }
    // Knob: the frame's height less the insets (top, left, bottom, right).
    const ImVec4 inset = state.knobInset;
    // Never less than 1 pixel, so insets larger than the frame cannot turn the knob inside out.
    const float knobH = std::max(height - inset.x - inset.z, 1.0f);
    const float knobW = knobH;
    // The two ends of the knob's left edge. Example: a frame at x 100, 40 wide and 20 high with
    // insets of 2 has a knob of 16, which travels from 102 to 140 - 2 - 16 = 122 and stands at 112
    // when t is 0.5.
    const float left = frame.Min.x + inset.y, right = frame.Max.x - inset.w - knobW;
    const float kx = left + (right - left) * t + state.knobOffset.x;
    const float ky = frame.Min.y + inset.x + state.knobOffset.y;
    const ImRect knob(ImVec2(kx, ky), ImVec2(kx + knobW, ky + knobH));
    const float knobRadius = std::clamp(config.knobRounding, 0.0f, 1.0f) * knobH * 0.5f;
    if ((config.flags & kToggleShadowedKnob) && state.knobShadowThickness > 0.0f)
        dl->AddRect(ImVec2(knob.Min.x, knob.Min.y + 1.0f), ImVec2(knob.Max.x, knob.Max.y + 1.0f),
                    shown(OrDefault(state.palette.knobShadow, ImGuiCol_BorderShadow)), knobRadius, 0,
                    state.knobShadowThickness);
    dl->AddRectFilled(knob.Min, knob.Max, shown(Mix(knobOff, knobOn, t)), knobRadius);
    if ((config.flags & kToggleBorderedKnob) && state.knobBorderThickness > 0.0f)
        dl->AddRect(knob.Min, knob.Max, shown(OrDefault(state.palette.knobBorder, ImGuiCol_Border)), knobRadius, 0,
                    state.knobBorderThickness);
    // Marks the state by shape as well as by colour: a bar when on, a ring when off. Each sits at
    // the end of the frame that the resting knob leaves free.
    if (config.flags & kToggleA11y) {
        const ImU32 glyph = shown(OrDefault(state.palette.a11yGlyph, ImGuiCol_Text));
        const float gx = *value ? frame.Min.x + height * 0.5f : frame.Max.x - height * 0.5f;
        const float gy = frame.GetCenter().y, r = height * 0.2f;
        if (*value) dl->AddLine(ImVec2(gx, gy - r), ImVec2(gx, gy + r), glyph, 1.5f);
        else dl->AddCircle(ImVec2(gx, gy), r, glyph, 12, 1.5f);
    }
    ImGui::RenderNavHighlight(frame, id);
    if (labelSize.x > 0.0f)
        ImGui::RenderText(ImVec2(frame.Max.x + style.ItemInnerSpacing.x, frame.Min.y + (height - labelSize.y) * 0.5f),
                          label);
    UiProbe::Record("toggle", label, id, frame);
    return pressed;
}

} // namespace PL
