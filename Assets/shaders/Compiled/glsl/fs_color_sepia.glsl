#version 330 core
in vec2 v_texcoord0;
uniform sampler2D s_tex;
out vec4 o_color;

void main() {
    vec4 src = texture(s_tex, v_texcoord0);
    vec3 rgb = vec3(dot(src.rgb, vec3(0.393, 0.769, 0.189)), dot(src.rgb, vec3(0.349, 0.686, 0.168)),
                    dot(src.rgb, vec3(0.272, 0.534, 0.131)));
    o_color = vec4(min(rgb, 1.0), src.a);
}
