#version 330 core
// One-channel atlases sample as (0, 0, 0, a); the colour comes from the tint.
uniform sampler2D s_texColor;
uniform vec4 u_tintColor;
in vec2 v_texcoord0;
in vec4 v_color0;
out vec4 o_color;
void main() { o_color = vec4(v_color0.rgb * u_tintColor.rgb, texture(s_texColor, v_texcoord0).a * v_color0.a * u_tintColor.a); }
