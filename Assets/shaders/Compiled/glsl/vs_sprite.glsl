#version 330 core
// Shared by the four sprite programs. Positions are world units of the item,
// scaled, turned clockwise by u_originRotation.z degrees (as children and hit
// tests turn), placed at the origin and mapped to clip space with y up.
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_color0;

uniform vec4 u_resolutionScale;
uniform vec4 u_originRotation;
uniform vec4 u_tintColor;
uniform vec4 u_uvOffsetScale;

out vec2 v_texcoord0;
out vec4 v_color0;

void main() {
    vec2 p = a_position * u_resolutionScale.zw;
    float r = radians(u_originRotation.z);
    float c = cos(r);
    float s = sin(r);
    p = vec2(p.x * c + p.y * s, p.y * c - p.x * s) + u_originRotation.xy;
    gl_Position = vec4(2.0 * p / u_resolutionScale.xy - 1.0, 0.0, 1.0);
    v_texcoord0 = a_texcoord0 * u_uvOffsetScale.zw + u_uvOffsetScale.xy;
    v_color0 = a_color0 * u_tintColor;
}
