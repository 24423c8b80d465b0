#version 330 core
in vec2 v_texcoord0;
in vec4 v_color0;
uniform sampler2D s_texColor;
out vec4 o_color;

void main() {
    o_color = texture(s_texColor, v_texcoord0) * v_color0;
}
