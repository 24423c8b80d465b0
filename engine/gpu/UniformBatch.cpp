/*
 * Turns a vertex shader's text into its batch form in one pass over its lines, then a search for
 * main. Qualifying uniforms become arrays, and plain globals under the old names take their place,
 * so the rest of the shader compiles unchanged.
 */
#include "engine/gpu/UniformBatch.h"

#include <algorithm>
#include <regex>
#include <sstream>

namespace gpu::detail {

namespace {

bool DeclaresUniform(const std::string& source, const std::string& name) {
    // Excluding semicolons keeps the match inside one declaration, so b is found in "uniform vec4
    // a, b;". The word boundaries keep u_color from matching u_color2.
    const std::regex declared("\\buniform\\s+[^;]*\\b" + name + "\\b");
    return std::regex_search(source, declared);
}

} // namespace

bool RewriteForBatches(const std::string& vertexSource, const std::string& fragmentSource,
                       const std::vector<std::string>& keep, uint32_t arraySize, BatchedShader& out) {
    out = BatchedShader();
    if (arraySize < 2) return false;
    static const std::regex vec4Line(R"(^\s*uniform\s+(?:(?:highp|mediump|lowp)\s+)?vec4\s+([A-Za-z_]\w*)\s*;\s*(//.*)?$)");
    static const std::regex mainStart(R"(void\s+main\s*\(\s*(?:void)?\s*\)\s*\{)");

    std::istringstream in(vertexSource);
    std::string line, body;
    bool versionSeen = false, attribAdded = false;
    const std::string attrib = std::string("in float ") + kBatchAttribName + ";\n";
    while (std::getline(in, line)) {
        std::smatch m;
        if (std::regex_match(line, m, vec4Line)) {
            const std::string name = m[1];
            if (std::find(keep.begin(), keep.end(), name) == keep.end() && !DeclaresUniform(fragmentSource, name)) {
                // With an array size of 16, "uniform vec4 u_rect;" becomes "uniform vec4
                // pl_batch_u_rect[16];" and "vec4 u_rect;". A uniform cannot be assigned to, hence
                // the separate global.
                body += "uniform vec4 pl_batch_" + name + "[" + std::to_string(arraySize) + "];\nvec4 " + name + ";\n";
                out.batched.push_back(name);
                continue;
            }
        }
        body += line + "\n";
        // The attribute goes right after the version line, which must come first.
        if (!versionSeen && line.find("#version") != std::string::npos) {
            versionSeen = true;
            body += attrib;
            attribAdded = true;
        }
    }
    if (out.batched.empty()) return false;
    if (!attribAdded) body = attrib + body;

    std::smatch m;
    if (!std::regex_search(body, m, mainStart)) {
        out = BatchedShader();
        return false;
    }
    std::string copies = "\n    int pl_batch = int(" + std::string(kBatchAttribName) + ");\n";
    for (const std::string& name : out.batched) copies += "    " + name + " = pl_batch_" + name + "[pl_batch];\n";
    // The copies go straight after main's opening brace, so the globals are filled before any
    // statement of main reads them.
    const size_t at = size_t(m.position(0) + m.length(0));
    out.vertexSource = body.substr(0, at) + copies + body.substr(at);
    return true;
}

} // namespace gpu::detail
