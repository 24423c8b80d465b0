#pragma once
// The editor's own immediate-mode widgets, written in the library's style on
// Dear ImGui 1.86's public and internal calls: each takes an id or label,
// registers an item and returns whether it was pressed.
#include <imgui.h>
#include <imgui_internal.h>

#include <cstddef>
#include <cstdint>

namespace PL {

// Icon font glyphs (UTF-8).
constexpr const char* kGlyphTick = "\xef\x80\x8c";    // U+F00C
constexpr const char* kGlyphCross = "\xef\x80\x8d";   // U+F00D
constexpr const char* kGlyphWarning = "\xef\x81\xb1"; // U+F071
constexpr const char* kGlyphFolderOpen = "\xef\x81\xbc";   // U+F07C
constexpr const char* kGlyphFolderClosed = "\xee\x86\x85"; // U+E185

// Copies as much of the text as fits in `capacity` bytes (with its end),
// never cutting a UTF-8 character.
void CopyTextCut(char* out, size_t capacity, const char* text);

// --- Pane windows.
// Begins a pane's window where the dock layer places it; floating windows get
// the soft shadow. The caller ends the window whatever this returned.
bool BeginPaneWindow(const char* title, bool* open, ImGuiWindowFlags flags);
// ImGui::BeginDragDropTarget over the last item, unless that item is greyed
// (BeginDisabled): the library still delivers a drop there.
bool BeginDragDropTargetIfEnabled();
// The texture drawn as a 3 x 3 grid around the current window, reaching
// `corner` beyond it (the window shadow).
void DrawNinePatch(ImTextureID texture, uint8_t alpha, float corner);

// --- Buttons and text.
bool IconButton(const char* glyph, const char* id, bool bold);
bool CloseButton(const char* id, bool bold);
// An open arc turning at 8 rad/s, its gap following sin(1.8 t).
bool Spinner(const char* label, int thickness, ImU32 colour, float radius);
// The 30 points of the spinner's arc at time t.
void SpinnerPoints(float t, const ImVec2& centre, float radius, ImVec2 out[30]);
void HeaderLine(const char* text);
bool FramedButton(const char* label, const ImVec2& size = ImVec2(0, 0));
bool GradientButton(const char* label, const ImVec2& size, const ImVec4& text, const ImVec4& top,
                    const ImVec4& bottom);
// The colours GradientButton fills with when hovered or held.
void GradientButtonColours(const ImVec4& top, const ImVec4& bottom, bool held, ImVec4* outTop, ImVec4* outBottom);
void Underline(const ImVec4& colour);
bool TextLink(const char* text, bool sameLineBefore, bool sameLineAfter, const ImVec4& colour);
bool EditableSelectable(const char* id, bool* selected, ImGuiSelectableFlags flags, char* buffer, int bufferSize,
                        const ImVec2& size = ImVec2(0, 0));
bool EditableSelectableColored(const char* id, bool* selected, ImGuiSelectableFlags flags, char* buffer,
                               int bufferSize, const ImVec2& size, const ImVec4& normal, const ImVec4& hovered,
                               const ImVec4& selectedColour);

// --- Own variants of stock widgets.
// Direction: 0 left, 1 right, 2 up, 3 down.
void RenderModernArrow(ImDrawList* drawList, ImU32 colour, int direction, const ImVec2& pos, float scale);
bool SelectableColored(const char* label, bool selected, ImGuiSelectableFlags flags, const ImVec4& normal,
                       const ImVec4& hovered, const ImVec4& selectedColour, const ImVec2& size = ImVec2(0, 0),
                       bool alwaysDrawFrame = false);
// The style's own colour, under whatever a pane pushed over it this frame.
ImVec4 ThemeColour(ImGuiCol colour);
// A list floating over a pane draws its rows' frames in the style's own
// header colours, which its row texts are chosen against, whatever the pane
// pushed for its own rows.
void PushThemeHeaderColours();
void PopThemeHeaderColours();
bool BeginModernCombo(const char* label, const char* preview, int count, int selected, bool external,
                      ImGuiComboFlags flags);
bool BeginModernComboPopup(ImGuiID popupId, const ImRect& anchor, int count, int selected, ImGuiComboFlags flags);
void EndModernCombo();
// Inside a list's popup: Escape closes it, as a click outside does (the
// library leaves Escape to keyboard navigation, which the editor keeps off).
void CloseListOnEscape();
// Closes the open popup of that id (and those over it) from outside its
// Begin: a modal whose task ended between frames must not stay in ImGui's
// list, blocking the editor unseen.
void ClosePopupById(ImGuiID id);
bool ModernCombo(const char* label, const char* preview, int* current, const char* const items[], int count,
                 bool textInput, const ImVec4& normal, const ImVec4& hovered, const ImVec4& selectedColour);
bool ModernMultiCombo(const char* label, const char* preview, int* current, uint8_t* checked,
                      const char* const items[], int count, bool textInput, const ImVec4& normal,
                      const ImVec4& hovered, const ImVec4& selectedColour);
// Keyboard type-ahead over a list: the index of the best match of what was
// typed into the list of that key, or -1.
int TypeAheadSearch(const char* listKey, const char* const texts[], int count);
// The text with the longest common prefix with what was typed, ignoring case
// (the first wins a tie); -1 when none shares a first character.
int TypeAheadMatch(const char* typed, const char* const texts[], int count);
// ImGui 1.86 has no upside-down tree arrow flag: ours, in a bit it leaves free.
constexpr ImGuiTreeNodeFlags kTreeNodeUpsideDownArrow = 1 << 21;
bool TreeNodeBehaviorColored(ImGuiID id, const ImVec4& normal, const ImVec4& hovered, const ImVec4& selectedColour,
                             ImGuiTreeNodeFlags flags, const char* label, const char* labelEnd = nullptr);
bool TreeNodeExColored(const char* label, const ImVec4& normal, const ImVec4& hovered, const ImVec4& selectedColour,
                       ImGuiTreeNodeFlags flags = 0);
bool ToolBox(const char* id, int* current, const char* const labels[], int count, bool border, const ImVec2& size,
             float middleExtra, float endExtra, float inset, ImGuiButtonFlags flags = 0);

// --- Numbers typed into the library's number widgets.
// Those widgets apply what is typed as it is typed, so a value that is not
// finite (1e999, or a float past the largest) comes out of them. Called
// right after such a widget, every frame, with what it returned and the
// value it was given: a value that is not finite is refused and goes back to
// the one the item held when it was activated (or `before`); true when the
// value then differs from `before`.
bool KeepFinite(bool changed, float* value, float before);
bool KeepFinite(bool changed, double* value, double before);

// --- The toggle switch.
struct TogglePalette {
    ImVec4 knob, knobHover, frame, frameHover, frameBorder, frameShadow, knobBorder, knobShadow, a11yGlyph;
};
struct ToggleStateConfig {
    float frameBorderThickness = 0.0f, frameShadowThickness = 2.0f;
    float knobBorderThickness = 0.0f, knobShadowThickness = 2.0f;
    const char* label = nullptr;
    ImVec4 knobInset = ImVec4(1.5f, 1.5f, 1.5f, 1.5f);
    ImVec2 knobOffset = ImVec2(0, 0);
    TogglePalette palette{};
};
enum ToggleFlags : int {
    kToggleAnimated = 1 << 0,
    kToggleBorderedFrame = 1 << 3,
    kToggleBorderedKnob = 1 << 4,
    kToggleShadowedFrame = 1 << 5,
    kToggleShadowedKnob = 1 << 6,
    kToggleA11y = 1 << 7,
};
struct ToggleConfig {
    int flags = kToggleAnimated;
    int a11yStyle = 1;
    float animationDuration = 0.1f;
    float frameRounding = 1.0f, knobRounding = 1.0f; // fractions of the height
    float widthRatio = 1.618f;
    ImVec2 size = ImVec2(38.25f, 23.25f);
    ToggleStateConfig on, off;
};
// A click, or Space while focused, flips the value and returns true once.
bool Toggle(const char* label, bool* value, const ToggleConfig& config);

// A widget that moves on its own (a toggle's knob sliding) asks for the next
// frame; the host takes the request once a frame.
void RequestAnimationFrame();
bool TakeAnimationRequest();
// The knob's position 0 (off) .. 1 (on) of the toggle with that id, as last drawn.
float ToggleKnobPosition(ImGuiID id);

} // namespace PL
