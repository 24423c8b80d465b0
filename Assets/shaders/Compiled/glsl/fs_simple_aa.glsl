#version 330 core
// Sharp texels with a smooth edge one screen pixel wide between them, so
// pixel art stays crisp when it is scaled or turned.
in vec2 v_texcoord0;
in vec4 v_color0;
uniform sampler2D s_texColor;
uniform vec4 u_textureSize;
out vec4 o_color;

void main() {
    vec2 texel = v_texcoord0 * u_textureSize.xy;
    vec2 seam = floor(texel + 0.5);
    vec2 perPixel = max(fwidth(texel), vec2(1e-6));
    texel = seam + clamp((texel - seam) / perPixel, -0.5, 0.5);
    o_color = texture(s_texColor, texel * u_textureSize.zw) * v_color0;
}
