/*
 * Turns the short code stb_image leaves for a failed decode into a phrase an author can act on.
 * The lookup compares the code with a constant table row by row and returns the phrase of the row
 * that matches; many codes share one phrase. Null, empty and unlisted codes meet in one general
 * phrase, so the result is never null. Table and phrases are constants, so nothing is kept from
 * one call to the next.
 */
#include "engine/media/DecoderReasons.h"

#include <cstring>

namespace PL {

namespace {

// The phrases are named once and shared by rows, so rewording one changes the message for each
// code that uses it.
constexpr const char* kEndsEarly = "the file ends before its picture does";
constexpr const char* kDataDamaged = "its picture data is damaged";
constexpr const char* kLayoutDamaged = "the part of the file that describes its picture is damaged";
// The file may be intact here, so the words do not call it damaged: "only 8-bit" and "unsupported
// format" both end in this phrase.
constexpr const char* kNotRead = "it is stored in a form this program does not read";
constexpr const char* kNoPicture = "the file holds no picture";
// Kept apart from running out of memory, which has its own words in the table: here the size
// itself is refused.
constexpr const char* kTooLarge = "its picture is larger than this program decodes";
// No decoder took the file's header: it may be cut short or damaged there.
constexpr const char* kUnknown = "it is damaged, or not a picture this program reads";

// Both members point at string literals, so a row owns nothing and a returned phrase stays valid
// for the whole run.
struct Reason {
    // Must equal the decoder's text to the letter, case and spaces included; a row that differs by
    // one character is not matched.
    const char* code;
    const char* words;
};

// Every reason Debian's stb_image 2.27 gives (and the build's own JPEG DC
// check), by what the author can do about it.
constexpr Reason kReasons[] = {
    {"outofdata", kEndsEarly},
    {"read past buffer", kEndsEarly},
    {"not enough pixels", kEndsEarly},
    {"no IDAT", kNoPicture},
    {"0-pixel image", kNoPicture},
    {"0 width", kNoPicture},
    {"outofmem", "there is not enough memory to decode it"},
    {"too large", kTooLarge},
    {"unknown image type", kUnknown},
    {"can't fopen", "the file cannot be opened"},
    // The compressed picture itself.
    {"zlib corrupt", kDataDamaged},
    {"bad zlib header", kDataDamaged},
    {"no preset dict", kDataDamaged},
    {"bad huffman code", kDataDamaged},
    {"bad codelengths", kDataDamaged},
    {"bad code lengths", kDataDamaged},
    {"bad dist", kDataDamaged},
    {"bad sizes", kDataDamaged},
    {"output buffer limit", kDataDamaged},
    {"invalid filter", kDataDamaged},
    {"DC value out of range", "a value in its picture data is out of range"},
    {"bad AC huff", kDataDamaged},
    {"bad DC huff", kDataDamaged},
    {"can't merge dc and ac", kDataDamaged},
    {"illegal code in raster", kDataDamaged},
    {"unknown code", kDataDamaged},
    {"too many codes", kDataDamaged},
    {"no clear code", kDataDamaged},
    {"invalid decoded scanline length", kDataDamaged},
    {"corrupt", kDataDamaged},
    // The headers, chunks and markers around it.
    {"bad png sig", kLayoutDamaged},
    {"bad IHDR len", kLayoutDamaged},
    {"first not IHDR", kLayoutDamaged},
    {"multiple IHDR", kLayoutDamaged},
    {"invalid width", kLayoutDamaged},
    {"invalid PLTE", kLayoutDamaged},
    {"no PLTE", kLayoutDamaged},
    {"bad tRNS len", kLayoutDamaged},
    {"tRNS after IDAT", kLayoutDamaged},
    {"tRNS before PLTE", kLayoutDamaged},
    {"tRNS with alpha", kLayoutDamaged},
    {"no SOI", kLayoutDamaged},
    {"no SOF", kLayoutDamaged},
    {"expected marker", kLayoutDamaged},
    {"unknown marker", kLayoutDamaged},
    {"bad APP len", kLayoutDamaged},
    {"bad COM len", kLayoutDamaged},
    {"bad DHT header", kLayoutDamaged},
    {"bad DQT table", kLayoutDamaged},
    {"bad DQT type", kLayoutDamaged},
    {"bad DRI len", kLayoutDamaged},
    {"bad DNL len", kLayoutDamaged},
    {"bad DNL height", kLayoutDamaged},
    {"bad SOF len", kLayoutDamaged},
    {"bad SOS", kLayoutDamaged},
    {"bad SOS len", kLayoutDamaged},
    {"bad SOS component count", kLayoutDamaged},
    {"bad component count", kLayoutDamaged},
    {"bad H", kLayoutDamaged},
    {"bad V", kLayoutDamaged},
    {"bad TQ", kLayoutDamaged},
    {"not GIF", kLayoutDamaged},
    {"bad Image Descriptor", kLayoutDamaged},
    {"missing color table", kLayoutDamaged},
    {"not BMP", kLayoutDamaged},
    {"bad BMP", kLayoutDamaged},
    {"bad offset", kLayoutDamaged},
    {"bad palette", kLayoutDamaged},
    {"bad masks", kLayoutDamaged},
    {"not PSD", kLayoutDamaged},
    {"not HDR", kLayoutDamaged},
    {"bad file", kLayoutDamaged},
    {"invalid", kLayoutDamaged},
    // Forms the decoder has no reader for.
    {"1/2/4/8/16-bit only", kNotRead},
    {"only 8-bit", kNotRead},
    {"no header height", kNotRead},
    {"max value > 65535", kNotRead},
    {"bad ctype", kNotRead},
    {"bad comp method", kNotRead},
    {"bad filter method", kNotRead},
    {"bad interlace method", kNotRead},
    {"bad compression", kNotRead},
    // ImageMagick's default for a palette of 100 to 256 colours.
    {"BMP RLE", "it is stored compressed in a form this program does not read: save it uncompressed"},
    {"BMP JPEG/PNG", kNotRead},
    {"unknown BMP", kNotRead},
    {"bad bpp", kNotRead},
    {"bad bits_per_channel", kNotRead},
    {"bad format", kNotRead},
    {"bad req_comp", kNotRead},
    {"wrong version", kNotRead},
    {"wrong channel count", kNotRead},
    {"wrong color format", kNotRead},
    {"unsupported", kNotRead},
    {"unsupported bit depth", kNotRead},
    {"unsupported data layout", kNotRead},
    {"unsupported format", kNotRead},
};

} // namespace

// Matches whole strings: "bad SOS len" passes over the row for "bad SOS" and stops at its own, so
// a short code may precede longer ones that begin with it.
const char* DecoderReasonInWords(const char* reason) {
    // The null test must come first, since the second test reads the first character.
    if (!reason || !*reason) return kUnknown;
    for (const Reason& r : kReasons)
        if (std::strcmp(r.code, reason) == 0) return r.words;
    // A code the table lacks ends here until a row is added for it.
    return kUnknown;
}

} // namespace PL
