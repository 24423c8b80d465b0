#version 330 core
// Smooth sampling of magnified pixel art: sharp texel centres, blended edges.
uniform sampler2D s_texColor;
uniform vec4 u_tintColor;
uniform vec4 u_textureSize; // width, height, 1 / width, 1 / height
in vec2 v_texcoord0;
in vec4 v_color0;
out vec4 o_color;
void main() {
    vec2 texel = v_texcoord0 * u_textureSize.xy;
    vec2 width = max(fwidth(texel), vec2(1e-5));
    vec2 base = floor(texel - 0.5) + 0.5;
    vec2 f = clamp((fract(texel - 0.5) - 0.5) / width + 0.5, 0.0, 1.0);
    vec2 uv = (base + f) * u_textureSize.zw;
    o_color = texture(s_texColor, uv) * v_color0 * u_tintColor;
}
