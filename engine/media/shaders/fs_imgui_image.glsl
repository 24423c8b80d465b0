#version 330 core
// Shows one mip level of the image: u_imageLodEnabled = (level, 1, 0, 0).
in vec2 v_texcoord0;
in vec4 v_color0;
uniform sampler2D s_tex;
uniform vec4 u_imageLodEnabled;
out vec4 o_color;

void main() {
    o_color = textureLod(s_tex, v_texcoord0, u_imageLodEnabled.x) * v_color0;
}
