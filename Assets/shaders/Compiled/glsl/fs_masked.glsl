#version 330 core
// Mask wipe: a texel is covered once the tint alpha passes its red value,
// with a soft edge of 0.1; nothing at alpha 0, everything at 1. The output is
// premultiplied for the ONE / INV_SRC_ALPHA state.
in vec2 v_texcoord0;
in vec4 v_color0;
uniform sampler2D s_texColor;
out vec4 o_color;

void main() {
    float edge = texture(s_texColor, v_texcoord0).r;
    float coverage = smoothstep(edge, edge + 0.1, v_color0.a * 1.1);
    o_color = vec4(v_color0.rgb * coverage, coverage);
}
