#version 330 core
// u_parameters = (vignette, vignette flicker, scan lines, screen distortion);
// each is off at 0.
in vec2 v_texcoord0;
uniform sampler2D s_tex;
uniform vec4 u_pixelSize;
uniform vec4 u_time;
uniform vec4 u_parameters;
out vec4 o_color;

void main() {
    vec2 uv = v_texcoord0;
    if (u_parameters.w > 0.0) {
        vec2 centred = uv - 0.5;
        float aspect = u_pixelSize.z * u_pixelSize.y;
        float r2 = dot(centred * vec2(aspect, 1.0), centred * vec2(aspect, 1.0));
        uv = 0.5 + centred * (1.0 + 0.12 * r2);
    }
    vec3 c = texture(s_tex, uv).rgb;
    if (u_parameters.w > 0.0 && (uv.x < 0.0 || uv.x > 1.0 || uv.y < 0.0 || uv.y > 1.0)) c = vec3(0.0);
    if (u_parameters.z > 0.0) c *= 0.8 + 0.2 * sin(gl_FragCoord.y * 3.14159265);
    if (u_parameters.x > 0.0) {
        float v = 16.0 * uv.x * uv.y * (1.0 - uv.x) * (1.0 - uv.y);
        float flicker = 1.0 - u_parameters.y * 0.05 * (0.5 + 0.5 * sin(u_time.y * 40.0 + u_time.x));
        c *= pow(clamp(v, 0.0, 1.0), 0.3) * flicker;
    }
    o_color = vec4(c, 1.0);
}
