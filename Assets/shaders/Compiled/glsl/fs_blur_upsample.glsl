#version 330 core
// Dual-filter blur, upsample step; the tap spread grows with the amount.
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_pixelSize;
uniform vec4 u_amount;
out vec4 o_color;

void main() {
    vec2 d = u_pixelSize.xy * 0.5 * u_amount.x;
    vec2 uv = v_texcoord0;
    vec4 c = texture(s_tex, uv + vec2(-d.x * 2.0, 0.0));
    c += texture(s_tex, uv + vec2(-d.x, d.y)) * 2.0;
    c += texture(s_tex, uv + vec2(0.0, d.y * 2.0));
    c += texture(s_tex, uv + vec2(d.x, d.y)) * 2.0;
    c += texture(s_tex, uv + vec2(d.x * 2.0, 0.0));
    c += texture(s_tex, uv + vec2(d.x, -d.y)) * 2.0;
    c += texture(s_tex, uv + vec2(0.0, -d.y * 2.0));
    c += texture(s_tex, uv + vec2(-d.x, -d.y)) * 2.0;
    o_color = c * (1.0 / 12.0);
}
