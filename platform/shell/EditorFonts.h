#pragma once
// The editor's interface fonts: the desktop's sans-serif face at the desktop's
// text sizes, loaded once at start-up over the UI renderer's built-in faces.

namespace PL {

// The desktop's text sizes in points; the editor draws two points larger.
constexpr float kSystemFontSize = 13.0f;
constexpr float kSmallSystemFontSize = 11.0f;
// Where the desktop's faces are looked for first.
constexpr const char* kSystemFontFolder = "/usr/share/fonts/truetype/dejavu/";
// Where the face for the texts' other characters (Japanese among them) is
// looked for first.
constexpr const char* kSystemFallbackFontFolder = "/usr/share/fonts/truetype/klee/";

// Loads kinds 0 (regular), 2 (small), 3 (small bold) and 4 (large) at
// `backingScale` from the system font folder, and names the texts' fallback
// face (Klee One), falling back to the copies in the UI renderer's font
// folder; rebuilds the atlas and makes kind 0 the default. A face found nowhere leaves its kind as it was (logged).
void LoadEditorFonts(float backingScale);
// The same, looking in `systemFolder` first.
void LoadEditorFontsFrom(const char* systemFolder, float backingScale);

} // namespace PL
