#version 330 core
// Blocks of granularity pixels, each showing one texel; 1 or less changes
// nothing.
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_granularity;
uniform vec4 u_resolution;
out vec4 o_color;

void main() {
    float g = max(u_granularity.x, 1.0);
    vec2 size = max(u_resolution.xy, vec2(1.0));
    vec2 pixel = floor(v_texcoord0 * size);
    vec2 block = floor(pixel / g) * g + floor(g * 0.5);
    vec2 uv = (min(block, size - 1.0) + 0.5) / size;
    o_color = texture(s_tex, uv);
}
