#pragma once
// The built-in GLSL 3.30 core shaders of the two gradient passes and the orientation cube. The
// built-in ray caster, used when a shader file is missing or lacks a section, is the project's
// own Resources/Render.glsl, compiled in (BuiltInRayCaster.h, made by the build).
namespace qv::gpu {

// Both gradient passes: the square z = 0 of the cube covers one layer of the target.
inline constexpr const char* KBLURSOBELVERT = R"(#version 330 core
layout(location = 0) in vec3 vPos;
out vec2 texturePosition;
void main() {
    texturePosition = vPos.xy;
    gl_Position = vec4((vPos.xy - vec2(0.5)) * 2.0, 0.0, 1.0);
}
)";

// The mean opacity of the eight diagonal neighbours 0.7 texel away, in every channel (the
// target keeps one).
inline constexpr const char* KBLURFRAG = R"(#version 330 core
in vec2 texturePosition;
out vec4 FragColor;
uniform float coordZ, dX, dY, dZ;
uniform sampler3D intensityVol;
void main() {
    vec3 p = vec3(texturePosition, coordZ);
    vec4 sum = texture(intensityVol, p + vec3(dX, dY, dZ)) + texture(intensityVol, p + vec3(dX, dY, -dZ))
             + texture(intensityVol, p + vec3(dX, -dY, dZ)) + texture(intensityVol, p + vec3(dX, -dY, -dZ))
             + texture(intensityVol, p + vec3(-dX, dY, dZ)) + texture(intensityVol, p + vec3(-dX, dY, -dZ))
             + texture(intensityVol, p + vec3(-dX, -dY, dZ)) + texture(intensityVol, p + vec3(-dX, -dY, -dZ));
    FragColor = vec4(sum.a * 0.125);
}
)";

// The negated opacity gradient from the eight corners 1.2 texels away of the blurred opacity
// (its one channel): a unit direction as 0..1 and the strength in alpha. Where it is 0 the
// direction is stored as (0.5, 0.5, 0.5).
inline constexpr const char* KSOBELFRAG = R"(#version 330 core
in vec2 texturePosition;
out vec4 FragColor;
uniform float coordZ, dX, dY, dZ;
uniform sampler3D intensityVol;
void main() {
    vec3 p = vec3(texturePosition, coordZ);
    float ppp = texture(intensityVol, p + vec3(dX, dY, dZ)).r;
    float ppn = texture(intensityVol, p + vec3(dX, dY, -dZ)).r;
    float pnp = texture(intensityVol, p + vec3(dX, -dY, dZ)).r;
    float pnn = texture(intensityVol, p + vec3(dX, -dY, -dZ)).r;
    float npp = texture(intensityVol, p + vec3(-dX, dY, dZ)).r;
    float npn = texture(intensityVol, p + vec3(-dX, dY, -dZ)).r;
    float nnp = texture(intensityVol, p + vec3(-dX, -dY, dZ)).r;
    float nnn = texture(intensityVol, p + vec3(-dX, -dY, -dZ)).r;
    vec3 g = vec3((npp + npn + nnp + nnn) - (ppp + ppn + pnp + pnn),
                  (pnp + pnn + nnp + nnn) - (ppp + ppn + npp + npn),
                  (ppn + pnn + npn + nnn) - (ppp + pnp + npp + nnp));
    float strength = (abs(g.r) + abs(g.g) + abs(g.b)) * 0.29;
    if (g == vec3(0.0)) FragColor = vec4(0.5, 0.5, 0.5, 0.0);
    else FragColor = vec4(normalize(g) * 0.5 + 0.5, strength);
}
)";

// The orientation cube: window pixels from the matrix, the colour from attribute 3.
inline constexpr const char* KVERT2D = R"(#version 330 core
layout(location = 0) in vec3 Vert;
layout(location = 3) in vec4 Clr;
out vec4 vClr;
uniform mat4 ModelViewProjectionMatrix;
void main() {
    gl_Position = ModelViewProjectionMatrix * vec4(Vert, 1.0);
    vClr = Clr;
}
)";

inline constexpr const char* KFRAG2D = R"(#version 330 core
in vec4 vClr;
out vec4 color;
void main() {
    color = vClr;
}
)";

}  // namespace qv::gpu
