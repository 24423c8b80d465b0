#version 330 core
// Tent upsample of the next smaller level, added onto this one (ONE / ONE).
// With no intensity the light is never used, so none is gathered.
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_pixelSize;
uniform vec4 u_intensity;
out vec4 o_color;

void main() {
    vec2 d = u_pixelSize.xy * 0.5;
    vec2 uv = v_texcoord0;
    vec3 c = texture(s_tex, uv + vec2(-d.x * 2.0, 0.0)).rgb;
    c += texture(s_tex, uv + vec2(-d.x, d.y)).rgb * 2.0;
    c += texture(s_tex, uv + vec2(0.0, d.y * 2.0)).rgb;
    c += texture(s_tex, uv + vec2(d.x, d.y)).rgb * 2.0;
    c += texture(s_tex, uv + vec2(d.x * 2.0, 0.0)).rgb;
    c += texture(s_tex, uv + vec2(d.x, -d.y)).rgb * 2.0;
    c += texture(s_tex, uv + vec2(0.0, -d.y * 2.0)).rgb;
    c += texture(s_tex, uv + vec2(-d.x, -d.y)).rgb * 2.0;
    c *= 1.0 / 12.0;
    o_color = vec4(c * float(u_intensity.x > 0.0), 1.0);
}
