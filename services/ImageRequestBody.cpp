/*
 * Builds the request texts for two image services, a JSON object for one and a form body for the
 * other, and settles the seed for the form request. The form body comes back without a seed field,
 * so the number PickTextToImageSeed gives is left for the caller to add.
 */
#include "services/ImageRequestBody.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "engine/core/Random.h"
#include "services/NetworkManager.h"

namespace PL {

std::string BuildImagesRequestBody(std::string_view prompt, int count, int side) {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    writer.StartObject();
    writer.Key("prompt");
    writer.String(prompt.data(), static_cast<rapidjson::SizeType>(prompt.size()));
    writer.Key("n");
    writer.Int(count);
    writer.Key("size");
    const std::string size = std::to_string(side) + "x" + std::to_string(side);
    writer.String(size.c_str(), static_cast<rapidjson::SizeType>(size.size()));
    writer.Key("response_format");
    writer.String("b64_json");
    writer.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}

std::string BuildTextToImageBaseBody(int upscale, int width, int height, const char* model, const char* prompt,
                                     const char* negativePrompt) {
    // Only the texts need encoding: numbers turned to decimal hold no character the form reserves.
    std::string body = "steps=30&sampler=euler_a&guidance=8&upscale=" + std::to_string(upscale) +
                       "&width=" + std::to_string(width) + "&height=" + std::to_string(height) + "&model=" +
                       FormEncodeText(model ? model : kDefaultTextToImageModel) +
                       "&prompt=" + FormEncodeText(prompt ? prompt : "");
    if (negativePrompt)
        body += "&negative_prompt=" + FormEncodeText(negativePrompt);
    return body;
}

uint32_t PickTextToImageSeed(uint32_t seed) {
    if (seed != 0)
        return seed;
    // Single precision on purpose: the largest draws round to 2^32, which wraps to 0.
    const float scaled = RandomUnit() * 0x1p32f;
    // The step through 64 bits keeps the top case defined: a float of 2^32 does not fit uint32_t,
    // while uint64_t holds it and then narrows to 0. A draw of 0.5 gives 2147483648.
    return static_cast<uint32_t>(static_cast<uint64_t>(scaled));
}

} // namespace PL
