#version 330 core
// Hue turn, saturation and value scaling, then brightness and contrast.
// (0, 0, 0) with brightness 0 and contrast 1 leaves the picture as it is.
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_hsv;
uniform vec4 u_brightnessContrast;
out vec4 o_color;

vec3 RgbToHsv(vec3 c) {
    vec4 k = vec4(0.0, -1.0 / 3.0, 2.0 / 3.0, -1.0);
    vec4 p = mix(vec4(c.bg, k.wz), vec4(c.gb, k.xy), step(c.b, c.g));
    vec4 q = mix(vec4(p.xyw, c.r), vec4(c.r, p.yzx), step(p.x, c.r));
    float d = q.x - min(q.w, q.y);
    float e = 1.0e-10;
    return vec3(abs(q.z + (q.w - q.y) / (6.0 * d + e)), d / (q.x + e), q.x);
}

vec3 HsvToRgb(vec3 c) {
    vec3 p = abs(fract(c.xxx + vec3(1.0, 2.0 / 3.0, 1.0 / 3.0)) * 6.0 - 3.0);
    return c.z * mix(vec3(1.0), clamp(p - 1.0, 0.0, 1.0), c.y);
}

void main() {
    vec4 src = texture(s_tex, v_texcoord0);
    vec3 hsv = RgbToHsv(src.rgb);
    hsv.x = fract(hsv.x + u_hsv.x);
    hsv.y = clamp(hsv.y * (1.0 + u_hsv.y), 0.0, 1.0);
    hsv.z = clamp(hsv.z * (1.0 + u_hsv.z), 0.0, 1.0);
    vec3 rgb = HsvToRgb(hsv);
    rgb = (rgb - 0.5) * u_brightnessContrast.y + 0.5 + u_brightnessContrast.x;
    o_color = vec4(clamp(rgb, 0.0, 1.0), src.a);
}
