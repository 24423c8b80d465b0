#version 330 core
// Scene plus the gathered light times the intensity. s_albedo is a copy of
// the scene, never the target being written.
in vec2 v_texcoord0;
uniform sampler2D s_albedo;
uniform sampler2D s_light;
uniform vec4 u_pixelSize;
uniform vec4 u_intensity;
out vec4 o_color;

void main() {
    vec2 d = u_pixelSize.xy * 0.5;
    vec2 uv = v_texcoord0;
    vec3 light = texture(s_light, uv).rgb * 4.0;
    light += texture(s_light, uv + vec2(-d.x, d.y)).rgb;
    light += texture(s_light, uv + vec2(d.x, d.y)).rgb;
    light += texture(s_light, uv + vec2(d.x, -d.y)).rgb;
    light += texture(s_light, uv + vec2(-d.x, -d.y)).rgb;
    light *= 0.125;
    vec3 scene = texture(s_albedo, uv).rgb;
    o_color = vec4(scene + light * u_intensity.x, 1.0);
}
