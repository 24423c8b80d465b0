#pragma once
// Request bodies of the two image services.
#include <cstdint>
#include <string>
#include <string_view>

namespace PL {

// {"prompt":..., "n":..., "size":"<s>x<s>", "response_format":"b64_json"}.
std::string BuildImagesRequestBody(std::string_view prompt, int count, int side);

// The text-to-image form body before its seed; the model and both prompts
// are form-encoded. A null model takes the service's default one, a null
// negative prompt leaves the field out (an empty one sends it empty).
std::string BuildTextToImageBaseBody(int upscale, int width, int height, const char* model, const char* prompt,
                                     const char* negativePrompt);
inline constexpr const char* kDefaultTextToImageModel = "stablediffusion_2_1_768px";

// A seed of 0 asks for a drawn one (one RandomUnit draw scaled to 32 bits);
// any other seed is kept.
uint32_t PickTextToImageSeed(uint32_t seed);

} // namespace PL
