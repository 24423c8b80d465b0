#version 330 core
// Rows shift sideways by sin(v * frequency + time * speed) * strength.
// u_wave = (strength, frequency, speed, time).
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_wave;
uniform vec4 u_resolution;
out vec4 o_color;

void main() {
    vec2 uv = v_texcoord0;
    // The row's centre, so every pixel of a row moves alike.
    float v = (floor(uv.y * max(u_resolution.y, 1.0)) + 0.5) / max(u_resolution.y, 1.0);
    uv.x += sin(v * u_wave.y + u_wave.w * u_wave.z) * u_wave.x;
    o_color = texture(s_tex, uv);
}
