#version 330 core
// Red from uv + offset.xy, blue from uv + offset.zw, green in place.
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_offset;
out vec4 o_color;

void main() {
    vec2 uv = v_texcoord0;
    vec4 g = texture(s_tex, uv);
    float r = texture(s_tex, uv + u_offset.xy).r;
    float b = texture(s_tex, uv + u_offset.zw).b;
    o_color = vec4(r, g.g, b, g.a);
}
