#version 330 core
// Halves the picture with a five-tap filter. The first step keeps only the
// light above the threshold, rescaled so that white gives full light; later
// steps pass a threshold of 0.
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_pixelSize;
uniform vec4 u_threshold;
out vec4 o_color;

void main() {
    vec2 d = u_pixelSize.xy * 0.5;
    vec2 uv = v_texcoord0;
    vec3 c = texture(s_tex, uv).rgb * 4.0;
    c += texture(s_tex, uv - d).rgb;
    c += texture(s_tex, uv + d).rgb;
    c += texture(s_tex, uv + vec2(d.x, -d.y)).rgb;
    c += texture(s_tex, uv - vec2(d.x, -d.y)).rgb;
    c *= 0.125;
    float brightness = max(c.r, max(c.g, c.b));
    float above = max(brightness - u_threshold.x, 0.0) / max(1.0 - u_threshold.x, 1e-4);
    float keep = above / max(brightness, 1e-5);
    o_color = vec4(c * keep, 1.0);
}
