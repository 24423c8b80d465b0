#pragma once
// Runs of sprite draws that differ only in their vertex-stage vec4 uniforms
// go to the driver as one draw: the batch form of a program's vertex shader
// reads those uniforms from arrays, indexed by a per-vertex draw number. A
// software rasteriser redoes its vertex constants for every changed uniform,
// which costs more than drawing a small sprite.
#include <cstdint>
#include <string>
#include <vector>

namespace gpu::detail {

// Attribute that carries the draw number within a batch.
constexpr const char* kBatchAttribName = "a_plBatch";

struct BatchedShader {
    std::string vertexSource;
    // Uniforms that became arrays of `arraySize` entries named "pl_batch_" + name.
    std::vector<std::string> batched;
};

// The batch form of a vertex shader: every `uniform vec4 name;` declared on a
// line of its own, not named in `keep` and not declared by the fragment
// shader becomes an array. False when no uniform qualifies or the shader has
// no main function to start the copies in.
bool RewriteForBatches(const std::string& vertexSource, const std::string& fragmentSource,
                       const std::vector<std::string>& keep, uint32_t arraySize, BatchedShader& out);

} // namespace gpu::detail
