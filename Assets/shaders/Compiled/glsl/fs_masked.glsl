#version 330 core
// Premultiplied output for the (ONE, INV_SRC_ALPHA) masked state.
uniform sampler2D s_texColor;
uniform vec4 u_tintColor;
in vec2 v_texcoord0;
in vec4 v_color0;
out vec4 o_color;
void main() {
    vec4 c = texture(s_texColor, v_texcoord0) * v_color0 * u_tintColor;
    o_color = vec4(c.rgb * c.a, c.a);
}
