#pragma once
// stb_image says what was wrong with a file in a few words of its own
// ("outofdata", "bad huffman code"); an author needs to read why.

namespace PL {

// The decoder's reason in plain words, lower case, no full stop: what an
// alert can show after "It cannot be decoded: ". A reason this program does
// not know reads as damaged or unknown, never as the decoder's code.
const char* DecoderReasonInWords(const char* reason);

} // namespace PL
