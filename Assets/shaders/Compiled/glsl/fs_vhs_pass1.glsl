#version 330 core
// Tape tracking error (rows shifted sideways in bands) and noise lines.
// u_parameters = (noise boost, tracking error, 0, 0); both off at 0.
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_pixelSize;
uniform vec4 u_time;
uniform vec4 u_parameters;
out vec4 o_color;

float Hash(vec2 p) {
    vec3 q = fract(vec3(p.xyx) * 0.1031);
    q += dot(q, q.yzx + 33.33);
    return fract((q.x + q.y) * q.z);
}

void main() {
    vec2 uv = v_texcoord0;
    float row = floor(uv.y * u_pixelSize.w);
    float band = Hash(vec2(floor(row / 8.0), u_time.x));
    float wobble = sin(uv.y * 30.0 + u_time.y * 4.0) * 0.5 + (band - 0.5);
    uv.x += u_parameters.y * wobble * 4.0 * u_pixelSize.x;
    vec4 c = texture(s_tex, uv);
    float line = step(0.97, Hash(vec2(row, u_time.x + 7.0)));
    c.rgb += vec3(line * u_parameters.x * 0.3 * Hash(vec2(gl_FragCoord.x, row + u_time.x)));
    o_color = vec4(clamp(c.rgb, 0.0, 1.0), 1.0);
}
