#version 330 core
// Hejl and Burgess-Dawson's filmic curve; black stays black.
in vec2 v_texcoord0;
uniform sampler2D s_tex;
out vec4 o_color;

void main() {
    vec4 src = texture(s_tex, v_texcoord0);
    vec3 x = max(vec3(0.0), src.rgb - 0.004);
    vec3 rgb = (x * (6.2 * x + 0.5)) / (x * (6.2 * x + 1.7) + 0.06);
    o_color = vec4(rgb, src.a);
}
