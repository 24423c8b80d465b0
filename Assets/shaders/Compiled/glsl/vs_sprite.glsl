#version 330 core
// Sprite vertices in world units around the item's origin.
uniform vec4 u_resolutionScale; // visible world width and height, scale x and y
uniform vec4 u_originRotation;  // origin x and y, rotation in degrees, 1
uniform vec4 u_uvOffsetScale;   // u and v offset, u and v scale
in vec2 a_position;
in vec2 a_texcoord0;
in vec4 a_color0;
out vec2 v_texcoord0;
out vec4 v_color0;
void main() {
    float angle = radians(u_originRotation.z);
    vec2 scaled = a_position * u_resolutionScale.zw;
    vec2 rotated = vec2(scaled.x * cos(angle) - scaled.y * sin(angle), scaled.x * sin(angle) + scaled.y * cos(angle));
    vec2 world = rotated + u_originRotation.xy;
    gl_Position = vec4(world * 2.0 / u_resolutionScale.xy, 0.0, 1.0);
    v_texcoord0 = a_texcoord0 * u_uvOffsetScale.zw + u_uvOffsetScale.xy;
    v_color0 = a_color0;
}
