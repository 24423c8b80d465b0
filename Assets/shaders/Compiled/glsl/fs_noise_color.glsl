#version 330 core
// Hash noise per pixel; u_time.x picks the pattern.
uniform vec4 u_alpha;
uniform vec4 u_time;
out vec4 o_color;

float Hash(vec3 p) {
    p = fract(p * vec3(0.1031, 0.1030, 0.0973) + vec3(0.0, 0.0, fract(p.z * 0.618034)));
    p += dot(p, p.yzx + 33.33);
    return fract((p.x + p.y) * p.z);
}

void main() {
    vec3 n = vec3(Hash(vec3(gl_FragCoord.xy, u_time.x)), Hash(vec3(gl_FragCoord.xy, u_time.x + 17.0)),
                  Hash(vec3(gl_FragCoord.xy, u_time.x + 43.0)));
    o_color = vec4(n, u_alpha.x);
}
