#version 330 core
// Towards luminance by saturation (0 gives grey). With the threshold applied
// (u_threshold.y), each pixel becomes black or white by its luminance.
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_saturation;
uniform vec4 u_threshold;
out vec4 o_color;

void main() {
    vec4 src = texture(s_tex, v_texcoord0);
    float luminance = dot(src.rgb, vec3(0.299, 0.587, 0.114));
    vec3 rgb = mix(vec3(luminance), src.rgb, u_saturation.x);
    if (u_threshold.y > 0.5) rgb = vec3(step(u_threshold.x, luminance));
    o_color = vec4(rgb, src.a);
}
