#pragma once
// The inline tags of a text box's text: colour, delay, size, wait, var,
// italic, bold, page and clear, turned into a stream of code points, control
// codes and negative style codes.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/variables/ValueField.h"
#include "engine/core/Color.h"
#include "engine/core/Handle.h"

namespace PL {

class AssetDatabase;
class GameObject;
class SoundAsset;

// Control codes the stream carries besides visible code points.
constexpr int32_t kTextLineBreak = 0x0A;
constexpr int32_t kTextPageBreak = 0x0C;
constexpr int32_t kTextClearCode = 0x17;

// The style in force after a tag: a complete snapshot, so the stream never
// has to be read backwards.
struct TextStyle {
    Color color{1.0f, 1.0f, 1.0f, 1.0f};
    float delay = 0.0f; // seconds the typewriter waits after a character
    float size = 1.0f;  // factor on the box's pixel size
    uint8_t italic = 0;
    uint8_t bold = 0;
    Handle<SoundAsset> voiceOver;
    float wait = 0.0f; // extra pause when the typewriter passes the code
};

using TagToken = std::vector<int32_t>;

// Blanks the typewriter passes over and the tag reader drops.
bool IsTextWhitespace(int32_t code);

// Rewrites codes (decoded text) into the code stream: recognised tags
// become style codes -(index + 1) into styles (refilled), control codes and
// variable values; every var tag appends its field to variableFields.
// Anything else stays as written.
void ParseTextTags(std::vector<int32_t>& codes, std::vector<TextStyle>& styles,
                   std::vector<ValueField>& variableFields, const Handle<GameObject>& context,
                   const TextStyle& defaultStyle, int32_t pool);

// Tokens of the tag that starts with '<' at position; returns the index of
// its '>' or -1 when there is none (or more than tokenLimit tokens).
int32_t ReadTagTokens(const std::vector<int32_t>& codes, int32_t position, std::vector<TagToken>& tokens,
                      int32_t tokenLimit);
// Same, over a bare range of codes.
int32_t ReadTagTokens(const int32_t* codes, int32_t count, int32_t position, std::vector<TagToken>& tokens,
                      int32_t tokenLimit);

// Compares from start on the low 8 bits, letters folded, until either ends;
// an empty token matches nothing.
bool TagTokenMatches(const TagToken& token, const char* keyword, size_t start);

// Value readers: each reads from index to the token's end.
Color ParseTagColor(const TagToken& token, size_t index);
// Read as strtof in the C locale; 0 when 32 or more codes follow the index.
float ParseTagNumber(const TagToken& token, size_t index);
ValueField MakeTagVariableField(const TagToken& token, size_t index, const Handle<GameObject>& context,
                                int32_t pool);
// "%g", or "%W.Df" from a pattern such as 00.0.
std::string MakeTagNumberFormat(const TagToken& token, size_t index);
std::string MakeTagText(const TagToken& token, size_t index);
// The value as printf would write it with the format in the C locale, at
// most 16383 bytes.
std::string FormatTagNumber(const std::string& format, double value);

Handle<SoundAsset> FindSoundAsset(const AssetDatabase& database, const char* name);

} // namespace PL
